#include "day_follower.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <tuple>

#include "program_name.h"

namespace fs = std::filesystem;

namespace {

bool earlier(const daylog::DayDate& a, const daylog::DayDate& b)
{
    return std::tuple(a.year(), a.month(), a.day()) < std::tuple(b.year(), b.month(), b.day());
}

} // namespace

DayFollower::DayFollower(std::string folder) : m_folder(std::move(folder)) {}

void DayFollower::relist()
{
    m_bListDue = true;
    for (DayFile& file : m_files)
        file.recheck();
}

const std::vector<daylog::DayDate>& DayFollower::days()
{
    // Listed again when a day begins.
    std::string today = daylog::DayDate::local(std::time(nullptr)).compact();
    if (!m_bListDue && today == m_listedOn)
        return m_days;
    m_days.clear();
    std::error_code error;
    // A missing folder is waited for; any other failure, also one part way
    // through the listing (EOVERFLOW, EIO), is said, once until it changes,
    // and the folder is listed again the next time.
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error))
        if (auto day = daylog::DayDate::from_file_name(it->path().filename().native()))
            m_days.push_back(*day);
    const bool failed = error && error != std::errc::no_such_file_or_directory;
    note_once(m_folder, failed ? "cannot read the folder: " + error.message() : "");
    std::sort(m_days.begin(), m_days.end(), earlier);
    m_bListDue = failed;
    m_listedOn = today;
    return m_days;
}

DayFile& DayFollower::kept(const daylog::DayDate& day)
{
    auto found = std::find_if(m_files.begin(), m_files.end(),
                              [&](const DayFile& file) { return file.day().compact() == day.compact(); });
    if (found != m_files.end())
        return *found;
    if (m_files.size() == kKept)
        m_files.pop_front();
    return m_files.emplace_back(m_folder, day);
}

// The file brought up to date; nothing when it cannot be read as a day log.
const DayFile* DayFollower::read(const daylog::DayDate& day, bool newest)
{
    DayFile& file = kept(day);
    if (!file.update()) {
        // Removed after the listing: the next read lists the folder again.
        if (file.missing())
            m_bListDue = true;
        else
            note_once(file.name(), file.error());
        return nullptr;
    }
    if (!newest)
        file.close_tail();
    note_problems(file);
    return &file;
}

// Bad lines are told of as their count grows.
void DayFollower::note_problems(const DayFile& file)
{
    int bad = file.log().skipped();
    int& reported = m_nBadReported[file.name()];
    if (bad > reported)
        report(file.name() + ": " + file.log().skip_note());
    reported = bad;
}

void DayFollower::note_once(const std::string& name, const std::string& note)
{
    std::string& last = m_noted[name];
    if (!note.empty() && last != note)
        report(name + ": " + note);
    last = note;
}

std::optional<Minute> DayFollower::latest()
{
    const std::vector<daylog::DayDate>& found = days();
    for (auto day = found.rbegin(); day != found.rend(); ++day) {
        const DayFile* file = read(*day, day == found.rbegin());
        if (file && !file->log().samples().empty())
            return Minute{*day, file->log().samples().back()};
    }
    return std::nullopt;
}

std::vector<Minute> DayFollower::after(const LogPosition& after, size_t limit)
{
    std::vector<Minute> minutes;
    const std::vector<daylog::DayDate>& found = days();
    std::optional<daylog::DayDate> from = daylog::DayDate::parse(after.day);
    size_t first = from ? size_t(std::lower_bound(found.begin(), found.end(), *from, earlier) - found.begin()) : 0;
    for (size_t i = first; i < found.size() && minutes.size() < limit; i++) {
        const DayFile* file = read(found[i], i + 1 == found.size());
        if (!file)
            continue;
        const std::vector<daylog::Sample>& samples = file->log().samples();
        auto next = samples.begin();
        if (found[i].compact() == after.day)
            next = std::upper_bound(samples.begin(), samples.end(), after.second,
                                    [](int second, const daylog::Sample& s) { return second < s.elapsed; });
        for (; next != samples.end() && minutes.size() < limit; ++next)
            minutes.push_back(Minute{found[i], *next});
    }
    return minutes;
}

std::vector<weather::PressureReading> DayFollower::pressures_up_to(const Minute& minute)
{
    std::vector<weather::PressureReading> readings;
    std::time_t end = minute.when(), start = end - weather::kTendencySpan - weather::kTendencySlack;
    // The day before only when the three hours reach into it and it has a
    // file: a missing one would have the folder listed again.
    daylog::DayDate first_day = daylog::DayDate::local(start);
    const std::vector<daylog::DayDate>& found = days();
    bool has_before = first_day.compact() != minute.day.compact() &&
                      std::binary_search(found.begin(), found.end(), first_day, earlier);
    std::optional<daylog::DayDate> before = has_before ? std::optional(first_day) : std::nullopt;
    for (const std::optional<daylog::DayDate>& day : {before, std::optional(minute.day)}) {
        // The minute's own file may still grow: its last line is left be.
        const DayFile* file = day ? read(*day, day->compact() == minute.day.compact()) : nullptr;
        if (!file || file->log().samples().empty())
            continue;
        // Elapsed seconds are true time: the day's start once, then only
        // the lines of the three hours, however late in the day.
        const std::vector<daylog::Sample>& samples = file->log().samples();
        std::time_t day_start = Minute{*day, samples.front()}.when() - samples.front().elapsed;
        auto first = std::lower_bound(samples.begin(), samples.end(), start - day_start,
                                      [](const daylog::Sample& s, std::time_t elapsed) { return s.elapsed < elapsed; });
        for (auto sample = first; sample != samples.end() && day_start + sample->elapsed <= end; ++sample)
            readings.push_back({day_start + sample->elapsed, sample->pressure});
    }
    return readings;
}
