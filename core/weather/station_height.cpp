#include "station_height.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "day_format.h"
#include "regular_file.h"

namespace weather {

namespace {

// A file far larger than a number and a comment is no height file.
const std::streamsize kLargest = 4096;

} // namespace

StationHeight StationHeight::read(const std::string& log_dir)
{
    StationHeight height;
    std::string path = log_dir + "/" + kFileName;
    const wholefile::RegularText read = wholefile::read_regular(path, size_t(kLargest));
    if (!read.refusal.empty()) {
        if (read.error != ENOENT)
            height.m_problem = path + ": " + read.refusal;
        return height;
    }
    std::string_view text = read.text;
    if (text.size() > size_t(kLargest)) {
        height.m_problem = path + ": far too large for a height in metres";
        return height;
    }
    // An editor's byte-order mark is no part of the number.
    if (text.starts_with(daylog::kByteOrderMark))
        text.remove_prefix(daylog::kByteOrderMark.size());
    std::istringstream lines{std::string(text)};
    std::string number;
    for (std::string line; std::getline(lines, line);) {
        line = std::string(daylog::trimmed(line));
        if (line.empty() || line[0] == '#')
            continue;
        if (!number.empty()) {
            height.m_problem = path + ": more than one number; write the height in metres alone";
            return height;
        }
        number = line;
    }
    double metres = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), metres);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
        !daylog::within(metres, kHeightRange)) {
        char range[64];
        snprintf(range, sizeof range, "from %g to %g", kHeightRange.low, kHeightRange.high);
        height.m_problem = path + ": \"" + number + "\" is no height in metres " + range;
        return height;
    }
    height.m_metres = metres;
    return height;
}

const std::optional<double>& StationHeight::metres() const
{
    return m_metres;
}

const std::string& StationHeight::problem() const
{
    return m_problem;
}

std::string StationHeight::key() const
{
    return m_metres ? "height " + std::to_string(*m_metres) : "no height";
}

} // namespace weather
