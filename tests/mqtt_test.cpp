// sorami-mqtt against a real Mosquitto broker of the test's own, with a real
// subscriber: what Home Assistant sees, the day files followed as the
// station writes them, nothing lost while the broker or the publisher is
// away, and the clear messages of each way to fail.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "day_format.h"
#include "loopback.h"
#include "mosquitto_broker.h"
#include "mqtt_subscriber.h"
#include "named_cases.h"
#include "scratch_folder.h"
#include "test_certificates.h"
#include "text_files.h"
#include "poll.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using emu::PrintTo;

const char kUser[] = "station";
const char kPassword[] = "s3cret-Pa55";
const char kWrongPassword[] = "wr0ng-Pa55";
const char kWatcher[] = "watcher";
const char kWatcherPassword[] = "w4tch-Pa55";
const char kState[] = "sorami/pi/state";
const char kArchive[] = "sorami/pi/archive";
const char kAvailability[] = "sorami/pi/availability";
const auto kWait = 10s;

void writeFile(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0600))
{
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

void append(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::app) << text;
}

std::string line(int hour, int minute, double temperature = 21.5)
{
    return daylog::format_line(hour, minute, 0, temperature, 48.5, 1008.25);
}

// The local times of the archive's messages, each once, in the order of their first arrival.
std::vector<std::string> archiveTimes(const MqttSubscriber& subscriber)
{
    std::vector<std::string> times;
    for (const std::string& payload : subscriber.payloads(kArchive)) {
        std::string time = json::parse(payload)["time"];
        if (std::find(times.begin(), times.end(), time) == times.end())
            times.push_back(time);
    }
    return times;
}

std::string tokyo(const std::string& day, const std::string& time)
{
    return day + "T" + time + ":00+09:00";
}

class MqttTest : public testing::Test {
protected:
    fs::path path(const std::string& name) const { return m_scratch.path() / name; }
    fs::path dayFile(const std::string& compact) const { return m_logDir / (compact + ".csv"); }

    void SetUp() override
    {
        ASSERT_TRUE(m_certificates.made());
        ASSERT_TRUE(m_broker.start()) << read_whole_file(m_broker.log());
        writeFile(path("password"), std::string(kPassword) + "\n");
        fs::create_directories(m_logDir);
    }

    // The lines of a configuration that reaches the broker, and a few more.
    std::string config(const std::string& more = "") const
    {
        return "# the test's broker\nhost = 127.0.0.1\nport = " + std::to_string(m_broker.port()) +
               "\nstation = pi\nusername = " + kUser + "\npassword_file = " + path("password").string() +
               "\nlog_dir = " + m_logDir.string() + "\nstate_file = " + path("state/position").string() +
               "\n" + more;
    }

    // The good configuration with the case's lines, each in place of the line of its key if there is one.
    std::string configWith(const std::string& lines) const
    {
        std::vector<std::string> text;
        std::istringstream good(config());
        for (std::string line; std::getline(good, line);)
            text.push_back(line);
        std::istringstream more(lines);
        for (std::string replacement; std::getline(more, replacement);) {
            const std::string key = replacement.substr(0, replacement.find(' ')) + " = ";
            auto given = std::find_if(text.begin(), text.end(), [&](const std::string& l) { return l.starts_with(key); });
            if (given != text.end())
                *given = replacement;
            else
                text.push_back(replacement);
        }
        std::string joined;
        for (const std::string& line : text)
            joined += line + "\n";
        return joined;
    }

    void startPublisher(const std::string& configText, const std::string& zone = "Asia/Tokyo")
    {
        writeFile(path("mqtt.conf"), configText);
        m_publisher.reset();
        std::vector<std::string> argv{"sh", "-c", "exec \"$@\" 2>>\"$0\"", path("stderr").string(), SORAMI_MQTT,
                                      "--config", path("mqtt.conf").string()};
        m_publisher.emplace(argv, ChildProcess::Environment{{"TZ", zone}});
        ASSERT_TRUE(m_publisher->started());
    }

    std::string errors() const { return read_whole_file(path("stderr")); }

