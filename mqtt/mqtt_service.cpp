#include "mqtt_service.h"

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "log_folder.h"
#include "program_name.h"

namespace {

using namespace std::chrono_literals;

const auto kTick = 1000ms;           // libmosquitto's keep-alive wants a call this often
const auto kGoodbyeTime = 2000ms;    // for the broker to take the "offline"

// Where the archive resumes: after the last minute acknowledged, or, on the
// first run, at the latest minute logged.
DayPositions start_position(const PositionStore& store, DayFollower& follower)
{
    if (std::optional<DayPositions> kept = store.load())
        return *kept;
    if (std::optional<Minute> latest = follower.latest())
        return DayPositions({latest->day, latest->sample.elapsed - 1});
    return {};
}

// SIGTERM and SIGINT held back and read from the descriptor it returns.
int take_stop_signals()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
}

} // namespace

MqttService::MqttService(const MqttSettings& settings)
    : m_nSignalFd(take_stop_signals()),
      m_settings(settings),
      m_height(weather::StationHeight::read(settings.log_dir)),
      m_topics(settings, m_height.metres().has_value()),
      m_follower(settings.log_dir),
      m_store(settings.state_file),
      m_watch(settings.log_dir),
      m_connection(settings, m_topics.availability(), StationTopics::kOffline,
                   {[this] { on_connected(); },
                    [this](int mid) {
                        m_publisher.on_acknowledged(mid);
                        m_replay.on_acknowledged(mid);
                    },
                    [this](const std::string& topic, const std::string& payload, bool retained) {
                        on_message(topic, payload, retained);
                    },
                    [this] { on_taken_over(); }},
                   m_topics.session()),
      m_publisher(m_follower, m_store, m_connection, m_topics, start_position(m_store, m_follower), m_height.metres()),
      m_replay(settings.log_dir, m_follower, m_connection, m_topics)
{
}

MqttService::~MqttService()
{
    if (m_nSignalFd >= 0)
        close(m_nSignalFd);
}

bool MqttService::start()
{
    if (!m_height.problem().empty())
        report(m_height.problem() + "; the sea-level pressure is left out");
    if (m_nSignalFd < 0 || !m_watch.open()) {
        report(m_nSignalFd < 0 ? "cannot take the stop signals" : m_watch.error());
        return false;
    }
    // Waited for all the same: a card mounted late, a station not run yet.
    // A folder there that cannot be read (a symlink loop, no permission) is
    // said as every reader says it.
    std::error_code error;
    if (!std::filesystem::is_directory(m_settings.log_dir, error))
        report((error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory
                    ? daylog::unreadable_log_dir(m_settings.log_dir, error.value())
                    : "the log folder " + m_settings.log_dir + " does not exist (yet)") +
               "; waiting for it");
    return true;
}

int MqttService::run()
{
    if (!start())
        return 1;
    m_publisher.catch_up();
    while (!m_bStop)
        step();
    stop();
    return 0;
}

int MqttService::poll_timeout() const
{
    if (m_connection.is_open() && m_replay.busy() && !m_publisher.sending())
        return int(std::clamp(std::chrono::ceil<std::chrono::milliseconds>(m_replay.next_due() - Clock::now()),
                              0ms, kTick)
                       .count());
    if (m_connection.is_open())
        return int(kTick.count());
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_nextAttempt - Clock::now());
    return wait.count() > 0 ? int(wait.count()) : 0;
}

void MqttService::step()
{
    connect_if_due();
    // Once connected, what the broker sends is read only once what we have
    // for it is out: a flood of requests then waits on the broker, not in
    // our memory, and a live minute never queues behind more than one
    // read's replies. The connection's start (TLS included) reads and
    // writes as it needs.
    const bool writing = m_connection.wants_write();
    const short wanted = writing && m_connection.is_connected() ? POLLOUT : short(POLLIN | (writing ? POLLOUT : 0));
    pollfd fds[] = {{m_nSignalFd, POLLIN, 0}, {m_watch.fd(), POLLIN, 0}, {m_connection.socket(), wanted, 0}};
    if (poll(fds, m_connection.is_open() ? 3 : 2, poll_timeout()) < 0)
        return;
    m_bStop = fds[0].revents != 0;
    if (fds[1].revents) {
        if (m_watch.take_events())
            m_follower.relist();
        m_publisher.catch_up();
    }
    if (m_connection.is_open())
        serve_connection(fds[2].revents);
    leave_if_stalled();
    m_replay.send_due(m_publisher.sending());
    m_publisher.save();
}

