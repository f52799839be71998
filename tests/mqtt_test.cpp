// sorami-mqtt against a real Mosquitto broker of the test's own, with a real
// subscriber: what Home Assistant sees, the day files followed as the
// station writes them, nothing lost while the broker or the publisher is
// away, and the clear messages of each way to fail.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "child_process.h"
#include "day_format.h"
#include "loopback.h"
#include "mosquitto_broker.h"
#include "corrected_day.h"
#include "mqtt_subscriber.h"
#include "named_cases.h"
#include "preload_path.h"
#include "scratch_folder.h"
#include "test_certificates.h"
#include "text_files.h"
#include "poll_until.h"
#include "time_zone.h"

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

void append(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::app) << text;
}

// A minute's line as the station writes it, spelt out here so that a change
// to the station's format shows in these tests.
std::string line(int hour, int minute, const char* temperature = "21.5")
{
    char text[64];
    snprintf(text, sizeof text, "%d:%02d:00,%s,48.5,1008.2\r\n", hour, minute, temperature);
    return text;
}

// A minute's line of readings that change, to one decimal as the station
// writes them.
std::string readingLine(int hour, int minute, double temperature, double humidity, double pressure)
{
    char text[80];
    snprintf(text, sizeof text, "%d:%02d:00,%.1f,%.1f,%.1f\r\n", hour, minute, temperature, humidity, pressure);
    return text;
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
        write_file(path("password"), std::string(kPassword) + "\n");
        write_file(path("machine-id"), "0123456789abcdef0123456789abcdef\n", fs::perms(0644));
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

    // sorami-mqtt with the configuration in the scratch file `name`.conf, its
    // standard error appended to `name`.stderr; the machine's id is the
    // test's own, so that nothing depends on the machine it runs on. Started
    // through `wrapper` (the sandbox and its options) when one is given.
    std::unique_ptr<ChildProcess> launch(const std::string& name, const std::string& configText,
                                         const std::vector<std::string>& options = {},
                                         const std::string& zone = "Asia/Tokyo",
                                         const std::string& machineId = "machine-id",
                                         const std::vector<std::string>& wrapper = {}) const
    {
        write_file(path(name + ".conf"), configText);
        std::vector<std::string> argv{"sh", "-c", "exec \"$@\" 2>>\"$0\"", path(name + ".stderr").string()};
        argv.insert(argv.end(), wrapper.begin(), wrapper.end());
        argv.insert(argv.end(), {SORAMI_MQTT, "--config", path(name + ".conf").string()});
        argv.insert(argv.end(), options.begin(), options.end());
        return std::make_unique<ChildProcess>(
            argv, ChildProcess::Environment{{"TZ", zone}, {"SORAMI_MACHINE_ID_FILE", path(machineId).string()}});
    }

    void startPublisher(const std::string& configText, const std::string& zone = "Asia/Tokyo")
    {
        m_publisher.reset();
        m_publisher = launch("mqtt", configText, {}, zone);
        ASSERT_TRUE(m_publisher->started());
    }

    std::string errors(const std::string& name = "mqtt") const { return read_whole_file(path(name + ".stderr")); }

    bool waitForErrors(const std::string& text, std::chrono::milliseconds timeout = kWait,
                       const std::string& name = "mqtt") const
    {
        return poll_until([&] { return errors(name).find(text) != std::string::npos; }, timeout, 20ms);
    }

    // The state file holding this position, acknowledged and saved.
    bool waitForPosition(const std::string& text) const
    {
        return poll_until([&] { return read_whole_file(path("state/position")) == text; }, kWait, 20ms);
    }

    // Until a state message holds the text, such as a minute's "10:01:00".
    bool waitForState(MqttSubscriber& subscriber, const std::string& part) const
    {
        return subscriber.waitFor(
            [&](const MqttSubscriber::Messages& messages) {
                return std::any_of(messages.begin(), messages.end(), [&](const ReceivedMessage& r) {
                    return r.topic == kState && r.payload.find(part) != std::string::npos;
                });
            },
            kWait);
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

    // The publisher started on the 22nd's file of one line; true once the
    // subscriber has that minute.
    bool publishFrom(const fs::path& today, MqttSubscriber& subscriber, int hour, int minute)
    {
        write_file(today, kLogHeader + line(hour, minute));
        startPublisher(config());
        char time[8];
        snprintf(time, sizeof time, "%02d:%02d", hour, minute);
        return waitForArchive(subscriber, tokyo("2026-12-22", time));
    }

    MqttSubscriber subscribe() const { return MqttSubscriber(m_broker.port(), kWatcher, kWatcherPassword); }

    ScratchFolder m_scratch{"sorami-mqtt-test"};
    TestCertificates m_certificates{m_scratch.path() / "tls"};
    MosquittoBroker m_broker{m_scratch.path() / "broker",
                             {{kUser, kPassword}, {kWatcher, kWatcherPassword}},
                             m_certificates};
    fs::path m_logDir = m_scratch.path() / "weather";
    std::unique_ptr<ChildProcess> m_publisher;
};

std::vector<json> configs(const MqttSubscriber::Messages& messages)
{
    std::vector<json> found;
    for (const ReceivedMessage& m : messages)
        if (m.topic.starts_with("homeassistant/sensor/") && m.topic.ends_with("/config"))
            found.push_back(json::parse(m.payload));
    return found;
}

// The discovery configs by the key after "sorami_STATION_" in their ids.
std::map<std::string, json> sensorsByKey(const MqttSubscriber::Messages& messages)
{
    std::map<std::string, json> byKey;
    for (const json& sensor : configs(messages)) {
        std::string id = sensor["unique_id"];
        byKey[id.substr(id.find("_", std::string("sorami_").size()) + 1)] = sensor;
    }
    return byKey;
}

TEST_F(MqttTest, AStationAppearsInHomeAssistantAsOneDeviceWithThreeSensors)
{
    write_file(dayFile("20261222"), kLogHeader + line(10, 0) + line(10, 1, "-3.2"));
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, "2026-12-22T10:01:00+09:00")) << errors();
    // A subscriber that comes later gets what Home Assistant needs from the retained messages.
    MqttSubscriber later = subscribe();
    // Retained messages come in no fixed order, and the connection keeps one of its own.
    ASSERT_TRUE(later.waitFor(
        [](const auto& m) {
            const auto has = [&](const char* topic) {
                return std::any_of(m.begin(), m.end(), [&](const auto& r) { return r.topic == topic; });
            };
            return configs(m).size() >= 6 && has(kAvailability) && has(kState);
        },
        kWait));
    ASSERT_EQ(later.payloads(kAvailability), std::vector<std::string>{"online"});
    ASSERT_EQ(later.payloads(kState).size(), 1u);

    // The three measured (not the absolute humidity, whose id also ends in
    // "_humidity"); the derived ones have a test of their own.
    std::vector<json> sensors;
    for (const json& sensor : configs(later.messages()))
        for (const char* key : {"temperature", "humidity", "pressure"})
            if (sensor["unique_id"].get<std::string>().ends_with("sorami_pi_" + std::string(key)))
                sensors.push_back(sensor);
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
    for (const json& sensor : sensors) {
        EXPECT_EQ(sensor["suggested_display_precision"], 1);
        EXPECT_EQ(sensor["o"]["name"], "sorami-mqtt");
        EXPECT_EQ(sensor["o"]["sw_version"], SORAMI_VERSION);
    }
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