    bool waitForErrors(const std::string& text, std::chrono::milliseconds timeout = kWait) const
    {
        return poll_until([&] { return errors().find(text) != std::string::npos; }, timeout, 20ms);
    }

    bool waitForArchive(MqttSubscriber& subscriber, const std::string& time) const
    {
        return subscriber.waitFor(
            [&](const MqttSubscriber::Messages& messages) {
                for (const ReceivedMessage& m : messages)
                    if (m.topic == kArchive && json::parse(m.payload)["time"] == time)
                        return true;
                return false;
            },
            kWait);
    }

    MqttSubscriber subscribe() const { return MqttSubscriber(m_broker.port(), kWatcher, kWatcherPassword); }

    ScratchFolder m_scratch{"sorami-mqtt-test"};
    TestCertificates m_certificates{m_scratch.path() / "tls"};
    MosquittoBroker m_broker{m_scratch.path() / "broker",
                             {{kUser, kPassword}, {kWatcher, kWatcherPassword}},
                             m_certificates};
    fs::path m_logDir = m_scratch.path() / "weather";
    std::optional<ChildProcess> m_publisher;
};

std::vector<json> configs(const MqttSubscriber& subscriber)
{
    std::vector<json> found;
    for (const ReceivedMessage& m : subscriber.messages())
        if (m.topic.starts_with("homeassistant/sensor/") && m.topic.ends_with("/config"))
            found.push_back(json::parse(m.payload));
    return found;
}

TEST_F(MqttTest, AStationAppearsInHomeAssistantAsOneDeviceWithThreeSensors)
{
    writeFile(dayFile("20261222"), std::string(daylog::kHeader) + line(10, 0) + line(10, 1, -3.25));
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, "2026-12-22T10:01:00+09:00")) << errors();
    // A subscriber that comes later gets what Home Assistant needs from the retained messages.
    MqttSubscriber later = subscribe();
    ASSERT_TRUE(later.waitFor([](const auto& m) { return m.size() >= 5; }, kWait));
    ASSERT_EQ(later.payloads(kAvailability), std::vector<std::string>{"online"});
    ASSERT_EQ(later.payloads(kState).size(), 1u);

    std::vector<json> sensors = configs(later);
    ASSERT_EQ(sensors.size(), 3u);
    for (const ReceivedMessage& m : later.messages())
        EXPECT_TRUE(m.retained) << m.topic;
    const json state = json::parse(later.payloads(kState).back());
    EXPECT_EQ(state["time"], "2026-12-22T10:01:00+09:00");
    std::map<std::string, std::string> units;
    std::set<std::string> ids;
    for (const json& sensor : sensors) {
        units[sensor["device_class"]] = sensor["unit_of_measurement"];
        ids.insert(sensor["unique_id"].get<std::string>());
        EXPECT_EQ(sensor["state_topic"], kState);
        EXPECT_EQ(sensor["state_class"], "measurement");
        EXPECT_EQ(sensor["availability_topic"], kAvailability);
        EXPECT_GE(sensor["expire_after"].get<int>(), 120);
        EXPECT_EQ(sensor["device"], sensors[0]["device"]);
        // The value template names a number of the state.
        std::string value_template = sensor["value_template"];
        const std::string start = "{{ value_json.", end = " }}";
        ASSERT_TRUE(value_template.starts_with(start) && value_template.ends_with(end)) << value_template;
        const std::string key = value_template.substr(start.size(), value_template.size() - start.size() - end.size());
        EXPECT_TRUE(state[key].is_number()) << key;
    }
    EXPECT_EQ(units, (std::map<std::string, std::string>{
                         {"temperature", "°C"}, {"humidity", "%"}, {"atmospheric_pressure", "hPa"}}));
    EXPECT_EQ(ids.size(), 3u);
    const json& device = sensors[0]["device"];
    for (const char* key : {"identifiers", "name", "model", "manufacturer", "sw_version"})
        EXPECT_TRUE(device.contains(key)) << key;
    EXPECT_EQ(state["temperature"], -3.2);  // as the day log holds it, "-3.2"
    EXPECT_EQ(state["humidity"], 48.5);
    // At start only the latest minute goes to the archive.
    EXPECT_EQ(archiveTimes(subscriber), std::vector<std::string>{"2026-12-22T10:01:00+09:00"});

    m_publisher->signal(SIGTERM);
    EXPECT_EQ(m_publisher->wait(kWait), 0) << errors();
    MqttSubscriber last = subscribe();
    ASSERT_TRUE(last.waitFor(kAvailability, "offline", kWait));
    EXPECT_TRUE(last.messages().front().retained);
}

