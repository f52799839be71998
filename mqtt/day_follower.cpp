#include "day_follower.h"

#include <algorithm>
#include <filesystem>

#include "report.h"

namespace fs = std::filesystem;

DayFollower::DayFollower(std::string folder) : m_folder(std::move(folder)) {}

std::vector<daylog::DayDate> DayFollower::days() const
{
    std::vector<daylog::DayDate> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder, error))
        if (auto day = daylog::DayDate::from_file_name(entry.path().filename().native()))
            found.push_back(*day);
    std::sort(found.begin(), found.end(),
              [](const daylog::DayDate& a, const daylog::DayDate& b) { return a.compact() < b.compact(); });
    return found;
}

bool DayFollower::load(const daylog::DayDate& day, bool newest, daylog::DayLog& log)
{
    const std::string name = day.compact() + ".csv";
    if (!log.load(m_folder + "/" + name)) {
        // The station writes a new file's header a moment before its line.
        if (log.fault() == daylog::LoadFault::empty || log.fault() == daylog::LoadFault::missing)
            return false;
        note_once(name, log.error());
        return false;
    }
    note_problems(name, log, newest);
    return true;
}

// Bad lines are told of as their count grows; the newest file's last line
// without its CR LF is still being written, not bad.
void DayFollower::note_problems(const std::string& name, const daylog::DayLog& log, bool newest)
{
    int bad = log.skipped() - (newest ? log.skipped(daylog::LineFault::cut_short) : 0);
    int& reported = m_nBadReported[name];
    if (bad > reported)
        report(name + ": " + log.skip_note());
    reported = bad;
}

void DayFollower::note_once(const std::string& name, const std::string& note)
{
    std::string& last = m_noted[name];
    if (last != note)
        report(name + ": " + note);
    last = note;
}

std::optional<Minute> DayFollower::latest()
{
    std::vector<daylog::DayDate> found = days();
    for (auto day = found.rbegin(); day != found.rend(); ++day) {
        daylog::DayLog log;
        if (load(*day, day == found.rbegin(), log) && !log.samples().empty())
            return Minute{*day, log.samples().back()};
    }
    return std::nullopt;
}

std::vector<Minute> DayFollower::after(const LogPosition& after, size_t limit)
{
    std::vector<Minute> minutes;
    LogPosition last = after;
    std::vector<daylog::DayDate> found = days();
    for (size_t i = 0; i < found.size() && minutes.size() < limit; i++) {
        daylog::DayLog log;
        if (found[i].compact() < last.day || !load(found[i], i + 1 == found.size(), log))
            continue;
        for (const daylog::Sample& sample : log.samples()) {
            Minute minute{found[i], sample};
            if (minute.position() <= last || minutes.size() == limit)
                continue;
            minutes.push_back(minute);
            last = minute.position();
        }
    }
    return minutes;
}