// With the station's height set: the dew point, the sea-level pressure and
// the three hours' tendency, each in the state and as a sensor of its own.
TEST_F(MqttTest, TheStateCarriesWhatIsWorkedOutFromTheMinuteWithItsSensors)
{
    write_file(m_logDir / "height", "# metres above sea level\n100\n");
    // Three hours and a minute, the pressure rising steadily by 1.2 hPa.
    std::string text = kLogHeader;
    for (int minute = 0; minute <= 181; minute++)
        text += readingLine(7 + minute / 60, minute % 60, 21.5, 48.5, 1008.0 + 1.2 * (minute - 1) / 180.0);
    write_file(dayFile("20261222"), text);
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return configs(m).size() == 12; }, kWait)) << errors();
    ASSERT_TRUE(waitForState(subscriber, "10:01:00")) << errors();
    const json state = json::parse(subscriber.payloads(kState).back());
    // 21.5 °C at 48.5 %: the vapour pressure 0.485 × 25.6 hPa = 12.4 hPa, that of
    // saturation at 10.2 °C in the tables of water's vapour pressure (CRC
    // Handbook of Chemistry and Physics); the formula's edges are the core's tests'.
    EXPECT_NEAR(state["dew_point"].get<double>(), 10.2, 0.15);
    // "高度100 m当たり約 12 hPa" near the ground (Nakagawa, Rissho University,
    // 海面更正気圧の計算); the exact figures are the core's tests'.
    EXPECT_NEAR(state["sea_level_pressure"].get<double>() - state["pressure"].get<double>(), 11.8, 0.5);
    EXPECT_EQ(state["pressure_tendency"], 1.2);
    EXPECT_EQ(state["pressure_tendency_characteristic"], "increasing");
    std::map<std::string, json> byKey = sensorsByKey(subscriber.messages());
    EXPECT_EQ(byKey["sea_level_pressure"]["device_class"], "atmospheric_pressure");
    EXPECT_EQ(byKey["sea_level_pressure"]["unit_of_measurement"], "hPa");
    EXPECT_EQ(byKey["dew_point"]["device_class"], "temperature");
    EXPECT_EQ(byKey["dew_point"]["unit_of_measurement"], "°C");
    EXPECT_EQ(byKey["pressure_tendency"]["unit_of_measurement"], "hPa");
    EXPECT_FALSE(byKey["pressure_tendency"].contains("device_class"));
    EXPECT_EQ(byKey["pressure_tendency_characteristic"]["device_class"], "enum");
    EXPECT_EQ(byKey["pressure_tendency_characteristic"]["options"].size(), 9u);
}

// A humid summer room, 30 °C at 70 %: what Japan reads, in the state and as
// sensors as Home Assistant's sensor documentation gives them: the absolute
// humidity of its absolute_humidity class in g/m³, the indices numbers
// without a class (no temperature to convert), and each level an enum
// sensor, its options all the names it may take, without a unit or a state
// class. The values are the core's tests'; here they are the state's.
TEST_F(MqttTest, WhatJapanReadsIsInTheStateWithSensorsOfItsOwn)
{
    write_file(dayFile("20261222"), kLogHeader + readingLine(10, 0, 30.0, 70.0, 1013.2) +
                                        readingLine(10, 1, 30.0, 70.0, 1013.2));
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return configs(m).size() == 11; }, kWait)) << errors();
    ASSERT_TRUE(waitForState(subscriber, "10:01:00")) << errors();
    const json state = json::parse(subscriber.payloads(kState).back());
    // 0.7 t_w + 0.3 t with the wet bulb at 25.5 °C; 0.81 × 30 + 0.7 (29.7 − 14.3) + 46.3;
    // 0.7 × 42.4 hPa / (461.5 × 303.15 K).
    EXPECT_EQ(state["wbgt"], 26.9);
    EXPECT_EQ(state["wbgt_level"], "警戒");
    EXPECT_EQ(state["discomfort_index"], 81.4);
    EXPECT_EQ(state["discomfort_level"], "暑くて汗が出る");
    EXPECT_EQ(state["absolute_humidity"], 21.2);
    std::map<std::string, json> byKey = sensorsByKey(subscriber.messages());
    EXPECT_EQ(byKey["absolute_humidity"]["device_class"], "absolute_humidity");
    EXPECT_EQ(byKey["absolute_humidity"]["unit_of_measurement"], "g/m³");
    for (const char* key : {"absolute_humidity", "wbgt", "discomfort_index"}) {
        EXPECT_EQ(byKey[key]["state_class"], "measurement") << key;
        EXPECT_EQ(byKey[key]["value_template"], "{{ value_json." + std::string(key) + " | default(None) }}");
    }
    EXPECT_FALSE(byKey["wbgt"].contains("device_class"));
    EXPECT_EQ(byKey["wbgt"]["unit_of_measurement"], "°C");
    EXPECT_FALSE(byKey["discomfort_index"].contains("device_class"));
    EXPECT_FALSE(byKey["discomfort_index"].contains("unit_of_measurement"));
    const std::pair<const char*, std::vector<std::string>> levels[] = {
        {"wbgt_level", {"注意", "警戒", "厳重警戒", "危険"}},
        {"discomfort_level",
         {"寒い", "肌寒い", "何も感じない", "快い", "暑くない", "やや暑い", "暑くて汗が出る", "暑くてたまらない"}},
        {"pressure_tendency_characteristic",
         {"increasing, then decreasing", "increasing, then steady; or increasing more slowly", "increasing",
          "decreasing or steady, then increasing; or increasing more rapidly", "steady",
          "decreasing, then increasing", "decreasing, then steady; or decreasing more slowly", "decreasing",
          "steady or increasing, then decreasing; or decreasing more rapidly"}},
    };
    for (const auto& [key, options] : levels) {
        const json& sensor = byKey[key];
        EXPECT_EQ(sensor["device_class"], "enum") << key;
        EXPECT_EQ(sensor["options"].get<std::vector<std::string>>(), options) << key;
        for (const char* absent : {"unit_of_measurement", "state_class", "suggested_display_precision"})
            EXPECT_FALSE(sensor.contains(absent)) << key << " " << absent;
    }
    EXPECT_EQ(byKey["wbgt_level"]["name"], "WBGT level");
}

// After midnight the three hours reach into the day before's file.
TEST_F(MqttTest, TheTendencyAfterMidnightTakesTheDayBefore)
{
    std::string before = kLogHeader, today = kLogHeader;
    for (int minute = -180; minute <= 61; minute++) {
        int clock = minute < 0 ? 1440 + minute : minute;
        // Falling 0.8 hPa from 22:01, three hours before the last line, to 23:31, then steady.
        std::string line = readingLine(clock / 60, clock % 60, 5.0, 80.0,
                                       1012.0 - 0.8 * std::clamp(minute + 119, 0, 90) / 90.0);
        (minute < 0 ? before : today) += line;
    }
    write_file(dayFile("20261221"), before);
    write_file(dayFile("20261222"), today);
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& m) {
            return std::any_of(m.begin(), m.end(), [](const auto& r) { return r.topic == kState; });
        },
        kWait))
        << errors();
    const json state = json::parse(subscriber.payloads(kState).back());
    EXPECT_EQ(state["time"], "2026-12-22T01:01:00+09:00");
    EXPECT_EQ(state["pressure_tendency"], -0.8);
    EXPECT_EQ(state["pressure_tendency_characteristic"], "decreasing, then steady; or decreasing more slowly");
    // No height file: no sea-level pressure; 5 °C is outside the WBGT chart.
    EXPECT_FALSE(state.contains("sea_level_pressure"));
    EXPECT_FALSE(state.contains("wbgt"));
    EXPECT_FALSE(state.contains("wbgt_level"));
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
    MqttSubscriber subscriber = subscribe();
    ASSERT_TRUE(publishFrom(today, subscriber, 23, 57)) << errors();

    append(today, line(23, 58));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "23:58")));
    const std::string cut = line(23, 59, "19.8");
    append(today, cut.substr(0, 12));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(archiveTimes(subscriber).size(), 2u) << "a line without its end was published";
    append(today, cut.substr(12) + "23:59:30,abc,48.5,1008.2\r\n23:59:40,21.0,48.5,5.0\r\n");
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "23:59")));

    write_file(dayFile("20261223"), kLogHeader + line(0, 0));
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
    write_file(dayFile("20260329"), kLogHeader + line(1, 59) + line(3, 0));
    fs::create_directories(path("state"));
    write_file(path("state/position"), "20260329 -1\n");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config(), "Europe/Berlin");
    ASSERT_TRUE(waitForArchive(subscriber, "2026-03-29T03:00:00+02:00")) << errors();
    EXPECT_EQ(archiveTimes(subscriber),
              (std::vector<std::string>{"2026-03-29T01:59:00+01:00", "2026-03-29T03:00:00+02:00"}));
}

// The hour that the end of summer time repeats goes out twice, each pass
// with its own offset, and nothing of either is skipped.
TEST_F(MqttTest, TheRepeatedHourGoesOutInTrueTime)
{
    std::string day = kLogHeader;
    std::vector<std::string> expected;
    for (int minute = 179 - 60; minute <= 240 + 1; minute++) {  // 1:59 CEST to 3:01 CET
        const ClockMinute clock = autumn_minute(minute);
        day += line(clock.hour, clock.minute);
        char time[48];
        snprintf(time, sizeof time, "2026-10-25T%02d:%02d:00+0%d:00", clock.hour, clock.minute,
                 clock.offset / 3600);
        expected.push_back(time);
    }
    write_file(dayFile("20261025"), day);
    fs::create_directories(path("state"));
    write_file(path("state/position"), "20261025 -1\n");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config(), kAutumnZone);
    ASSERT_TRUE(waitForArchive(subscriber, expected.back())) << errors();
    EXPECT_EQ(archiveTimes(subscriber), expected);
}

