#include "minute_replay.h"

#include <algorithm>
#include <cerrno>

#include "day_log.h"
#include "json_text.h"
#include "replay_request.h"
#include "topic_text.h"

MinuteReplay::MinuteReplay(std::string folder, const DayFollower& follower, MqttConnection& connection,
                           const StationTopics& topics)
    : m_folder(std::move(folder)), m_follower(follower), m_connection(connection), m_topics(topics)
{
}

void MinuteReplay::on_connected()
{
    m_connection.subscribe(m_topics.replay());
}

void MinuteReplay::on_lost()
{
    m_jobs.clear();
}

// Why the request is not served; empty, with its minutes, when it is.
std::string MinuteReplay::refusal(const std::string& payload, bool retained, std::vector<Minute>& minutes) const
{
    // A retained request would be served again at every connection.
    if (retained)
        return "a retained request is not served; send it without retain";
    std::string fault;
    std::optional<ReplayRequest> request = ReplayRequest::parse(payload, fault);
    if (!request)
        return fault;
    if (m_jobs.size() >= kMostRequests)
        return "busy with " + std::to_string(kMostRequests) + " requests; ask again later";
    daylog::DayLog log(request->day);
    log.correct_by(m_follower.correction());
    const std::string name = request->day.compact() + ".csv";
    if (!log.load(m_folder + "/" + name))
        return log.error_number() == ENOENT ? "no day file " + name : name + ": " + log.error();
    for (const daylog::Sample& sample : log.samples())
        if (request->covers(sample.second))
            minutes.push_back(Minute{request->day, sample});
    return "";
}

void MinuteReplay::on_request(const std::string& payload, bool retained)
{
    // Only text is echoed in the reply, by which the one who asked knows it.
    const bool printable = payload.size() <= ReplayRequest::kLongest && text_fault(payload).empty();
    const std::string request = printable ? payload : "";
    std::vector<Minute> minutes;
    std::string reason = printable ? refusal(payload, retained, minutes)
                                   : "not of the form \"YYYY-MM-DD\" or \"YYYY-MM-DD HH:MM-HH:MM\"";
    if (!reason.empty())
        return reply(request, "refused", json_string(reason));
    reply(request, "taken", std::to_string(minutes.size()));
    if (m_jobs.empty())
        m_nextDue = Clock::now();
    m_jobs.push_back({request, std::move(minutes)});
}

void MinuteReplay::reply(const std::string& request, const char* status, const std::string& detail)
{
    bool refused = std::string_view(status) == "refused";
    m_connection.publish(m_topics.replay_reply(),
                         json_object({{"request", json_string(request)},
                                      {"status", json_string(status)},
                                      {refused ? "reason" : "minutes", detail}}),
                         false);
}

bool MinuteReplay::busy() const
{
    return !m_jobs.empty();
}

MinuteReplay::Clock::time_point MinuteReplay::next_due() const
{
    return m_nextDue;
}

// One burst: the minutes of the oldest request, and its "done" once all
// went out, so that the one who asked has them all when it comes.
void MinuteReplay::send_due()
{
    if (m_jobs.empty() || Clock::now() < m_nextDue || !m_connection.is_connected())
        return;
    Job& job = m_jobs.front();
    size_t end = std::min(job.minutes.size(), job.sent + kBurst);
    for (; job.sent < end; job.sent++)
        if (!m_connection.publish(m_topics.archive(), job.minutes[job.sent].json(true), false))
            return;
    if (job.sent == job.minutes.size()) {
        reply(job.request, "done", std::to_string(job.minutes.size()));
        m_jobs.pop_front();
    }
    m_nextDue = Clock::now() + kBurstEvery;
}
