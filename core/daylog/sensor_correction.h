// What the owner adds to the sensor's readings to set them right (a sensor
// warmed by the Pi beside it, a humidity or pressure off by a constant), in
// a file of the log folder beside the height. The station logs what it
// measures; every reader corrects each minute by what held then, so the
// file is a history: each line holds from its local time until the next's.
//
//   # from here on the sensor reads 1.5 °C warm
//   2027-01-03 15:30 temperature -1.5 humidity +2 pressure +0.3
//   2027-02-01 09:00 none
#ifndef SORAMI_DAYLOG_SENSOR_CORRECTION_H
#define SORAMI_DAYLOG_SENSOR_CORRECTION_H

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "log_line.h"
#include "reading_range.h"

namespace daylog {

// A quantity as the file names it, and the largest offset taken for it:
// beyond that the sensor is broken, not off.
struct CorrectedQuantity {
    const char* name;
    double Sample::*value;
    double largest;
    const char* unit;
};
inline constexpr CorrectedQuantity kCorrectedQuantities[] = {
    {"temperature", &Sample::temperature, 10.0, "°C"},
    {"humidity", &Sample::humidity, 20.0, "%"},
    {"pressure", &Sample::pressure, 20.0, "hPa"},
};
inline constexpr size_t kCorrectedCount = std::size(kCorrectedQuantities);

// One line of the history: from when, and what is added to each quantity
// (as in kCorrectedQuantities; 0 for one it does not name).
struct CorrectionStep {
    std::time_t from;
    std::string from_text;  // "2027-01-03 15:30", of the local clock
    std::array<double, kCorrectedCount> offsets{};

    bool none() const;  // adds nothing
    // "temperature -1.5 °C, humidity +2 %", or "none".
    std::string text() const;
    // The sample as the corrected sensor would have read it: the humidity
    // kept within 0 to 100 %.
    void apply(Sample& sample) const;
};

class SensorCorrection {
public:
    static constexpr char kFileName[] = "correction";

    // Reads LOG_DIR/correction: lines "YYYY-MM-DD HH:MM" then quantities,
    // each with its signed offset, or "none", in order of time; '#' starts a
    // comment, blank lines are ignored. A line that cannot be used is left
    // out and said, with the file's name and the line's number; the others
    // hold. A file missing is no correction.
    static SensorCorrection read(const std::string& log_dir);

    // The lines that hold, in order of time.
    const std::vector<CorrectionStep>& steps() const;
    // What holds at that moment; nothing before the first line.
    const CorrectionStep* at(std::time_t when) const;
    // The steps that hold for a while between start and end (the one in
    // force at start among them), none that adds nothing.
    std::vector<const CorrectionStep*> during(std::time_t start, std::time_t end) const;
    // Why the file or some of its lines cannot be used, one a line: the
    // first few lines, then how many more.
    const std::vector<std::string>& problems() const;
    // What stands for the steps in the keys of what is made from them.
    std::string key() const;

private:
    void take_line(std::string_view line, const std::string& where);

    std::vector<CorrectionStep> m_steps;
    std::vector<std::string> m_problems;
};

} // namespace daylog

#endif
