#include "derived_state.h"

#include <iterator>

#include "derived_quantity.h"
#include "station_topics.h"

namespace derived_state {

namespace {

// WMO-No. 306, code table 0200, each in a few words of its own.
const char* const kCharacteristics[] = {"increasing, then decreasing",
                                        "increasing, then steady",
                                        "increasing",
                                        "decreasing or steady, then increasing",
                                        "steady",
                                        "decreasing, then increasing",
                                        "decreasing, then steady",
                                        "decreasing",
                                        "steady or increasing, then decreasing"};
static_assert(std::size(kCharacteristics) == 9);

} // namespace

std::string characteristics_json()
{
    std::string list = "[";
    for (const char* characteristic : kCharacteristics)
        list += (list.size() > 1 ? "," : "") + json_string(characteristic);
    return list + "]";
}

std::vector<JsonField> fields(const Minute& minute, std::optional<double> height,
                              const std::vector<weather::PressureReading>& readings)
{
    std::vector<JsonField> fields;
    for (const weather::DerivedQuantity& quantity : weather::kDerivedQuantities) {
        if (quantity.needs_height && !height)
            continue;
        if (std::optional<double> value = quantity.value(minute.sample, height.value_or(0)))
            fields.push_back({quantity.key, json_decimal(*value)});
    }
    if (std::optional<weather::Tendency> tendency = weather::pressure_tendency(readings)) {
        fields.push_back({StationTopics::kTendency, json_decimal(tendency->amount)});
        fields.push_back({StationTopics::kCharacteristic, json_string(kCharacteristics[tendency->characteristic])});
    }
    return fields;
}

} // namespace derived_state