void MqttService::serve_connection(short events)
{
    if (!m_connection.serve(events))
        connection_ended();
}

void MqttService::connect_if_due()
{
    if (m_connection.is_open() || Clock::now() < m_nextAttempt)
        return;
    if (!m_connection.open())
        connection_ended();
}

void MqttService::on_connected()
{
    if (!m_bTakenOver)
        report("connected to " + m_connection.address());
    m_bConnected = true;
    m_connectedAt = Clock::now();
    m_lastFailure.clear();
    m_nFailedInTurn = 0;
    // The subscription first, so that a request sent once a minute of this
    // connection arrived finds it in place.
    m_replay.on_connected();
    m_publisher.on_connected();
}

void MqttService::on_message(const std::string& topic, const std::string& payload, bool retained)
{
    if (topic == m_topics.replay())
        m_replay.on_request(payload, retained);
    else
        m_publisher.on_message(topic, payload, retained);
}

// A connection that was lost waits its turn like one that never came up, so
// that two clients that take each other's place do not storm the broker.
// Only one that lasted starts the delays again from a second. A client that
// keeps taking the connection is told of once.
void MqttService::connection_ended()
{
    if (!m_bConnected)
        return try_next("cannot connect to " + m_connection.address() + ": " + m_connection.reason());
    m_bConnected = false;
    m_publisher.on_lost();
    m_replay.on_lost();
    if (Clock::now() - m_connectedAt >= RetryDelay::kLongest) {
        m_delay.reset();
        m_bTakenOver = false;
    }
    bool quiet = m_bTakenOver;
    retry_later("connection to " + m_connection.address() + " lost: " + m_connection.reason(), quiet);
}

// A broker that keeps the connection but leaves a minute unacknowledged
// (RabbitMQ 4 does not answer an MQTT 3.1.1 publish that a queue on a node
// that is down refused; a frozen broker) is left: the next connection sends
// again what was not acknowledged, as MQTT has a client do.
void MqttService::leave_if_stalled()
{
    if (!m_bConnected || !m_publisher.stalled())
        return;
    m_connection.leave("the broker has not acknowledged a minute sent " +
                       std::to_string(MinutePublisher::kAcknowledgeTime.count()) + " s ago");
    connection_ended();
}

// Told when the next connection finds another client's token.
void MqttService::on_taken_over()
{
    if (!m_bTakenOver)
        report("another client with the id " + m_settings.client_id + " took the connection to " +
               m_connection.address() + "; each waits longer to try again");
    m_bTakenOver = true;
}

// A broker that cannot be reached hands over at once to the next of the
// list; only when each has failed in turn does the wait come, as with one.
void MqttService::try_next(const std::string& what)
{
    m_connection.next_broker();
    if (++m_nFailedInTurn >= m_connection.broker_count())
        return retry_later(what, m_bTakenOver);
    if (!m_bTakenOver)
        tell_failure(what + "; trying " + m_connection.address());
    m_nextAttempt = Clock::now();
}

void MqttService::retry_later(const std::string& what, bool quiet)
{
    m_nFailedInTurn = 0;
    std::chrono::seconds delay = m_delay.next();
    std::string line = what + "; retrying in " + std::to_string(delay.count()) + " s";
    if (!quiet)
        tell_failure(line);
    m_nextAttempt = Clock::now() + m_delay.with_jitter(delay);
}

// Told once while it stays the same for its broker.
void MqttService::tell_failure(const std::string& line)
{
    std::string& last = m_lastFailure[m_connection.address()];
    if (line != last)
        report(line);
    last = line;
}

// "offline" as the last word, and a goodbye so that the broker keeps the
// will to itself.
void MqttService::stop()
{
    if (!m_bConnected)
        return;
    m_publisher.say_offline();
    m_connection.serve_until([this] { return m_publisher.offline_acknowledged(); }, Clock::now() + kGoodbyeTime);
    m_publisher.save();
    m_connection.close();
}
