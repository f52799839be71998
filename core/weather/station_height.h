// The station's height above sea level, set once by its owner in a file
// of the log folder that every program reads: without it nothing is
// reduced to sea level.
#ifndef SORAMI_WEATHER_STATION_HEIGHT_H
#define SORAMI_WEATHER_STATION_HEIGHT_H

#include <optional>
#include <string>

#include "reading_range.h"

namespace weather {

// Heights of land where people live, the Dead Sea's shore to high plateaus.
inline constexpr daylog::Range kHeightRange{-500.0, 5000.0};  // metres

class StationHeight {
public:
    static constexpr char kFileName[] = "height";

    // Reads LOG_DIR/height: one number, metres above sea level, with lines
    // starting with '#' and blank lines ignored.
    static StationHeight read(const std::string& log_dir);

    // Nothing when the file is missing or cannot be used.
    const std::optional<double>& metres() const;
    // Why a file that is there cannot be used; empty when it is fine or absent.
    const std::string& problem() const;
    // What stands for it in the keys of what is made from it.
    std::string key() const;

private:
    std::optional<double> m_metres;
    std::string m_problem;
};

} // namespace weather

#endif
