// The station's topics under its prefix and the Home Assistant discovery
// messages that describe its three sensors as one device.
#ifndef SORAMI_MQTT_STATION_TOPICS_H
#define SORAMI_MQTT_STATION_TOPICS_H

#include <string>
#include <vector>

#include "mqtt_config.h"
#include "quantity.h"

struct RetainedMessage {
    std::string topic;
    std::string payload;
};

class StationTopics {
public:
    static constexpr char kOnline[] = "online";
    static constexpr char kOffline[] = "offline";
    // Home Assistant shows the sensors unavailable after five minutes
    // without a new one: the station logs once a minute.
    static constexpr int kExpireAfter = 300;

    explicit StationTopics(const MqttSettings& settings);

    std::string state() const;         // retained, the latest minute
    std::string availability() const;  // retained, online or offline
    std::string archive() const;       // every minute, QoS 1
    std::vector<RetainedMessage> discovery() const;

private:
    std::string sensor_config(const station::Quantity& quantity) const;
    std::string device() const;

    std::string m_prefix;
    std::string m_discoveryPrefix;
    std::string m_station;
    std::string m_id;  // the station's name in the characters that ids allow
};

#endif
