// What the last run wrote: each file of the site with the key of what it
// was made from. Kept in the site's folder; a state of another version or
// log folder counts as none.
#ifndef SORAMI_REPORT_REPORT_STATE_H
#define SORAMI_REPORT_REPORT_STATE_H

#include <map>
#include <string>
#include <string_view>

class ReportState {
public:
    static constexpr const char* kFile = ".sorami-report-state";

    // origin: the program's version and the log folder, on the first lines.
    explicit ReportState(std::string origin);

    void parse(std::string_view text);
    std::string text() const;

    bool matches(const std::string& name, const std::string& key) const;
    void set(const std::string& name, const std::string& key);
    const std::map<std::string, std::string>& files() const;

private:
    std::string m_origin;
    std::map<std::string, std::string> m_keys;
};

#endif