// More minutes than it lets out at once: they go in steps, in order.
TEST_F(MqttTest, ALongBacklogGoesOutWholeAndInOrder)
{
    std::string day = kLogHeader;
    std::vector<std::string> expected;
    for (int minute = 0; minute < 300; minute++) {
        day += line(minute / 60, minute % 60);
        char time[8];
        snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
        expected.push_back(tokyo("2026-12-22", time));
    }
    write_file(dayFile("20261222"), day);
    fs::create_directories(path("state"));
    write_file(path("state/position"), "20261222 -1\n");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, expected.back())) << errors();
    EXPECT_EQ(archiveTimes(subscriber), expected);
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return !m.empty() && m.back().topic == kState; }, kWait));
    ASSERT_EQ(subscriber.payloads(kState).size(), 1u) << "the state carries only the latest";
    EXPECT_EQ(json::parse(subscriber.payloads(kState)[0])["time"], expected.back());
}

// The day file is read on from where it was left: junk far longer than a
// line is skipped and counted, and a file cut shorter or replaced is read
// again from the top, each minute still published once.
TEST_F(MqttTest, ReadsOnPastJunkAndAgainWhenTheFileIsCutOrReplaced)
{
    const fs::path today = dayFile("20261222");
    MqttSubscriber subscriber = subscribe();
    ASSERT_TRUE(publishFrom(today, subscriber, 10, 0)) << errors();

    append(today, std::string(3 << 20, 'x'));
    append(today, "\r\n" + line(10, 1));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:01"))) << errors();
    // Told as soon as the junk is seen, with the lines read by then.
    EXPECT_TRUE(waitForErrors("20261222.csv: skipped 1 of ")) << errors();
    EXPECT_NE(errors().find(" lines (1 with a wrong number of fields)\n"), std::string::npos) << errors();

    write_file(today, kLogHeader + line(10, 0) + line(10, 1) + line(10, 2));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:02"))) << errors();
    const fs::path staged = m_logDir / "staged";
    write_file(staged, kLogHeader + line(10, 0) + line(10, 1) + line(10, 2) + line(10, 3));
    fs::rename(staged, today);
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:03"))) << errors();
    EXPECT_EQ(subscriber.payloads(kArchive).size(), 4u) << "a minute was published twice";
}

// A zone whose clock shows about 11:00 now, so that a test keeps to one day:
// its name, today's date there and the minute of the day five minutes ago.
struct ElevenOClock {
    std::string zone;
    std::string day;     // YYYYMMDD
    std::string iso;     // YYYY-MM-DD
    std::string offset;  // +HH:MM
    int minute;

    ElevenOClock()
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc;
        gmtime_r(&now, &utc);
        const int west = utc.tm_hour - 11;  // hours behind UTC
        zone = west == 0 ? "Etc/GMT" : "Etc/GMT" + std::string(west > 0 ? "+" : "-") + std::to_string(std::abs(west));
        const std::time_t local_now = now - west * 3600;
        std::tm local;
        gmtime_r(&local_now, &local);
        char text[16];
        strftime(text, sizeof text, "%Y%m%d", &local);
        day = text;
        strftime(text, sizeof text, "%Y-%m-%d", &local);
        iso = text;
        offset = west == 0 ? "+00:00" : (west > 0 ? "-" : "+") + std::string(std::abs(west) < 10 ? "0" : "") + std::to_string(std::abs(west)) + ":00";
        minute = local.tm_hour * 60 + local.tm_min - 5;
    }

    // The local time of a minute of the day, as the publisher sends it.
    std::string time(int of_day) const
    {
        char text[32];
        snprintf(text, sizeof text, "T%02d:%02d:00", of_day / 60, of_day % 60);
        return iso + text + offset;
    }
};

// A minute of today's file ahead of the clock (a clock that ran ahead and was
// set right) waits, said once, and is not taken for the latest.
TEST_F(MqttTest, AMinuteAheadOfTheClockWaitsAndIsNotTheLatest)
{
    const ElevenOClock now;
    const int minute = now.minute;
    const std::string& day = now.day;
    // Three steady hours up to it, then a pressure ahead of the clock that
    // the tendency must not take either.
    std::string text = kLogHeader;
    for (int before = minute - 180; before <= minute; before++)
        text += line(before / 60, before % 60);
    write_file(dayFile(day), text + readingLine(minute / 60 + 3, minute % 60, 21.5, 48.5, 1030.0));
    fs::create_directories(path("state"));
    write_file(path("state/position"), day + " " + std::to_string((minute - 1) * 60) + "\n");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config(), now.zone);
    const std::string first = now.time(minute);
    ASSERT_TRUE(waitForArchive(subscriber, first)) << errors();
    char ahead[64];
    snprintf(ahead, sizeof ahead, ".csv: %d:%02d:00 lies ahead of the clock", minute / 60 + 3, minute % 60);
    ASSERT_TRUE(waitForErrors(day + std::string(ahead))) << errors();
    append(dayFile(day), line(minute / 60 + 3, minute % 60 + 1));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(archiveTimes(subscriber), std::vector<std::string>{first});
    EXPECT_EQ(errors().find(ahead), errors().rfind(ahead)) << errors();
    ASSERT_FALSE(subscriber.payloads(kState).empty());
    const json state = json::parse(subscriber.payloads(kState).back());
    EXPECT_EQ(state["time"], first);
    EXPECT_EQ(state["pressure_tendency"], 0.0);
    EXPECT_EQ(state["pressure_tendency_characteristic"], "steady");
}

// The clock ran five hours ahead and the publisher sent what it wrote then;
// set right, the station goes on from the true minute: those minutes are
// sent, the latest as now, and the lines written ahead are named.
TEST_F(MqttTest, AfterAClockSetBackByHoursTheDaysOwnMinutesGoOut)
{
    const ElevenOClock now;
    const int minute = now.minute;
    const int ahead = minute + 300;
    auto at = [](int of_day) { return line(of_day / 60, of_day % 60); };
    write_file(dayFile(now.day), kLogHeader + at(minute) + at(ahead) + at(ahead + 1));
    fs::create_directories(path("state"));
    write_file(path("state/position"), now.day + " " + std::to_string((ahead + 1) * 60) + "\n");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config(), now.zone);
    // The latest state is that minute's.
    auto state_at = [&](int of_day) {
        return subscriber.waitFor(
            [&](const MqttSubscriber::Messages& messages) {
                auto last = std::find_if(messages.rbegin(), messages.rend(),
                                         [](const ReceivedMessage& m) { return m.topic == kState; });
                return last != messages.rend() && json::parse(last->payload)["time"] == now.time(of_day);
            },
            kWait);
    };
    ASSERT_TRUE(state_at(minute)) << errors();
    append(dayFile(now.day), at(minute + 1) + at(minute + 2));
    ASSERT_TRUE(waitForArchive(subscriber, now.time(minute + 2))) << errors();
    EXPECT_EQ(archiveTimes(subscriber), (std::vector<std::string>{now.time(minute + 1), now.time(minute + 2)}));
    EXPECT_TRUE(state_at(minute + 2)) << errors();
    const std::string named = "2 from a clock that ran ahead; " + daylog::time_of_day(ahead * 60) + " to " +
                              daylog::time_of_day((ahead + 1) * 60) + " before the clock went back to " +
                              daylog::time_of_day((minute + 1) * 60);
    EXPECT_TRUE(waitForErrors(named)) << errors();
}

// A file an editor saved, with a byte-order mark and LF ends, is read on
// as the station appends to it; so is a configuration with the mark.
TEST_F(MqttTest, ReadsOnInAFileThatAnEditorSaved)
{
    const fs::path today = dayFile("20261222");
    write_file(today, "\xEF\xBB\xBF" + kLogHeaderLine + "\n10:00:00,21.5,48.5,1008.2\n");
    fs::create_directories(path("state"));
    write_file(path("state/position"), "20261222 -1\n");
    MqttSubscriber subscriber = subscribe();
    startPublisher("\xEF\xBB\xBF" + config());
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:00"))) << errors();
    append(today, "10:01:00,21.5,48.5,1008.2\n" + line(10, 2));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:02"))) << errors();
    EXPECT_EQ(archiveTimes(subscriber).size(), 3u);
    EXPECT_EQ(errors().find("not a day log"), std::string::npos) << errors();
}