TEST_F(MqttTest, ItsWillSaysOfflineWhenThePublisherIsKilled)
{
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(subscriber.waitFor(kAvailability, "online", kWait)) << errors();
    m_publisher->signal(SIGKILL);
    EXPECT_TRUE(subscriber.waitFor(kAvailability, "offline", kWait));
}

TEST_F(MqttTest, FollowsTheDayFileLineByLineAndOnToTheNextDay)
{
    const fs::path today = dayFile("20261222");
    writeFile(today, std::string(daylog::kHeader) + line(23, 57));
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "23:57"))) << errors();

    append(today, line(23, 58));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "23:58")));
    const std::string cut = line(23, 59, 19.75);
    append(today, cut.substr(0, 12));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(archiveTimes(subscriber).size(), 2u) << "a line without its end was published";
    append(today, cut.substr(12) + "23:59:30,abc,48.5,1008.2\r\n23:59:40,21.0,48.5,5.0\r\n");
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "23:59")));

    writeFile(dayFile("20261223"), std::string(daylog::kHeader) + line(0, 0));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-23", "00:00")));
    append(dayFile("20261223"), line(0, 1));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-23", "00:01")));

    EXPECT_EQ(archiveTimes(subscriber),
              (std::vector<std::string>{tokyo("2026-12-22", "23:57"), tokyo("2026-12-22", "23:58"),
                                        tokyo("2026-12-22", "23:59"), tokyo("2026-12-23", "00:00"),
                                        tokyo("2026-12-23", "00:01")}));
    EXPECT_EQ(subscriber.payloads(kArchive).size(), 5u) << "a minute was published twice";
    EXPECT_EQ(json::parse(subscriber.payloads(kArchive)[2])["temperature"], 19.8);
    EXPECT_TRUE(subscriber.waitFor(
        [](const MqttSubscriber::Messages& messages) {
            return !messages.empty() && messages.back().topic == kState &&
                   json::parse(messages.back().payload)["time"] == tokyo("2026-12-23", "00:01");
        },
        kWait));
    EXPECT_NE(errors().find("20261222.csv: skipped 2 of 5 lines (1 with a bad number, 1 with a value out of range)"),
              std::string::npos)
        << errors();
}

// Each time carries the offset of its own moment, not that of the present;
// a kept position before the day's first line resends the whole day.
TEST_F(MqttTest, ATimeCarriesTheOffsetThatItsZoneHadThen)
{
    writeFile(dayFile("20260329"), std::string(daylog::kHeader) + line(1, 59) + line(3, 0));
    fs::create_directories(path("state"));
    writeFile(path("state/position"), "20260329 -1\n");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config(), "Europe/Berlin");
    ASSERT_TRUE(waitForArchive(subscriber, "2026-03-29T03:00:00+02:00")) << errors();
    EXPECT_EQ(archiveTimes(subscriber),
              (std::vector<std::string>{"2026-03-29T01:59:00+01:00", "2026-03-29T03:00:00+02:00"}));
}

// More minutes than it lets out at once: they go in steps, in order.
TEST_F(MqttTest, ALongBacklogGoesOutWholeAndInOrder)
{
    std::string day(daylog::kHeader);
    std::vector<std::string> expected;
    for (int minute = 0; minute < 300; minute++) {
        day += line(minute / 60, minute % 60);
        char time[8];
        snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
        expected.push_back(tokyo("2026-12-22", time));
    }
    writeFile(dayFile("20261222"), day);
    fs::create_directories(path("state"));
    writeFile(path("state/position"), "20261222 -1\n");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, expected.back())) << errors();
    EXPECT_EQ(archiveTimes(subscriber), expected);
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return !m.empty() && m.back().topic == kState; }, kWait));
    ASSERT_EQ(subscriber.payloads(kState).size(), 1u) << "the state carries only the latest";
    EXPECT_EQ(json::parse(subscriber.payloads(kState)[0])["time"], expected.back());
}

