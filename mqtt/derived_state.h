// What the state topic carries beside a minute's three readings, worked out
// when it is sent: the dew point, the sea-level pressure where the station's
// height is set, and the pressure's tendency over the three hours before.
#ifndef SORAMI_MQTT_DERIVED_STATE_H
#define SORAMI_MQTT_DERIVED_STATE_H

#include <optional>
#include <string>
#include <vector>

#include "json_text.h"
#include "minute.h"
#include "pressure_tendency.h"

namespace derived_state {

// The characteristics of code table 0200 as Home Assistant's enum options,
// in the code's order.
std::string characteristics_json();
// A key is left out where its value cannot be worked out.
std::vector<JsonField> fields(const Minute& minute, std::optional<double> height,
                              const std::vector<weather::PressureReading>& readings);

} // namespace derived_state

#endif