// A day file ahead of the clock (a stray copy, or one written while the
// clock ran ahead) waits for its day, said once with its name, and hides
// none of the minutes appended to today's file, also after a restart with
// a minute of it already published.
TEST_F(MqttTest, ADayAheadOfTheClockWaitsAndHidesNoMinute)
{
    const fs::path today = dayFile("20261222");
    MqttSubscriber subscriber = subscribe();
    ASSERT_TRUE(publishFrom(today, subscriber, 10, 0)) << errors();
    write_file(dayFile("20370101"), kLogHeader + line(0, 0));
    append(today, line(10, 1));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:01"))) << errors();
    append(today, line(10, 2));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:02"))) << errors();
    ASSERT_TRUE(waitForPosition("20261222 36120\n")) << errors();
    const std::string said = "20370101.csv: its day lies ahead of the clock; its minutes wait for it\n";
    EXPECT_EQ(errors().find(said), errors().rfind(said)) << errors();
    EXPECT_NE(errors().find(said), std::string::npos) << errors();

    m_publisher.reset();
    write_file(path("state/position"), "20261222 36120\n20370101 0\n");
    append(dayFile("20370101"), line(0, 1));
    append(today, line(10, 3));
    startPublisher(config());
    append(today, line(10, 4));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:04"))) << errors();
    std::vector<std::string> expected;
    for (int minute = 0; minute <= 4; minute++)
        expected.push_back(tokyo("2026-12-22", "10:0" + std::to_string(minute)));
    EXPECT_EQ(archiveTimes(subscriber), expected);
    // The version before reads the first line alone.
    ASSERT_TRUE(waitForPosition("20261222 36240\n20370101 0\n")) << errors();
    EXPECT_TRUE(subscriber.waitFor(
        [](const MqttSubscriber::Messages& messages) {
            return !messages.empty() && messages.back().topic == kState &&
                   json::parse(messages.back().payload)["time"] == tokyo("2026-12-22", "10:04");
        },
        kWait));
}

TEST_F(MqttTest, SurvivesTheFolderAndTheFileComingAndGoing)
{
    fs::remove_all(m_logDir);
    m_logDir = path("home/pi/weather");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(subscriber.waitFor(kAvailability, "online", kWait)) << errors();
    EXPECT_TRUE(waitForErrors("the log folder " + m_logDir.string() + " does not exist (yet); waiting for it\n"))
        << errors();

    fs::create_directories(m_logDir);
    write_file(dayFile("20261222"), kLogHeader + line(10, 0));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:00"))) << errors();

    fs::remove(dayFile("20261222"));
    std::this_thread::sleep_for(200ms);
    write_file(dayFile("20261222"), kLogHeader + line(10, 5));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:05"))) << errors();

    fs::rename(m_logDir, path("home/pi/weather.old"));
    std::this_thread::sleep_for(200ms);
    fs::create_directories(m_logDir);
    write_file(dayFile("20261222"), kLogHeader + line(10, 5) + line(10, 6));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:06"))) << errors();
    EXPECT_EQ(subscriber.payloads(kArchive).size(), 3u);
}

// A folder that cannot be listed (EOVERFLOW, as a 32-bit readdir() on
// 64-bit directory offsets) is said, not taken for an empty one.
TEST_F(MqttTest, SaysAFolderThatCannotBeListed)
{
    write_file(dayFile("20261222"), kLogHeader + line(10, 0));
    // The publisher has the test's environment.
    setenv("LD_PRELOAD", preload_path(FAILING_READDIR, m_scratch.path()).c_str(), 1);
    setenv("SORAMI_FAILING_FOLDER", fs::canonical(m_logDir).c_str(), 1);
    startPublisher(config());
    unsetenv("LD_PRELOAD");
    unsetenv("SORAMI_FAILING_FOLDER");
    EXPECT_TRUE(waitForErrors("cannot read the folder: " + std::string(strerror(EOVERFLOW)))) << errors();
}

// A broker that keeps the connection but acknowledges nothing (here a
// frozen one; RabbitMQ 4 with the queue's node down) is left after the
// acknowledgement time, and the minute goes again on the next connection.
TEST_F(MqttTest, AMinuteThatTheBrokerLeavesUnacknowledgedGoesAgainOnANewConnection)
{
    const fs::path today = dayFile("20261222");
    MqttSubscriber subscriber = subscribe();
    ASSERT_TRUE(publishFrom(today, subscriber, 10, 0)) << errors();
    ASSERT_TRUE(waitForPosition("20261222 36000\n")) << errors();

    ::kill(m_broker.pid(), SIGSTOP);
    append(today, line(10, 1));
    const bool left = waitForErrors("connection to 127.0.0.1:" + std::to_string(m_broker.port()) +
                                        " lost: the broker has not acknowledged a minute sent 60 s ago; retrying in 1 s\n",
                                    150s);
    ::kill(m_broker.pid(), SIGCONT);
    ASSERT_TRUE(left) << errors();
    ASSERT_TRUE(waitForPosition("20261222 36060\n")) << errors();
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:01"))) << errors();
}

TEST_F(MqttTest, NoMinuteIsLostWhileTheBrokerOrThePublisherIsAway)
{
    const fs::path today = dayFile("20261222");
    MqttSubscriber subscriber = subscribe();
    ASSERT_TRUE(publishFrom(today, subscriber, 10, 0)) << errors();

    m_broker.stop();
    append(today, line(10, 1));
    const std::string address = "127.0.0.1:" + std::to_string(m_broker.port());
    // A lost connection waits its turn, as a failed one does.
    ASSERT_TRUE(waitForErrors("connection to " + address + " lost: closed by the other end; retrying in 1 s\n"))
        << errors();
    ASSERT_TRUE(waitForErrors("cannot connect to " + address + ": connection refused; retrying in 2 s")) << errors();
    append(today, line(10, 2));
    ASSERT_TRUE(m_broker.start());
    // The state file's folder, gone, is made again by the next save.
    fs::remove_all(path("state"));
    append(today, line(10, 3));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:03"))) << errors();

    ASSERT_TRUE(waitForPosition("20261222 36180\n")) << errors();
    m_publisher->signal(SIGKILL);
    m_publisher->wait(kWait);
    append(today, line(10, 4) + line(10, 5));
    startPublisher(config());
    append(today, line(10, 6));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:06"))) << errors();
    ASSERT_TRUE(waitForPosition("20261222 36360\n")) << errors();

    std::vector<std::string> expected;
    for (int minute = 0; minute <= 6; minute++)
        expected.push_back(tokyo("2026-12-22", "10:0" + std::to_string(minute)));
    EXPECT_EQ(archiveTimes(subscriber), expected);
    EXPECT_NE(errors().find("connected to " + address), std::string::npos);
    // Beside the state file only its spare, both the user's alone: no
    // temporary file left behind by the saves.
    std::map<std::string, fs::perms> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(path("state")))
        kept[entry.path().filename().string()] = entry.status().permissions();
    EXPECT_EQ(kept, (std::map<std::string, fs::perms>{{"position", fs::perms(0600)}, {".position.spare", fs::perms(0600)}}));
}

// A broker that takes the connection and never answers (frozen, or a
// listener that is no broker) is named as silent, with the time it was
// given. Here the kernel takes the connection into a listener's backlog,
// and nothing ever reads it.
TEST_F(MqttTest, ABrokerThatNeverAnswersIsSaidToBeSilent)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    write_file(dayFile("20261222"), kLogHeader + line(10, 0));
    startPublisher(configWith("port = " + port));
    EXPECT_TRUE(waitForErrors("cannot connect to 127.0.0.1:" + port +
                                  ": the broker did not answer within the keepalive of 60 s (nothing heard from it for ",
                              150s))
        << errors();
    close(listener);
}

TEST_F(MqttTest, ConnectsOverTlsWithItsClientCertificate)
{
    write_file(dayFile("20261222"), kLogHeader + line(10, 0));
    MqttSubscriber subscriber = subscribe();
    startPublisher(configWith("host = localhost\nport = " + std::to_string(m_broker.tlsPort()) +
                              "\nca_file = " + m_certificates.ca().string() +
                              "\ncert_file = " + m_certificates.clientCertificate().string() +
                              "\nkey_file = " + m_certificates.clientKey().string()));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:00"))) << errors();
    EXPECT_NE(errors().find("connected to localhost:" + std::to_string(m_broker.tlsPort())), std::string::npos);
}

TEST_F(MqttTest, NamesAnIpv6BrokerWithItsAddressInBrackets)
{
    if (!m_broker.onIpv6())
        GTEST_SKIP() << "no ::1 here";
    startPublisher(configWith("host = ::1"));
    EXPECT_TRUE(waitForErrors("connected to [::1]:" + std::to_string(m_broker.port()) + "\n")) << errors();
}

