// The station's day files in their folder, read with the day-log reader:
// the minutes logged after a position, in order, across midnight. The file
// is read anew each time, so a line counts once it is whole, and a file
// that is removed, recreated or rewritten is simply read as it is now.
#ifndef SORAMI_MQTT_DAY_FOLLOWER_H
#define SORAMI_MQTT_DAY_FOLLOWER_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "day_log.h"
#include "minute.h"

class DayFollower {
public:
    explicit DayFollower(std::string folder);

    // The last minute of the newest day file that has one.
    std::optional<Minute> latest();
    // Up to `limit` minutes after `after`, each minute once, oldest first.
    std::vector<Minute> after(const LogPosition& after, size_t limit);

private:
    std::vector<daylog::DayDate> days() const;  // of the day files, oldest first
    bool load(const daylog::DayDate& day, bool newest, daylog::DayLog& log);
    void note_problems(const std::string& name, const daylog::DayLog& log, bool newest);
    void note_once(const std::string& name, const std::string& note);

    std::string m_folder;
    std::map<std::string, int> m_nBadReported;      // by file name
    std::map<std::string, std::string> m_noted;      // the last note, by file name
};

#endif
