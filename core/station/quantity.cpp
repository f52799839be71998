#include "quantity.h"

#include "day_log.h"

namespace station {

std::string Quantity::label() const
{
    return std::string(daylog::DayLog::column_names()[column]);
}

} // namespace station