// ---- a fleet on one broker ----

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// Every Pi is called raspberrypi out of the box: two of them on one broker
// keep a session each, and each is told to take a name of its own.
TEST_F(MqttTest, TwoPisOfTheDefaultNameKeepTheirOwnSessions)
{
    write_file(path("other-machine-id"), "fedcba9876543210fedcba9876543210\n", fs::perms(0644));
    MqttSubscriber subscriber = subscribe();
    const std::string pi = configWith("station = raspberrypi");
    auto first = launch("first", pi);
    auto second = launch("second", configWith("station = raspberrypi\nstate_file = " + path("state/second").string()),
                         {}, "Asia/Tokyo", "other-machine-id");
    ASSERT_TRUE(waitForErrors("connected to", kWait, "first")) << errors("first");
    ASSERT_TRUE(waitForErrors("connected to", kWait, "second")) << errors("second");
    std::this_thread::sleep_for(2s);
    for (const char* name : {"first", "second"}) {
        EXPECT_EQ(count(errors(name), "connected to"), 1) << errors(name);
        EXPECT_EQ(count(errors(name), "lost"), 0) << errors(name);
        EXPECT_NE(errors(name).find("warning: the station is called \"raspberrypi\""), std::string::npos);
    }
    EXPECT_EQ(subscriber.payloads("sorami/raspberrypi/availability"), (std::vector<std::string>{"online", "online"}));
}

// Two publishers given one client id (as two copies of one SD card would
// have) take the session from each other: each waits longer every time and
// says why once, so that the broker is not stormed.
TEST_F(MqttTest, AClientThatTakesTheConnectionIsToldOfOnceAndWaitedOut)
{
    MqttSubscriber subscriber = subscribe();
    auto first = launch("first", configWith("client_id = shared"));
    ASSERT_TRUE(waitForErrors("connected to", kWait, "first")) << errors("first");
    auto second = launch("second", configWith("client_id = shared\nstate_file = " + path("state/second").string()));
    const std::string told = "another client with the id shared took the connection";
    ASSERT_TRUE(waitForErrors(told, kWait, "first")) << errors("first");
    std::this_thread::sleep_for(4s);
    const auto availability = subscriber.payloads(kAvailability);
    EXPECT_LE(std::count(availability.begin(), availability.end(), "online"), 6) << "connections in some six seconds";
    for (const char* name : {"first", "second"})
        EXPECT_LE(count(errors(name), "took the connection"), 1) << errors(name);
    EXPECT_GE(count(errors("second"), "took the connection"), 1) << errors("second");
}

// Home Assistant's ids hold only some characters: names that differ only
// in the others stay apart, and names of safe characters keep their old ids.
TEST_F(MqttTest, EveryStationNameHasHomeAssistantIdsOfItsOwn)
{
    MqttSubscriber subscriber(m_broker.port(), kWatcher, kWatcherPassword, "homeassistant/#");
    const char* const names[] = {"garden", "my garden", "my_garden", "庭", "家"};
    for (const char* name : names) {
        startPublisher(configWith(std::string("station = ") + name));
        ASSERT_TRUE(subscriber.waitFor(
            [&](const MqttSubscriber::Messages& messages) {
                return std::any_of(messages.begin(), messages.end(), [&](const ReceivedMessage& m) {
                    return json::parse(m.payload)["device"]["name"] == std::string("Sorami ") + name;
                });
            },
            kWait))
            << name << errors();
    }
    std::map<std::string, std::set<std::string>> idsByName;
    for (const json& config : configs(subscriber.messages()))
        idsByName[config["device"]["name"]].insert(config["device"]["identifiers"][0].get<std::string>());
    std::set<std::string> all;
    for (const auto& [name, ids] : idsByName) {
        EXPECT_EQ(ids.size(), 1u) << name;
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), std::size(names));
    EXPECT_EQ(idsByName["Sorami garden"], std::set<std::string>{"sorami_garden"});
    EXPECT_EQ(idsByName["Sorami my_garden"], std::set<std::string>{"sorami_my_garden"});
    EXPECT_EQ(subscriber.payloads("homeassistant/sensor/sorami_garden/temperature/config").size(), 1u);
}

// A renamed station's old device goes when it is forgotten.
TEST_F(MqttTest, AForgottenStationLeavesNothingRetained)
{
    MqttSubscriber subscriber = subscribe();
    startPublisher(configWith("station = garden"));
    ASSERT_TRUE(subscriber.waitFor("sorami/garden/availability", "online", kWait)) << errors();
    write_file(dayFile("20261222"), kLogHeader + line(10, 0));
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return !m.empty() && m.back().topic == "sorami/garden/state"; }, kWait));
    m_publisher->signal(SIGTERM);
    ASSERT_EQ(m_publisher->wait(kWait), 0);

    auto forget = launch("forget", configWith("station = patio"), {"--forget", "garden"});
    EXPECT_EQ(forget->wait(kWait), 0) << errors("forget");
    EXPECT_NE(errors("forget").find("forgot station garden on 127.0.0.1:"), std::string::npos) << errors("forget");
    MqttSubscriber later = subscribe();
    std::this_thread::sleep_for(500ms);
    for (const ReceivedMessage& m : later.messages())
        EXPECT_EQ(m.topic.find("garden"), std::string::npos) << m.topic << " is still retained";

    auto bad = launch("bad", config(), {"--forget", "a/b"});
    EXPECT_EQ(bad->wait(kWait), 2);
    EXPECT_NE(errors("bad").find("--forget: the station cannot hold '/', '+' or '#'"), std::string::npos) << errors("bad");
}

// Each broker of the list is cleared, as each node of a RabbitMQ cluster
// keeps its own retained messages; one away is said and fails the command
// after the others were done.
TEST_F(MqttTest, ForgettingClearsEachBrokerOfTheList)
{
    MosquittoBroker second(m_scratch.path() / "broker2", {{kUser, kPassword}, {kWatcher, kWatcherPassword}},
                           m_certificates);
    ASSERT_TRUE(second.start()) << read_whole_file(second.log());
    for (int port : {m_broker.port(), second.port()})
        ASSERT_EQ(run_to_end({"mosquitto_pub", "-p", std::to_string(port), "-u", kWatcher, "-P", kWatcherPassword,
                              "-q", "1", "-r", "-t", "sorami/garden/state", "-m", "{}"}, {}, kWait)
                      .status,
                  0);
    const std::string first = "127.0.0.1:" + std::to_string(m_broker.port());
    const std::string other = "127.0.0.1:" + std::to_string(second.port());
    const std::string away = "127.0.0.1:" + std::to_string(freeLoopbackPort());
    auto forget = launch("forget", configWith("host = " + first + ", " + away + ", " + other), {"--forget", "garden"});
    EXPECT_EQ(forget->wait(kWait), 1);
    EXPECT_EQ(errors("forget"), "sorami-mqtt: forgot station garden on " + first +
                                    "\nsorami-mqtt: cannot forget station garden on " + away +
                                    ": connection refused\nsorami-mqtt: forgot station garden on " + other + "\n");
    for (int port : {m_broker.port(), second.port()}) {
        MqttSubscriber later(port, kWatcher, kWatcherPassword, "sorami/garden/#");
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(later.messages().empty()) << port;
    }
}

// Home Assistant says "online" on its birth topic when it starts, and gets the configs again.
TEST_F(MqttTest, HomeAssistantGetsTheConfigsAgainWhenItStarts)
{
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return configs(m).size() == 11; }, kWait)) << errors();
    ASSERT_TRUE(subscriber.publish("homeassistant/status", "online"));
    EXPECT_TRUE(subscriber.waitFor([](const auto& m) { return configs(m).size() == 22; }, kWait));
}

// ---- several brokers, and minutes asked for again ----

