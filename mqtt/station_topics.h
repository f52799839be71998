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
    std::string session() const;       // retained, the token of the connection
    std::string replay() const;        // where minutes are asked for again
    std::string replay_reply() const;  // what became of each such request
    std::string birth() const;         // where Home Assistant says "online" when it starts
    std::vector<RetainedMessage> discovery() const;
    // Every topic that holds a retained message of the station.
    std::vector<std::string> retained() const;

private:
    std::string sensor_config(const station::Quantity& quantity) const;
    std::string device() const;
    std::string config_topic(const char* quantity) const;

    std::string m_prefix;
    std::string m_discoveryPrefix;
    std::string m_station;
    std::string m_id;  // the station's name in the characters that ids allow, one to one
};

#endif
