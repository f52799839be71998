// What a day's file says: its samples, the high, low and mean of each
// quantity, the minutes logged; or why it is no day log.
#ifndef SORAMI_REPORT_DAY_SUMMARY_H
#define SORAMI_REPORT_DAY_SUMMARY_H

#include <array>
#include <string>
#include <vector>

#include "log_line.h"
#include "quantity.h"

struct Extreme {
    double value;
    int second;  // of the day, the first time it was reached
};

struct QuantitySummary {
    Extreme high;
    Extreme low;
    double mean;
};

class DaySummary {
public:
    // Reads the file with the day-log reader and its rules for bad lines.
    static DaySummary read(const std::string& path);

    bool readable() const;
    const std::string& reason() const;  // why not readable
    bool has_samples() const;
    const std::vector<daylog::Sample>& samples() const;
    const daylog::Sample& last() const;  // with samples only
    const QuantitySummary& quantity(size_t index) const;  // as in station::kQuantities
    int minutes() const;  // distinct minutes with a sample
    int minutes_of_day() const;  // 1440, or an hour more or less where the clock changes
    int skipped() const;
    const std::string& skip_note() const;

private:
    void summarise();
    QuantitySummary summary_of(const station::Quantity& quantity) const;

    bool m_bReadable = false;
    std::string m_reason;
    std::vector<daylog::Sample> m_samples;
    std::array<QuantitySummary, station::kQuantityCount> m_quantities{};
    int m_nMinutes = 0;
    int m_nDayMinutes = 1440;
    int m_nSkipped = 0;
    std::string m_skipNote;
};

#endif