TEST_F(MqttTest, GoesOnToTheNextBrokerOfItsListWhenOneIsAway)
{
    MosquittoBroker second(m_scratch.path() / "broker2", {{kUser, kPassword}, {kWatcher, kWatcherPassword}},
                           m_certificates);
    ASSERT_TRUE(second.start()) << read_whole_file(second.log());
    const fs::path today = dayFile("20261222");
    write_file(today, kLogHeader + line(10, 0));
    MqttSubscriber onFirst = subscribe();
    MqttSubscriber onSecond(second.port(), kWatcher, kWatcherPassword);
    const std::string first = "127.0.0.1:" + std::to_string(m_broker.port());
    const std::string other = "127.0.0.1:" + std::to_string(second.port());
    startPublisher(configWith("host = 127.0.0.1, 127.0.0.1:" + std::to_string(second.port())));
    ASSERT_TRUE(waitForArchive(onFirst, tokyo("2026-12-22", "10:00"))) << errors();

    m_broker.stop();
    append(today, line(10, 1));
    // The lost one is tried again after the wait, then the next at once.
    ASSERT_TRUE(waitForErrors("connection to " + first + " lost: closed by the other end; retrying in 1 s\n"
                              "sorami-mqtt: cannot connect to " + first + ": connection refused; trying " + other +
                              "\nsorami-mqtt: connected to " + other + "\n"))
        << errors();
    ASSERT_TRUE(waitForArchive(onSecond, tokyo("2026-12-22", "10:01"))) << errors();
    EXPECT_TRUE(waitForPosition("20261222 36060\n")) << errors();
}

// A name server that takes the question and never answers (a socket of the
// test's own that reads nothing, named by the publisher's resolv.conf in a
// private mount namespace, with the resolver told to wait long) holds one
// attempt for its bound only: the next broker of the list gets the minutes
// meanwhile, and a stop is not held by the lookup still out.
TEST_F(MqttTest, ANameServerThatNeverAnswersHoldsUpNeitherTheNextBrokerNorTheStop)
{
    const int nameServer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(nameServer, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    int bound = -1;
    for (uint32_t host = 1; host < 255 && bound != 0; host++) {
        address.sin_addr.s_addr = htonl(0x7F350000 | host);  // 127.53.0.host
        bound = bind(nameServer, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (bound != 0 && errno != EADDRINUSE)
            break;
    }
    if (bound != 0) {
        const int error = errno;
        close(nameServer);
        GTEST_SKIP() << "no name server of the test's own on port 53: " << strerror(error);
    }
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.sin_addr, ip, sizeof ip);
    write_file(path("resolv.conf"), "nameserver " + std::string(ip) + "\noptions timeout:30 attempts:5\n");
    write_file(path("nsswitch.conf"), "hosts: files dns\n");

    MosquittoBroker second(m_scratch.path() / "broker2", {{kUser, kPassword}, {kWatcher, kWatcherPassword}},
                           m_certificates);
    ASSERT_TRUE(second.start()) << read_whole_file(second.log());
    write_file(dayFile("20261222"), kLogHeader + line(10, 0));
    MqttSubscriber onSecond(second.port(), kWatcher, kWatcherPassword);
    const std::string named = "broker.sorami.test:" + std::to_string(m_broker.port());
    const std::string other = "127.0.0.1:" + std::to_string(second.port());
    m_publisher = launch("mqtt", configWith("host = broker.sorami.test, " + other), {}, "Asia/Tokyo", "machine-id",
                         {SANDBOX, "--file", path("resolv.conf").string(), "/etc/resolv.conf", "--file",
                          path("nsswitch.conf").string(), "/etc/nsswitch.conf", "--"});
    ASSERT_TRUE(m_publisher->started());
    ASSERT_TRUE(waitForArchive(onSecond, tokyo("2026-12-22", "10:00"))) << errors();
    EXPECT_NE(errors().find("cannot connect to " + named +
                            ": neither the name server nor the broker answered within 5 s; trying " + other + "\n"),
              std::string::npos)
        << errors();
    char question[512];
    EXPECT_GT(recv(nameServer, question, sizeof question, MSG_DONTWAIT), 0) << "the name server was never asked";
    m_publisher->signal(SIGTERM);
    EXPECT_EQ(m_publisher->wait(kWait), 0) << errors();
    close(nameServer);
}

// The replies to one request, as the station's publisher sent them.
std::vector<json> replies(const MqttSubscriber::Messages& messages, const std::string& request)
{
    std::vector<json> found;
    for (const ReceivedMessage& m : messages)
        if (json parsed = m.topic == "sorami/pi/replay/reply" ? json::parse(m.payload) : json(); parsed.is_object() &&
            parsed["request"] == request)
            found.push_back(parsed);
    return found;
}

std::vector<std::string> replayedTimes(const MqttSubscriber& subscriber)
{
    std::vector<std::string> times;
    for (const std::string& payload : subscriber.payloads(kArchive))
        if (json minute = json::parse(payload); minute.value("replayed", false))
            times.push_back(minute["time"]);
    return times;
}

// The owner's correction holds from the next minute read after it is set,
// in the archive, the state and what is worked out there, and in a replay,
// which gives each past minute as what held then corrected it. 9:03's
// 22.5 °C at 50 % and 1000.5 hPa at 100 m: a dew point of 11.55 °C and a
// sea-level pressure of 1012.1 hPa (worked by hand beside the report's test).
TEST_F(MqttTest, TheOwnersCorrectionHoldsFromTheNextMinuteInTheArchiveTheStateAndAReplay)
{
    const std::string day = corrected_day::kIso;
    write_file(m_logDir / "height", "100\n");
    const std::string text = corrected_day::kText;
    const size_t last_line = text.rfind("9:03:00");
    write_file(dayFile("20261215"), text.substr(0, last_line));
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, tokyo(day, "09:02"))) << errors();
    // Sent before the correction was set: as measured.
    EXPECT_EQ(json::parse(subscriber.payloads(kArchive).back())["temperature"], 22.0);

    append(m_logDir / "correction", corrected_day::kCorrection);
    append(dayFile("20261215"), text.substr(last_line));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo(day, "09:03"))) << errors();
    const json minute = json::parse(subscriber.payloads(kArchive).back());
    EXPECT_EQ(minute["temperature"], 22.5);
    EXPECT_EQ(minute["humidity"], 50.0);
    EXPECT_EQ(minute["pressure"], 1000.5);
    ASSERT_TRUE(waitForState(subscriber, "09:03:00")) << errors();
    const json state = json::parse(subscriber.payloads(kState).back());
    EXPECT_EQ(state["temperature"], 22.5);
    EXPECT_EQ(state["pressure"], 1000.5);
    EXPECT_NEAR(state["dew_point"].get<double>(), 11.55, 0.05);
    EXPECT_NEAR(state["sea_level_pressure"].get<double>(), 1012.1, 0.05);
    EXPECT_TRUE(waitForErrors("the minutes are corrected as its 2 lines say, the latest from " + day +
                              " 09:03 by temperature +0.5 °C, pressure -0.5 hPa"))
        << errors();
    const std::string said = errors();
    EXPECT_NE(said.find(corrected_day::kBadLine), said.npos) << said;

    ASSERT_TRUE(subscriber.publish("sorami/pi/replay", day));
    ASSERT_TRUE(subscriber.waitFor([&](const auto& m) { return replies(m, day).size() == 2; }, kWait)) << errors();
    std::vector<json> replayed;
    for (const std::string& payload : subscriber.payloads(kArchive))
        if (json parsed = json::parse(payload); parsed.value("replayed", false))
            replayed.push_back(parsed);
    ASSERT_EQ(replayed.size(), std::size(corrected_day::kCorrected));
    for (size_t i = 0; i < replayed.size(); i++) {
        const corrected_day::Minute& hand = corrected_day::kCorrected[i];
        EXPECT_EQ(replayed[i]["temperature"], hand.temperature) << hand.time;
        EXPECT_EQ(replayed[i]["humidity"], hand.humidity) << hand.time;
        EXPECT_EQ(replayed[i]["pressure"], hand.pressure) << hand.time;
    }
    EXPECT_EQ(errors().find(corrected_day::kBadLine), errors().rfind(corrected_day::kBadLine)) << "said more than once";
}

