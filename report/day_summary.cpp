#include "day_summary.h"

#include <set>

#include "day_log.h"

DaySummary DaySummary::read(const std::string& path)
{
    DaySummary summary;
    daylog::DayLog log;
    summary.m_bReadable = log.load(path);
    if (!summary.m_bReadable) {
        summary.m_reason = log.error();
        summary.m_fault = log.fault();
        summary.m_nErrno = log.error_number();
        return summary;
    }
    summary.m_samples = log.samples();
    summary.m_nDayMinutes = log.day_length() / 60;
    summary.m_nLines = log.lines();
    for (size_t kind = 0; kind < summary.m_nSkipped.size(); kind++)
        summary.m_nSkipped[kind] = log.skipped(daylog::LineFault(kind));
    summary.summarise();
    return summary;
}

void DaySummary::summarise()
{
    std::set<int> minutes;
    for (const daylog::Sample& sample : m_samples)
        minutes.insert(sample.elapsed / 60);
    m_nMinutes = int(minutes.size());
    if (has_samples())
        for (size_t i = 0; i < station::kQuantityCount; i++)
            m_quantities[i] = summary_of(station::kQuantities[i]);
}

// Strict comparisons keep the first time an extreme is reached, as the
// chart's labels do.
QuantitySummary DaySummary::summary_of(const station::Quantity& quantity) const
{
    const daylog::Sample& first = m_samples.front();
    QuantitySummary summary{{first.*quantity.value, first.second},
                            {first.*quantity.value, first.second}, 0};
    double sum = 0;
    for (const daylog::Sample& sample : m_samples) {
        double value = sample.*quantity.value;
        if (value > summary.high.value)
            summary.high = {value, sample.second};
        if (value < summary.low.value)
            summary.low = {value, sample.second};
        sum += value;
    }
    summary.mean = sum / double(m_samples.size());
    return summary;
}

bool DaySummary::readable() const
{
    return m_bReadable;
}

const std::string& DaySummary::reason() const
{
    return m_reason;
}

bool DaySummary::has_samples() const
{
    return !m_samples.empty();
}

const std::vector<daylog::Sample>& DaySummary::samples() const
{
    return m_samples;
}

const daylog::Sample& DaySummary::last() const
{
    return m_samples.back();
}

const QuantitySummary& DaySummary::quantity(size_t index) const
{
    return m_quantities[index];
}

int DaySummary::minutes() const
{
    return m_nMinutes;
}

daylog::LoadFault DaySummary::fault() const
{
    return m_fault;
}

bool DaySummary::refused() const
{
    return m_nErrno != 0;
}

int DaySummary::error_number() const
{
    return m_nErrno;
}

int DaySummary::lines() const
{
    return m_nLines;
}

int DaySummary::skipped() const
{
    int total = 0;
    for (int n : m_nSkipped)
        total += n;
    return total;
}

int DaySummary::skipped(daylog::LineFault fault) const
{
    return m_nSkipped[size_t(fault)];
}

int DaySummary::minutes_of_day() const
{
    return m_nDayMinutes;
}
