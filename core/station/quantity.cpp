#include "quantity.h"

#include <cstdio>

#include "day_log.h"

namespace station {

std::string Quantity::label() const
{
    return std::string(daylog::DayLog::column_names()[column]);
}

} // namespace station

namespace station {

// A step's offsets lie in the order of the quantities.
static_assert([] {
    for (size_t i = 0; i < kQuantityCount; i++)
        if (kQuantities[i].value != daylog::kCorrectedQuantities[i].value)
            return false;
    return kQuantityCount == daylog::kCorrectedCount;
}());

std::string correction_label(const daylog::CorrectionStep& step)
{
    std::string text;
    for (size_t i = 0; i < kQuantityCount; i++) {
        if (step.offsets[i] == 0)
            continue;
        char offset[32];
        snprintf(offset, sizeof offset, "%+g", step.offsets[i]);
        text += (text.empty() ? "" : "、") + kQuantities[i].label() + " " + offset + " " + kQuantities[i].unit;
    }
    return (text.empty() ? "補正なし" : text) + " (" + step.from_text + "から)";
}

} // namespace station
