#include "station_forget.h"

#include <chrono>

#include "mqtt_connection.h"
#include "program_name.h"
#include "station_topics.h"

namespace {

const auto kGiveUpAfter = std::chrono::seconds(10);

} // namespace

StationForget::StationForget(const MqttSettings& settings, const std::string& station) : m_settings(settings)
{
    m_settings.station = station;
    m_settings.topic_prefix = default_topic_prefix(station);
    // Its own id, so that it takes no running publisher's session.
    m_settings.client_id = default_client_id(station) + "-forget";
}

int StationForget::run()
{
    const StationTopics topics(m_settings);
    bool connected = false;
    int pending = 0;
    bool all_sent = true;
    MqttConnection connection(m_settings, "", "", {[&] { connected = true; }, [&](int) { pending--; }, nullptr, nullptr});
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    if (connection.open() && connection.serve_until([&] { return connected; }, deadline)) {
        for (const std::string& topic : topics.retained()) {
            all_sent = all_sent && connection.publish(topic, "", true);
            pending++;
        }
    }
    if (!connected || !all_sent || !connection.serve_until([&] { return pending == 0; }, deadline)) {
        report("cannot forget station " + m_settings.station + " on " + connection.address() + ": " +
               (connection.reason().empty() ? "no answer" : connection.reason()));
        return 1;
    }
    connection.close();
    report("forgot station " + m_settings.station + " on " + connection.address());
    return 0;
}
