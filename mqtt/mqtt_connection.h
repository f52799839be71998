// One connection to the MQTT broker through libmosquitto, driven from the
// caller's poll loop: the caller waits on socket() and calls read(), write()
// and tick(). Each connection is a new client, so that nothing that the
// last one left unsent is sent again behind the caller's back.
#ifndef SORAMI_MQTT_MQTT_CONNECTION_H
#define SORAMI_MQTT_MQTT_CONNECTION_H

#include <functional>
#include <optional>
#include <string>

#include "mqtt_config.h"

struct mosquitto;

class MqttConnection {
public:
    struct Events {
        std::function<void()> connected;            // the broker accepted the client
        std::function<void(int)> acknowledged;      // a message id
    };

    // The will goes to will_topic, retained: the broker sends it when the
    // connection ends without a goodbye.
    MqttConnection(const MqttSettings& settings, std::string will_topic, std::string will, Events events);
    ~MqttConnection();
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;

    // Starts to connect; false, with reason(), when it cannot even begin.
    bool open();
    bool is_open() const;       // a socket, accepted or not yet
    bool is_connected() const;  // accepted by the broker
    int socket() const;
    bool wants_write() const;
    // The loop's steps: false when the connection has ended, with reason().
    bool read();
    bool write();
    bool tick();
    // QoS 1; the message id, or nothing when the client cannot take it.
    std::optional<int> publish(const std::string& topic, const std::string& payload, bool retain);
    // Says goodbye to the broker, so that it does not send the will.
    void close();

    const std::string& reason() const;
    std::string address() const;  // HOST:PORT

private:
    static void on_connect(mosquitto* client, void* self, int code);
    static void on_publish(mosquitto* client, void* self, int mid);
    static void on_log(mosquitto* client, void* self, int level, const char* text);
    bool set_up();
    bool fail(int code);
    bool step(int code);
    void drop();

    const MqttSettings& m_settings;
    std::string m_willTopic;
    std::string m_will;
    Events m_events;
    mosquitto* m_pClient = nullptr;
    bool m_bAccepted = false;
    std::string m_reason;
    std::string m_lastError;  // libmosquitto's last error log line
};

#endif