TEST_F(MqttTest, SendsAskedMinutesAgainFromTheDayFileMarkedAsReplayed)
{
    std::string lines;
    for (int minute = 0; minute < 10; minute++)
        lines += line(10, minute);
    write_file(dayFile("20261221"), kLogHeader + lines);
    write_file(dayFile("20261222"), kLogHeader + line(0, 0));
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "00:00"))) << errors();

    ASSERT_TRUE(subscriber.publish("sorami/pi/replay", "2026-12-21 10:02-10:04"));
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return replies(m, "2026-12-21 10:02-10:04").size() == 2; }, kWait))
        << errors();
    EXPECT_EQ(replies(subscriber.messages(), "2026-12-21 10:02-10:04"),
              (std::vector<json>{{{"request", "2026-12-21 10:02-10:04"}, {"status", "taken"}, {"minutes", 3}},
                                 {{"request", "2026-12-21 10:02-10:04"}, {"status", "done"}, {"minutes", 3}}}));
    EXPECT_EQ(replayedTimes(subscriber), (std::vector<std::string>{tokyo("2026-12-21", "10:02"), tokyo("2026-12-21", "10:03"),
                                                                    tokyo("2026-12-21", "10:04")}));

    // The owner's command line: the whole day, then told of its end.
    auto ask = launch("ask", config(), {"--replay", "2026-12-21"});
    EXPECT_EQ(ask->wait(kWait), 0) << errors("ask");
    EXPECT_NE(errors("ask").find("replayed 10 minutes of 2026-12-21 on sorami/pi/archive\n"), std::string::npos)
        << errors("ask");
    EXPECT_EQ(replayedTimes(subscriber).size(), 13u);
    auto refused = launch("refused", config(), {"--replay", "2026-12-20"});
    EXPECT_EQ(refused->wait(kWait), 1) << errors("refused");
    EXPECT_NE(errors("refused").find("cannot replay 2026-12-20 on 127.0.0.1:" + std::to_string(m_broker.port()) +
                                     ": no day file 20261220.csv\n"),
              std::string::npos)
        << errors("refused");
}

struct RefusedReplay {
    const char* name;
    std::string request;
    const char* echoed;  // the request as the reply gives it
    const char* reason;
};

TEST_F(MqttTest, RefusesWhatItCannotServeAndSaysWhy)
{
    write_file(dayFile("20261222"), kLogHeader + line(10, 0) + line(10, 1));
    // Left retained before the publisher came, it would be served at every connection.
    ChildProcess retained({"mosquitto_pub", "-p", std::to_string(m_broker.port()), "-u", kWatcher, "-P",
                           kWatcherPassword, "-q", "1", "-r", "-t", "sorami/pi/replay", "-m", "2026-12-22"});
    ASSERT_EQ(retained.wait(kWait), 0);
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:01"))) << errors();

    // A day that the live minutes wait for, and a file that no reader takes.
    write_file(dayFile("20370101"), kLogHeader + line(0, 0));
    write_file(dayFile("20261219"), kLogHeader + line(0, 0) + std::string(4 << 20, '#') + "\r\n" + line(0, 1));
    const char* form = "not of the form \"YYYY-MM-DD\" or \"YYYY-MM-DD HH:MM-HH:MM\"";
    const RefusedReplay refusals[] = {
        {"AheadOfTheClock", "2037-01-01", "2037-01-01", "20370101.csv: its day lies ahead of the clock"},
        {"TooLarge", "2026-12-19", "2026-12-19", "20261219.csv: too large for a day log (over 4 MiB)"},
        {"Backwards", "2026-12-22 10:05-10:01", "2026-12-22 10:05-10:01", "the range ends before it begins"},
        {"NoDayFile", "2026-12-21", "2026-12-21", "no day file 20261221.csv"},
        {"NoSuchDay", "2026-02-30", "2026-02-30", form},
        {"NoSuchMinute", "2026-12-22 10:00-24:00", "2026-12-22 10:00-24:00", form},
        {"HalfARange", "2026-12-22 10:00", "2026-12-22 10:00", form},
        {"Words", "yesterday", "yesterday", form},
        // Not echoed: only short text goes back.
        {"Long", std::string(100, '2'), "", form},
        {"NotText", "2026-12-22\x01", "", form},
    };
    for (const RefusedReplay& refusal : refusals)
        ASSERT_TRUE(subscriber.publish("sorami/pi/replay", refusal.request));
    for (const RefusedReplay& refusal : refusals)
        EXPECT_TRUE(subscriber.waitFor(
            [&](const auto& m) {
                return !replies(m, refusal.echoed).empty() &&
                       replies(m, refusal.echoed).back() ==
                           json{{"request", refusal.echoed}, {"status", "refused"}, {"reason", refusal.reason}};
            },
            kWait))
            << refusal.name;
    EXPECT_EQ(replies(subscriber.messages(), "2026-12-22"),
              std::vector<json>{(json{{"request", "2026-12-22"},
                                      {"status", "refused"},
                                      {"reason", "a retained request is not served; send it without retain"}})});

    // Four whole days at a time at most: the fifth is turned away until they are done.
    std::string day;
    for (int minute = 0; minute < 24 * 60; minute++)
        day += line(minute / 60, minute % 60);
    write_file(dayFile("20261220"), kLogHeader + day);
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(subscriber.publish("sorami/pi/replay", "2026-12-20 00:00-23:5" + std::to_string(i)));
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return !replies(m, "2026-12-20 00:00-23:54").empty(); }, kWait));
    EXPECT_EQ(replies(subscriber.messages(), "2026-12-20 00:00-23:54")[0]["reason"],
              "busy with 4 requests; ask again later");
    EXPECT_EQ(replies(subscriber.messages(), "2026-12-20 00:00-23:53")[0]["status"], "taken");
}

// Live minutes go first: a request taken while the publisher catches up on
// a backlog waits for its end, however long.
TEST_F(MqttTest, ABacklogGoesOutBeforeAnyReplayedMinute)
{
    std::string day;
    for (int minute = 0; minute < 24 * 60; minute++)
        day += line(minute / 60, minute % 60);
    write_file(dayFile("20261221"), kLogHeader + day);
    write_file(dayFile("20261222"), kLogHeader + line(0, 0));
    fs::create_directories(path("state"));
    write_file(path("state/position"), "20261221 -1\n");
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-21", "00:00"))) << errors();
    ASSERT_TRUE(subscriber.publish("sorami/pi/replay", "2026-12-21 00:00-00:09"));
    // Told apart without parsing, as the minutes are many: the publisher's own JSON.
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& m) {
            size_t live = 0, done = 0;
            for (const ReceivedMessage& r : m) {
                live += r.topic == kArchive && r.payload.find("\"replayed\":true") == std::string::npos;
                done += r.topic == "sorami/pi/replay/reply" && r.payload.find("\"status\":\"done\"") != std::string::npos;
            }
            return live == 24 * 60 + 1 && done == 1;
        },
        kWait * 6))
        << errors();
    const std::vector<std::string> archive = subscriber.payloads(kArchive);
    auto firstReplayed = std::find_if(archive.begin(), archive.end(),
                                      [](const std::string& m) { return json::parse(m).value("replayed", false); });
    auto lastLive = std::find_if(archive.rbegin(), archive.rend(),
                                 [](const std::string& m) { return !json::parse(m).value("replayed", false); });
    ASSERT_NE(firstReplayed, archive.end());
    EXPECT_GT(firstReplayed - archive.begin(), archive.rend() - lastLive - 1) << "a replayed minute came before a live one";
}

// The shipped broker example for the home network: the station's user
// publishes and serves replays, Home Assistant's reads but may not ask for a
// replay nor write in the station's name, the user named for it may ask.
TEST_F(MqttTest, TheHomeNetworkExampleLetsOnlyItsReplayUserAsk)
{
    MosquittoBroker guarded{m_scratch.path() / "guarded",
                            {{"sorami", kPassword}, {"homeassistant", kWatcherPassword}, {"replay", kWatcherPassword}},
                            m_certificates,
                            "acl_file " + std::string(SOURCE_DIR) + "/packaging/examples/mosquitto-home-network.acl\n"};
    ASSERT_TRUE(guarded.start()) << read_whole_file(guarded.log());
    write_file(dayFile("20261222"), kLogHeader + line(10, 0));
    MqttSubscriber homeAssistant(guarded.port(), "homeassistant", kWatcherPassword, "sorami/#");
    MqttSubscriber replies(guarded.port(), "replay", kWatcherPassword, "sorami/+/replay/reply");
    startPublisher(configWith("port = " + std::to_string(guarded.port()) + "\nusername = sorami"));
    ASSERT_TRUE(waitForArchive(homeAssistant, tokyo("2026-12-22", "10:00"))) << errors();

    // Home Assistant's requests and forged minute are dropped by the broker;
    // its "online" after them, on the same connection, has the publisher
    // send its availability again, after whatever it would have answered.
    ASSERT_TRUE(homeAssistant.publish("sorami/pi/replay", "2026-12-22"));
    ASSERT_TRUE(homeAssistant.publish(kArchive, "forged"));
    ASSERT_TRUE(homeAssistant.publish("homeassistant/status", "online"));
    ASSERT_TRUE(homeAssistant.waitFor(
        [](const auto& m) { return std::count_if(m.begin(), m.end(), [](const ReceivedMessage& r) { return r.topic == kAvailability; }) == 2; },
        kWait))
        << errors();
    ASSERT_TRUE(replies.publish("sorami/pi/replay", "2026-12-22 10:00-10:00"));
    ASSERT_TRUE(replies.waitFor("sorami/pi/replay/reply",
                                "{\"request\":\"2026-12-22 10:00-10:00\",\"status\":\"done\",\"minutes\":1}", kWait))
        << errors();
    for (const ReceivedMessage& m : homeAssistant.messages()) {
        EXPECT_EQ(m.payload.find("\"request\":\"2026-12-22\""), std::string::npos) << m.payload;
        EXPECT_NE(m.payload, "forged");
    }
}

