// The publisher's one loop: it waits, in one poll, on the log folder's
// inotify events, the broker's socket, the stop signals and the time of
// the next attempt to connect, and tells of each change of the connection.
#ifndef SORAMI_MQTT_MQTT_SERVICE_H
#define SORAMI_MQTT_MQTT_SERVICE_H

#include <chrono>
#include <string>

#include "day_follower.h"
#include "folder_watch.h"
#include "minute_publisher.h"
#include "mqtt_config.h"
#include "mqtt_connection.h"
#include "position_store.h"
#include "retry_delay.h"
#include "station_height.h"
#include "station_topics.h"

class MqttService {
public:
    explicit MqttService(const MqttSettings& settings);
    ~MqttService();
    MqttService(const MqttService&) = delete;
    MqttService& operator=(const MqttService&) = delete;

    // Runs until SIGTERM or SIGINT; the exit status.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    bool start();
    void step();
    int poll_timeout() const;
    void serve_connection(short events);
    void connect_if_due();
    void on_connected();
    void connection_ended();
    void on_taken_over();
    void retry_later(const std::string& what, bool quiet);
    void stop();

    const MqttSettings& m_settings;
    weather::StationHeight m_height;  // read at start
    StationTopics m_topics;
    DayFollower m_follower;
    PositionStore m_store;
    FolderWatch m_watch;
    MqttConnection m_connection;
    MinutePublisher m_publisher;
    RetryDelay m_delay;
    Clock::time_point m_nextAttempt = Clock::now();
    Clock::time_point m_connectedAt;
    bool m_bTakenOver = false;  // told once, until a connection lasts again
    std::string m_lastFailure;  // told once while it stays the same
    int m_nSignalFd = -1;
    bool m_bStop = false;
    bool m_bConnected = false;
};

#endif