TEST_F(MqttTest, SurvivesTheFolderAndTheFileComingAndGoing)
{
    fs::remove_all(m_logDir);
    m_logDir = path("home/pi/weather");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(subscriber.waitFor(kAvailability, "online", kWait)) << errors();

    fs::create_directories(m_logDir);
    writeFile(dayFile("20261222"), std::string(daylog::kHeader) + line(10, 0));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:00"))) << errors();

    fs::remove(dayFile("20261222"));
    std::this_thread::sleep_for(200ms);
    writeFile(dayFile("20261222"), std::string(daylog::kHeader) + line(10, 5));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:05"))) << errors();

    fs::rename(m_logDir, path("home/pi/weather.old"));
    std::this_thread::sleep_for(200ms);
    fs::create_directories(m_logDir);
    writeFile(dayFile("20261222"), std::string(daylog::kHeader) + line(10, 5) + line(10, 6));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:06"))) << errors();
    EXPECT_EQ(subscriber.payloads(kArchive).size(), 3u);
}

TEST_F(MqttTest, NoMinuteIsLostWhileTheBrokerOrThePublisherIsAway)
{
    const fs::path today = dayFile("20261222");
    writeFile(today, std::string(daylog::kHeader) + line(10, 0));
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:00"))) << errors();

    m_broker.stop();
    append(today, line(10, 1));
    const std::string address = "127.0.0.1:" + std::to_string(m_broker.port());
    ASSERT_TRUE(waitForErrors("cannot connect to " + address + ": connection refused; retrying in 1 s"))
        << errors();
    append(today, line(10, 2));
    ASSERT_TRUE(m_broker.start());
    append(today, line(10, 3));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:03"))) << errors();

    m_publisher->signal(SIGKILL);
    m_publisher->wait(kWait);
    append(today, line(10, 4) + line(10, 5));
    startPublisher(config());
    append(today, line(10, 6));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:06"))) << errors();

    std::vector<std::string> expected;
    for (int minute = 0; minute <= 6; minute++)
        expected.push_back(tokyo("2026-12-22", "10:0" + std::to_string(minute)));
    EXPECT_EQ(archiveTimes(subscriber), expected);
    EXPECT_NE(errors().find("connection to " + address + " lost: closed by the other end\n"), std::string::npos);
    EXPECT_NE(errors().find("connected to " + address), std::string::npos);
}

TEST_F(MqttTest, ConnectsOverTlsWithItsClientCertificate)
{
    writeFile(dayFile("20261222"), std::string(daylog::kHeader) + line(10, 0));
    MqttSubscriber subscriber = subscribe();
    startPublisher(configWith("host = localhost\nport = " + std::to_string(m_broker.tlsPort()) +
                              "\nca_file = " + m_certificates.ca().string() +
                              "\ncert_file = " + m_certificates.clientCertificate().string() +
                              "\nkey_file = " + m_certificates.clientKey().string()));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:00"))) << errors();
    EXPECT_NE(errors().find("connected to localhost:" + std::to_string(m_broker.tlsPort())), std::string::npos);
}

// ---- each way to fail, with its message ----

struct FailingStart {
    const char* name;
    // Lines for the good configuration, each in place of its key's line. {TLS} is the TLS port, {FREE} a port nobody listens on,
    // {DIR} the scratch folder.
    const char* lines;
    const char* expected;         // the same placeholders
    std::optional<int> status;    // nothing: it keeps trying
};