// A file grown past what a day log can be is refused by the live path as
// the replay and the other readers refuse it, in the same words.
TEST_F(MqttTest, ADayFileGrownTooLargeIsSaidAndNotFollowed)
{
    const fs::path today = dayFile("20261222");
    MqttSubscriber subscriber = subscribe();
    ASSERT_TRUE(publishFrom(today, subscriber, 10, 0)) << errors();
    append(today, std::string(4 << 20, '#') + "\r\n" + line(10, 1));
    EXPECT_TRUE(waitForErrors("20261222.csv: too large for a day log (over 4 MiB)\n")) << errors();
}

// Sent retained while the publisher is there, a request reaches it without
// the flag and is served like any other; it is not left on the broker.
TEST_F(MqttTest, ARequestSentRetainedIsNotLeftOnTheBroker)
{
    write_file(dayFile("20261222"), kLogHeader + line(10, 0) + line(10, 1));
    MqttSubscriber subscriber = subscribe();
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:01"))) << errors();
    ChildProcess retained({"mosquitto_pub", "-p", std::to_string(m_broker.port()), "-u", kWatcher, "-P",
                           kWatcherPassword, "-q", "1", "-r", "-t", "sorami/pi/replay", "-m", "2026-12-22 10:00-10:00"});
    ASSERT_EQ(retained.wait(kWait), 0);
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return replies(m, "2026-12-22 10:00-10:00").size() == 2; }, kWait))
        << errors();

    // A later subscriber gets the retained messages first, before what is sent after it came.
    MqttSubscriber later(m_broker.port(), kWatcher, kWatcherPassword, "sorami/pi/replay");
    ASSERT_TRUE(later.publish("sorami/pi/replay", "after"));
    ASSERT_TRUE(later.waitFor("sorami/pi/replay", "after", kWait));
    for (const ReceivedMessage& m : later.messages())
        EXPECT_FALSE(m.retained) << m.payload;
}

// A flood of requests from a careless client, more than the broker keeps
// for the publisher: those it delivers beyond the four taken are refused as
// busy, the live minutes go on meanwhile, and the connection holds.
TEST_F(MqttTest, AFloodOfRequestsIsRefusedAsBusyAndHoldsNoLiveMinuteBack)
{
    const fs::path today = dayFile("20261222");
    write_file(today, kLogHeader + line(10, 0));
    std::string day;  // two seconds' replay each
    for (int minute = 0; minute < 200; minute++)
        day += line(minute / 60, minute % 60);
    write_file(dayFile("20261220"), kLogHeader + day);
    MqttSubscriber subscriber(m_broker.port(), kWatcher, kWatcherPassword, kArchive);
    MqttSubscriber answers(m_broker.port(), kWatcher, kWatcherPassword, "sorami/pi/replay/reply");
    startPublisher(config());
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:00"))) << errors();

    const int flood = 5000;
    ChildProcess client({"sh", "-c", "i=0; while [ $i -lt " + std::to_string(flood) +
                                         " ]; do echo 2026-12-20; i=$((i + 1)); done | mosquitto_pub -p " +
                                         std::to_string(m_broker.port()) + " -u " + kWatcher + " -P " +
                                         kWatcherPassword + " -q 0 -t sorami/pi/replay -l"});
    ASSERT_EQ(client.wait(kWait * 3), 0);
    append(today, line(10, 1));
    ASSERT_TRUE(waitForArchive(subscriber, tokyo("2026-12-22", "10:01"))) << errors();
    // Counted without parsing, as the replies are many: the publisher's own JSON.
    const auto count = [](const MqttSubscriber::Messages& messages, const std::string& status) {
        return size_t(std::count_if(messages.begin(), messages.end(), [&](const ReceivedMessage& m) {
            return m.payload.find("\"status\":\"" + status + "\"") != std::string::npos;
        }));
    };
    // Live minutes go first: before the four days taken were all replayed.
    EXPECT_LT(count(answers.messages(), "done"), 4u);
    ASSERT_TRUE(answers.waitFor([&](const auto& m) { return count(m, "done") == 4; }, kWait * 3)) << errors();
    std::map<std::string, int> statuses;
    for (const json& reply : replies(answers.messages(), "2026-12-20"))
        statuses[reply["status"].get<std::string>() + " " + reply.value("reason", "")]++;
    EXPECT_EQ(statuses["taken "], 4);
    EXPECT_GT(statuses["refused busy with 4 requests; ask again later"], 0);
    EXPECT_EQ(statuses.size(), 3u);
    EXPECT_EQ(replayedTimes(subscriber).size(), 800u);
    EXPECT_EQ(errors().find("lost"), std::string::npos) << errors();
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
     "cannot connect to localhost:{TLS}: TLS: certificate not signed by the CA in ca_file; retrying in 1 s", std::nullopt},
    // 127.1 reaches 127.0.0.1, but the certificate names only localhost and 127.0.0.1.
    {"TlsWithACertificateForAnotherHost", "host = 127.1\nport = {TLS}\nca_file = {DIR}/tls/ca.crt",
     "cannot connect to 127.1:{TLS}: TLS: certificate does not name 127.1; retrying in 1 s", std::nullopt},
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
    {"StationOfBrokenUtf8", "station = pi\xc3(", "{DIR}/mqtt.conf:4: station is not valid UTF-8 (byte 3)", 2},
    {"StationWithAControlCharacter", "station = pi\x07", "{DIR}/mqtt.conf:4: station holds the control character U+0007", 2},
    {"PrefixOfTheBroker", "topic_prefix = $SYS/x", "{DIR}/mqtt.conf:9: topic_prefix cannot begin with '$'", 2},
    {"PrefixEndingInASlash", "topic_prefix = trail/", "{DIR}/mqtt.conf:9: topic_prefix cannot end with '/'", 2},
    {"PrefixWithAnEmptyLevel", "topic_prefix = a//b", "{DIR}/mqtt.conf:9: topic_prefix cannot have an empty level", 2},
    {"EveryBrokerOfTheListAway", "host = 127.0.0.1:{FREE}, localhost\nport = {FREE}",
     "cannot connect to 127.0.0.1:{FREE}: connection refused; trying localhost:{FREE}\n"
     "sorami-mqtt: cannot connect to localhost:{FREE}: connection refused; retrying in 1 s", std::nullopt},
    {"EmptyBrokerInTheList", "host = 127.0.0.1, , example.org", "{DIR}/mqtt.conf:2: host has an empty entry in its list", 2},
    {"BadPortInTheList", "host = example.org:1883, 127.0.0.1:70000",
     "{DIR}/mqtt.conf:2: host port must be a number from 1 to 65535, not \"70000\"", 2},
    {"Ipv6BrokerWithoutItsBracket", "host = [::1:1883", "{DIR}/mqtt.conf:2: host \"[::1:1883\" has no ']'", 2},
    {"DiscoveryPrefixEndingInASlash", "discovery_prefix = homeassistant/",
     "{DIR}/mqtt.conf:9: discovery_prefix cannot end with '/'", 2},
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
    write_file(path("wrong-password"), std::string(kWrongPassword) + "\n");
    write_file(path("open-password"), std::string(kPassword) + "\n", fs::perms(0644));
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

// Only a user who may read any file can open another user's password file
// that its group and others cannot read; even then it is refused.
TEST_F(MqttTest, RefusesAPasswordFileOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the publisher as another user who can read the file";
    write_file(path("mqtt.conf"), config());
    ChildProcess publisher({"sh", "-c", "exec \"$@\" 2>>\"$0\"", path("mqtt.stderr").string(), "setpriv",
                            "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=+dac_read_search",
                            "--ambient-caps=+dac_read_search", SORAMI_MQTT, "--config", path("mqtt.conf").string()});
    EXPECT_EQ(publisher.wait(kWait), 2) << errors();
    EXPECT_NE(errors().find(":6: password_file " + path("password").string() +
                            ": owned by another user (uid 0); let the user 65534 that runs sorami-mqtt own it (chown)"),
              std::string::npos)
        << errors();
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
