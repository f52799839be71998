#include "station_topics.h"

#include <cctype>

#include "json_text.h"
#include "quantity.h"

namespace {

// Discovery's node and object ids allow letters, digits, '_' and '-' only.
std::string id_form(const std::string& name)
{
    std::string id = name;
    for (char& c : id)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-')
            c = '_';
    return id;
}

std::string title_case(const char* word)
{
    std::string title = word;
    title[0] = char(toupper(static_cast<unsigned char>(title[0])));
    return title;
}

} // namespace

StationTopics::StationTopics(const MqttSettings& settings)
    : m_prefix(settings.topic_prefix),
      m_discoveryPrefix(settings.discovery_prefix),
      m_station(settings.station),
      m_id("sorami_" + id_form(settings.station))
{
}

std::string StationTopics::state() const
{
    return m_prefix + "/state";
}

std::string StationTopics::availability() const
{
    return m_prefix + "/availability";
}

std::string StationTopics::archive() const
{
    return m_prefix + "/archive";
}

std::string StationTopics::device() const
{
    std::string identifiers = "[";
    identifiers += json_string(m_id) + "]";
    return json_object({{"identifiers", identifiers},
                        {"name", json_string("Sorami " + m_station)},
                        {"model", json_string("BME280 weather station")},
                        {"manufacturer", json_string("Sorami")},
                        {"sw_version", json_string(SORAMI_VERSION)}});
}

std::string StationTopics::sensor_config(const station::Quantity& quantity) const
{
    const std::string key = quantity.key;
    return json_object({{"name", json_string(title_case(quantity.key))},
                        {"unique_id", json_string(m_id + "_" + key)},
                        {"state_topic", json_string(state())},
                        {"value_template", json_string("{{ value_json." + key + " }}")},
                        {"device_class", json_string(quantity.device_class)},
                        {"unit_of_measurement", json_string(quantity.unit)},
                        {"state_class", json_string("measurement")},
                        {"availability_topic", json_string(availability())},
                        {"payload_available", json_string(kOnline)},
                        {"payload_not_available", json_string(kOffline)},
                        {"expire_after", std::to_string(kExpireAfter)},
                        {"device", device()}});
}

std::vector<RetainedMessage> StationTopics::discovery() const
{
    std::vector<RetainedMessage> messages;
    for (const station::Quantity& quantity : station::kQuantities)
        messages.push_back({m_discoveryPrefix + "/sensor/" + m_id + "/" + quantity.key + "/config",
                            sensor_config(quantity)});
    return messages;
}
