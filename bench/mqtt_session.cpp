#include "mqtt_session.h"

#include "day_format.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void writePrivate(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

namespace {

std::string minuteLine(int minute)
{
    return daylog::format_line(minute / 60, minute % 60, 0, 20 + minute % 50 / 10.0, 50 + minute % 7, 1000 + minute % 13);
}

} // namespace

MqttSession::MqttSession(const fs::path& scratch)
    : m_scratch(scratch), m_certificates(scratch / "tls"),
      m_broker(scratch / "broker", {{kBenchUser, kBenchPassword}, {kBenchWatcher, kBenchWatcherPassword}}, m_certificates)
{
}

// Ten years of days before 2026-12-22, as many as asked for.
void MqttSession::writeOlderFiles(const fs::path& logDir, int count) const
{
    std::chrono::sys_days day = std::chrono::year{2026} / 12 / 22;
    for (int i = 0; i < count; i++) {
        const std::chrono::year_month_day date{--day};
        std::ofstream(logDir / daylog::file_name(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day()))))
            << daylog::kHeader << minuteLine(i % 1440);
    }
}

bool MqttSession::start(const MqttDay& start)
{
    const fs::path logDir = m_scratch / "weather";
    fs::create_directories(logDir);
    writeOlderFiles(logDir, start.olderFiles);
    std::ofstream day(logDir / "20261222.csv");
    day << daylog::kHeader;
    for (; m_nMinute < start.hour * 60; m_nMinute++)
        day << minuteLine(m_nMinute);
    day.close();
    if (start.backlog)
        writePrivate(m_scratch / "position", "20261222 -1\n");
    writePrivate(m_scratch / "password", std::string(kBenchPassword) + "\n");
    writePrivate(m_scratch / "mqtt.conf",
                 "host = 127.0.0.1\nport = " + std::to_string(m_broker.port()) + "\nstation = bench\nusername = " +
                     kBenchUser + "\npassword_file = " + (m_scratch / "password").string() + "\nlog_dir = " +
                     logDir.string() + "\nstate_file = " + (m_scratch / "position").string() + "\n");
    // mosquitto_sub takes its options from its own file, so that the password is no argument.
    fs::create_directories(m_scratch / "config");
    writePrivate(m_scratch / "config/mosquitto_sub",
                 "-h 127.0.0.1\n-p " + std::to_string(m_broker.port()) + "\n-u " + kBenchWatcher + "\n-P " +
                     kBenchWatcherPassword + "\n-q 1\n-t sorami/bench/archive\n");
    if (!m_certificates.made() || !m_broker.start())
        return false;
    m_subscriber.emplace(std::vector<std::string>{"sh", "-c", "exec mosquitto_sub >\"$0\"", (m_scratch / "received").string()},
                         ChildProcess::Environment{{"XDG_CONFIG_HOME", (m_scratch / "config").string()}});
    m_publisher.emplace(std::vector<std::string>{"sh", "-c", "exec \"$@\" 2>\"$0\"", (m_scratch / "stderr").string(),
                                                 SORAMI_MQTT, "--config", (m_scratch / "mqtt.conf").string()});
    std::this_thread::sleep_for(1s);
    return m_publisher->wait(0ms) == std::nullopt && m_subscriber->wait(0ms) == std::nullopt;
}

std::optional<MqttCost> MqttSession::measure(const std::function<void()>& during)
{
    const auto publisherBefore = soak::processStats(m_publisher->pid());
    const auto subscriberBefore = soak::processStats(m_subscriber->pid());
    during();
    const auto publisherAfter = soak::processStats(m_publisher->pid());
    const auto subscriberAfter = soak::processStats(m_subscriber->pid());
    if (!publisherBefore || !subscriberBefore || !publisherAfter || !subscriberAfter)
        return std::nullopt;
    return MqttCost{publisherAfter->cpuSeconds - publisherBefore->cpuSeconds,
                    subscriberAfter->cpuSeconds - subscriberBefore->cpuSeconds, *publisherAfter, *subscriberAfter};
}

std::optional<MqttCost> MqttSession::feed(int lines, std::chrono::milliseconds interval)
{
    const fs::path day = m_scratch / "weather/20261222.csv";
    return measure([&] {
        for (int i = 0; i < lines; i++, m_nMinute++, m_nAppended++) {
            std::ofstream(day, std::ios::app) << minuteLine(m_nMinute);
            std::this_thread::sleep_for(interval);
        }
    });
}

std::optional<MqttCost> MqttSession::idle(std::chrono::seconds time)
{
    return measure([&] { std::this_thread::sleep_for(time); });
}

int MqttSession::received() const
{
    std::ifstream in(m_scratch / "received");
    int received = 0;
    for (std::string line; std::getline(in, line);)
        received++;
    return received;
}

// The first message is the latest minute at the start; one more for each line appended.
bool MqttSession::allArrived() const
{
    return received() == m_nAppended + 1;
}

std::string MqttSession::arrivalNote() const
{
    return allArrived() ? "" : " (received " + std::to_string(received()) + " of " + std::to_string(m_nAppended + 1) + ")";
}

std::optional<MqttCost> MqttSession::backlogCost(std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received() < m_nMinute) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    const auto publisher = soak::processStats(m_publisher->pid());
    const auto subscriber = soak::processStats(m_subscriber->pid());
    if (!publisher || !subscriber)
        return std::nullopt;
    return MqttCost{publisher->cpuSeconds, subscriber->cpuSeconds, *publisher, *subscriber};
}
