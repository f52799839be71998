#include "sensor_correction.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "day_date.h"
#include "day_format.h"
#include "local_day.h"
#include "regular_file.h"

namespace daylog {

namespace {

// Years of corrections are a few hundred lines; a file far larger is no
// correction file, and reading it whole would only eat memory.
const size_t kLargest = 65536;
// A file of junk is said in its first lines, not in thousands.
const size_t kMostSaid = 20;

std::vector<std::string_view> words_of(std::string_view line)
{
    std::vector<std::string_view> words;
    for (size_t start; (start = line.find_first_not_of(kBlanks)) != line.npos;) {
        line.remove_prefix(start);
        size_t end = std::min(line.find_first_of(kBlanks), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

// "H:MM" or "HH:MM", a minute of the day.
std::optional<int> minute_of_day(std::string_view text)
{
    int hour = 0, minute = 0;
    size_t colon = text.find(':');
    if (colon == text.npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    auto [hour_end, hour_error] = std::from_chars(text.data(), text.data() + colon, hour);
    auto [minute_end, minute_error] = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minute);
    if (hour_error != std::errc() || hour_end != text.data() + colon || minute_error != std::errc() ||
        minute_end != text.data() + text.size() || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

// "-1.5", "+2", "0.3": a sign is allowed, as an owner writes an offset.
std::optional<double> offset_of(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string signed_text(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%+g", value);
    return text;
}

} // namespace

bool CorrectionStep::none() const
{
    return std::all_of(offsets.begin(), offsets.end(), [](double offset) { return offset == 0; });
}

std::string CorrectionStep::text() const
{
    std::string text;
    for (size_t i = 0; i < kCorrectedCount; i++)
        if (offsets[i] != 0)
            text += (text.empty() ? "" : ", ") + std::string(kCorrectedQuantities[i].name) + " " +
                    signed_text(offsets[i]) + " " + kCorrectedQuantities[i].unit;
    return text.empty() ? "none" : text;
}

void CorrectionStep::apply(Sample& sample) const
{
    for (size_t i = 0; i < kCorrectedCount; i++)
        sample.*kCorrectedQuantities[i].value += offsets[i];
    sample.humidity = std::clamp(sample.humidity, kHumidityRange.low, kHumidityRange.high);
}

SensorCorrection SensorCorrection::read(const std::string& log_dir)
{
    SensorCorrection correction;
    const std::string path = log_dir + "/" + kFileName;
    const wholefile::RegularText read = wholefile::read_regular(path, kLargest);
    if (!read.refusal.empty()) {
        if (read.error != ENOENT)
            correction.m_problems.push_back(path + ": " + read.refusal);
        return correction;
    }
    std::string_view text = read.text;
    if (text.size() > kLargest) {
        correction.m_problems.push_back(path + ": far too large for a correction file (over " +
                                        std::to_string(kLargest / 1024) + " KiB)");
        return correction;
    }
    // An editor's byte-order mark is no part of the first line.
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    int number = 0;
    for (size_t end; !text.empty(); text.remove_prefix(std::min(end + 1, text.size()))) {
        end = std::min(text.find('\n'), text.size());
        correction.take_line(text.substr(0, end), path + ":" + std::to_string(++number));
    }
    std::vector<std::string>& said = correction.m_problems;
    if (said.size() > kMostSaid) {
        const size_t more = said.size() - kMostSaid;
        said.resize(kMostSaid);
        said.push_back(path + ": " + std::to_string(more) + " more lines that cannot be used are left out");
    }
    return correction;
}

void SensorCorrection::take_line(std::string_view line, const std::string& where)
{
    const std::string quoted = "\"" + std::string(without_line_end(line)) + "\": ";
    auto refuse = [&](const std::string& why) { m_problems.push_back(where + ": " + quoted + why + "; the line is left out"); };
    std::vector<std::string_view> words = words_of(line.substr(0, line.find('#')));
    if (words.empty())
        return;
    std::optional<DayDate> day = DayDate::parse(words[0]);
    std::optional<int> minute = words.size() > 1 ? minute_of_day(words[1]) : std::nullopt;
    if (!day || !minute)
        return refuse("no local time YYYY-MM-DD HH:MM at its start");
    const LocalDay local(*day);
    char clock[16];
    snprintf(clock, sizeof clock, "%02d:%02d", *minute / 60, *minute % 60);
    CorrectionStep step{local.start() + local.elapsed_at(*minute * 60).front(), day->iso() + " " + clock, {}};
    if (words.size() == 3 && words[2] == "none")
        words.pop_back();
    else if (words.size() == 2)
        return refuse("no correction after the time; write \"none\" for none from then");
    std::array<bool, kCorrectedCount> named{};
    for (size_t at = 2; at < words.size(); at += 2) {
        auto quantity = std::find_if(std::begin(kCorrectedQuantities), std::end(kCorrectedQuantities),
                                     [&](const CorrectedQuantity& q) { return words[at] == q.name; });
        if (quantity == std::end(kCorrectedQuantities))
            return refuse("\"" + std::string(words[at]) + "\" is none of temperature, humidity, pressure");
        const size_t index = size_t(quantity - std::begin(kCorrectedQuantities));
        if (named[index])
            return refuse(std::string(quantity->name) + " is named twice");
        named[index] = true;
        std::optional<double> offset = at + 1 < words.size() ? offset_of(words[at + 1]) : std::nullopt;
        if (!offset || std::fabs(*offset) > quantity->largest)
            return refuse(std::string(quantity->name) + " wants an offset from " + signed_text(-quantity->largest) +
                          " to " + signed_text(quantity->largest) + " " + quantity->unit);
        step.offsets[index] = *offset;
    }
    if (!m_steps.empty() && step.from <= m_steps.back().from)
        return refuse("not later than " + m_steps.back().from_text + " before it");
    m_steps.push_back(std::move(step));
}

const std::vector<CorrectionStep>& SensorCorrection::steps() const
{
    return m_steps;
}

const CorrectionStep* SensorCorrection::at(std::time_t when) const
{
    auto after = std::upper_bound(m_steps.begin(), m_steps.end(), when,
                                  [](std::time_t t, const CorrectionStep& step) { return t < step.from; });
    return after == m_steps.begin() ? nullptr : &*std::prev(after);
}

std::vector<const CorrectionStep*> SensorCorrection::during(std::time_t start, std::time_t end) const
{
    std::vector<const CorrectionStep*> held;
    for (const CorrectionStep& step : m_steps) {
        const CorrectionStep* next = &step + 1 == m_steps.data() + m_steps.size() ? nullptr : &step + 1;
        if (step.from < end && (!next || next->from > start) && !step.none())
            held.push_back(&step);
    }
    return held;
}

const std::vector<std::string>& SensorCorrection::problems() const
{
    return m_problems;
}

std::string SensorCorrection::key() const
{
    std::string key;
    for (const CorrectionStep& step : m_steps)
        key += std::to_string(step.from) + " " + step.text() + ";";
    return key;
}

} // namespace daylog