const FailingStart kFailingStarts[] = {
    {"WrongPassword", "password_file = {DIR}/wrong-password",
     "cannot connect to 127.0.0.1:{PORT}: connection refused: not authorised; retrying in 1 s", std::nullopt},
    {"TlsWithTheWrongCa", "host = localhost\nport = {TLS}\nca_file = {DIR}/tls/other-ca.crt",
     "cannot connect to localhost:{TLS}: TLS: certificate verify failed; retrying in 1 s", std::nullopt},
    {"BrokerNotRunning", "port = {FREE}", "cannot connect to 127.0.0.1:{FREE}: connection refused; retrying in 1 s",
     std::nullopt},
    {"PasswordFileReadableByOthers", "password_file = {DIR}/open-password",
     "{DIR}/mqtt.conf:6: password_file {DIR}/open-password: readable by others (mode 0644)", 2},
    {"UnknownKey", "hots = example.org", "{DIR}/mqtt.conf:9: unknown key \"hots\"", 2},
    {"BadPort", "port = 18830x", "{DIR}/mqtt.conf:3: port must be a number from 1 to 65535, not \"18830x\"", 2},
    {"NoEquals", "host example.org", "{DIR}/mqtt.conf:2: not of the form \"key = value\"", 2},
    {"CertificateWithoutKey", "ca_file = {DIR}/tls/ca.crt\ncert_file = {DIR}/tls/client.crt",
     "{DIR}/mqtt.conf:10: cert_file and key_file go together", 2},
    {"MissingCaFile", "ca_file = {DIR}/nowhere.crt", "{DIR}/mqtt.conf:9: ca_file {DIR}/nowhere.crt: No such file", 2},
};

class FailingStartTest : public MqttTest, public testing::WithParamInterface<FailingStart> {
protected:
    std::string filled(std::string text) const
    {
        const std::pair<std::string, std::string> values[] = {
            {"{PORT}", std::to_string(m_broker.port())},
            {"{TLS}", std::to_string(m_broker.tlsPort())},
            {"{FREE}", std::to_string(m_freePort)},
            {"{DIR}", m_scratch.path().string()}};
        for (const auto& [placeholder, value] : values)
            for (size_t at; (at = text.find(placeholder)) != text.npos;)
                text.replace(at, placeholder.size(), value);
        return text;
    }

    int m_freePort = freeLoopbackPort();
};

TEST_P(FailingStartTest, EndsInItsClearMessageAndNeverShowsThePassword)
{
    writeFile(path("wrong-password"), std::string(kWrongPassword) + "\n");
    writeFile(path("open-password"), std::string(kPassword) + "\n", fs::perms(0644));
    startPublisher(configWith(filled(GetParam().lines)));
    const std::string expected = filled(GetParam().expected);
    if (GetParam().status) {
        EXPECT_EQ(m_publisher->wait(kWait), GetParam().status) << errors();
        EXPECT_NE(errors().find("sorami-mqtt: " + expected), std::string::npos) << errors();
    } else {
        EXPECT_TRUE(waitForErrors(expected)) << errors();
        m_publisher->signal(SIGTERM);
        EXPECT_EQ(m_publisher->wait(kWait), 0);
    }
    EXPECT_EQ(errors().find(kPassword), std::string::npos) << errors();
    EXPECT_EQ(errors().find(kWrongPassword), std::string::npos) << errors();
}

INSTANTIATE_TEST_SUITE_P(Table, FailingStartTest, testing::ValuesIn(kFailingStarts), emu::byName);

TEST(MqttCommand, TellsItsVersionAndUsage)
{
    ScratchFolder scratch("sorami-mqtt-command");
    const fs::path out = scratch.path() / "out";
    for (const char* option : {"--version", "--help"}) {
        ChildProcess command({"sh", "-c", "exec \"$@\" >\"$0\"", out.string(), SORAMI_MQTT, option});
        EXPECT_EQ(command.wait(kWait), 0);
        EXPECT_TRUE(read_whole_file(out).starts_with(std::string(option) == "--version" ? "sorami-mqtt " SORAMI_VERSION "\n"
                                                                                 : "Usage: sorami-mqtt"))
            << read_whole_file(out);
    }
    ChildProcess wrong({"sh", "-c", "exec \"$@\" 2>/dev/null", "sh", SORAMI_MQTT, "--colour"});
    EXPECT_EQ(wrong.wait(kWait), 2);
}

} // namespace
