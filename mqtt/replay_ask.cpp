#include "replay_ask.h"

#include <chrono>

#include "json_text.h"
#include "minute_replay.h"
#include "mqtt_connection.h"
#include "program_name.h"
#include "station_topics.h"

namespace {

using Clock = std::chrono::steady_clock;
// For the broker and then for the publisher's first answer.
const auto kAnswerTime = std::chrono::seconds(10);

// The value of "key" in a reply of the publisher's own, which has no
// quotes inside its values but in the request, written first.
std::string field(const std::string& reply, const std::string& key)
{
    const std::string start = json_string(key) + ":";
    size_t at = reply.find(start);
    if (at == reply.npos)
        return "";
    at += start.size();
    if (reply[at] == '"') {
        size_t end = reply.find('"', at + 1);
        return reply.substr(at + 1, end == reply.npos ? end : end - at - 1);
    }
    return reply.substr(at, reply.find_first_of(",}", at) - at);
}

} // namespace

ReplayAsk::ReplayAsk(const MqttSettings& settings, std::string request)
    : m_settings(settings), m_request(std::move(request))
{
    // Its own id, so that it takes no running publisher's session.
    m_settings.client_id += "-replay";
}

void ReplayAsk::on_reply(const std::string& payload)
{
    if (!payload.starts_with("{" + json_string("request") + ":" + json_string(m_request) + ","))
        return;
    m_status = field(payload, "status");
    m_detail = field(payload, m_status == "refused" ? "reason" : "minutes");
}

int ReplayAsk::run()
{
    const StationTopics topics(m_settings);
    bool subscribed = false;
    MqttConnection connection(m_settings, "", "",
                              {[&] { subscribed = connection.subscribe(topics.replay_reply()); }, [](int) {},
                               [&](const std::string&, const std::string& payload, bool) { on_reply(payload); },
                               nullptr});
    auto deadline = Clock::now() + kAnswerTime;
    // Each broker of the list in turn, until one takes it.
    for (size_t tried = 1; !(connection.open() && connection.serve_until([&] { return subscribed; }, deadline)) &&
                           tried < connection.broker_count();
         tried++)
        connection.next_broker();
    bool asked = subscribed && connection.publish(topics.replay(), m_request, false);
    if (asked && connection.serve_until([&] { return !m_status.empty(); }, deadline) && m_status == "taken") {
        // The rate at which the publisher sends them, and as long again.
        long minutes = std::atol(m_detail.c_str());
        auto sending = MinuteReplay::kBurstEvery * (minutes / long(MinuteReplay::kBurst) + 1);
        connection.serve_until([&] { return m_status != "taken"; }, Clock::now() + kAnswerTime + 2 * sending);
    }
    connection.close();
    if (m_status == "done") {
        report("replayed " + m_detail + " minutes of " + m_request + " on " + topics.archive());
        return 0;
    }
    std::string why = m_status == "refused"           ? m_detail
                      : !connection.reason().empty() ? connection.reason()
                      : !asked                        ? "no answer from the broker"
                      : m_status.empty()              ? "no answer from the station's publisher"
                                                      : "the publisher did not finish";
    report("cannot replay " + m_request + " on " + connection.address() + ": " + why);
    return 1;
}
