#include "mqtt_service.h"

#include <csignal>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "report.h"

namespace {

using namespace std::chrono_literals;

const auto kTick = 1000ms;           // libmosquitto's keep-alive wants a call this often
const auto kGoodbyeTime = 2000ms;    // for the broker to take the "offline"

// Where the archive resumes: after the last minute acknowledged, or, on the
// first run, at the latest minute logged.
LogPosition start_position(const PositionStore& store, DayFollower& follower)
{
    if (std::optional<LogPosition> kept = store.load())
        return *kept;
    if (std::optional<Minute> latest = follower.latest())
        return {latest->day.compact(), latest->sample.second - 1};
    return {};
}

} // namespace

MqttService::MqttService(const MqttSettings& settings)
    : m_settings(settings),
      m_topics(settings),
      m_follower(settings.log_dir),
      m_store(settings.state_file),
      m_watch(settings.log_dir),
      m_connection(settings, m_topics.availability(), StationTopics::kOffline,
                   {[this] { on_connected(); }, [this](int mid) { m_publisher.on_acknowledged(mid); }}),
      m_publisher(m_follower, m_store, m_connection, m_topics, start_position(m_store, m_follower))
{
}

MqttService::~MqttService()
{
    if (m_nSignalFd >= 0)
        close(m_nSignalFd);
}

bool MqttService::start()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);
    m_nSignalFd = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    std::string error;
    if (m_nSignalFd < 0 || !m_watch.open(error)) {
        report(m_nSignalFd < 0 ? "cannot take the stop signals" : error);
        return false;
    }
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
    if (m_connection.is_open())
        return int(kTick.count());
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_nextAttempt - Clock::now());
    return wait.count() > 0 ? int(wait.count()) : 0;
}

void MqttService::step()
{
    connect_if_due();
    pollfd fds[] = {{m_nSignalFd, POLLIN, 0},
                    {m_watch.fd(), POLLIN, 0},
                    {m_connection.socket(), short(POLLIN | (m_connection.wants_write() ? POLLOUT : 0)), 0}};
    if (poll(fds, m_connection.is_open() ? 3 : 2, poll_timeout()) < 0)
        return;
    m_bStop = fds[0].revents != 0;
    if (fds[1].revents) {
        m_watch.take_events();
        m_publisher.catch_up();
    }
    if (m_connection.is_open())
        serve_connection(fds[2].revents);
    m_publisher.save();
}

void MqttService::serve_connection(short events)
{
    bool open = true;
    if (events & (POLLIN | POLLHUP | POLLERR))
        open = m_connection.read();
    if (open && (events & POLLOUT))
        open = m_connection.write();
    if (open)
        open = m_connection.tick();
    if (!open)
        connection_ended();
}

void MqttService::connect_if_due()
{
    if (m_connection.is_open() || Clock::now() < m_nextAttempt)
        return;
    if (!m_connection.open())
        retry_later();
}

void MqttService::on_connected()
{
    report("connected to " + m_connection.address());
    m_bConnected = true;
    m_delay.reset();
    m_lastFailure.clear();
    m_publisher.on_connected();
}

// A connection that was up is tried again at once; one that never came up
// waits its turn.
void MqttService::connection_ended()
{
    if (!m_bConnected)
        return retry_later();
    report("connection to " + m_connection.address() + " lost: " + m_connection.reason());
    m_bConnected = false;
    m_publisher.on_lost();
    m_nextAttempt = Clock::now();
}

void MqttService::retry_later()
{
    std::chrono::seconds delay = m_delay.next();
    std::string line = "cannot connect to " + m_connection.address() + ": " + m_connection.reason() +
                       "; retrying in " + std::to_string(delay.count()) + " s";
    if (line != m_lastFailure)
        report(line);
    m_lastFailure = line;
    m_nextAttempt = Clock::now() + delay;
}

// "offline" as the last word, and a goodbye so that the broker keeps the
// will to itself.
void MqttService::stop()
{
    if (!m_bConnected)
        return;
    m_publisher.say_offline();
    const auto deadline = Clock::now() + kGoodbyeTime;
    while (m_connection.is_open() && !m_publisher.offline_acknowledged() && Clock::now() < deadline) {
        pollfd fd{m_connection.socket(), short(POLLIN | (m_connection.wants_write() ? POLLOUT : 0)), 0};
        if (poll(&fd, 1, 100) >= 0)
            serve_connection(fd.revents);
    }
    m_publisher.save();
    m_connection.close();
}
