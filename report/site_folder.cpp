#include "site_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "staged_file.h"

namespace {

// Where earlier versions kept their state and lock, served with the site.
const char* const kOldStateFiles[] = {".sorami-report-state", ".sorami-report.lock"};

// ".20261126.svg.k3Xz9Q": a file staged beside its place and never put there.
bool is_staging_name(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return name.starts_with('.') && dot != name.npos && dot > 1 && name.size() - dot == 7;
}

} // namespace

SiteFolder::SiteFolder(std::string path) : m_path(std::move(path)) {}

bool SiteFolder::fail(std::string reason)
{
    m_nErrno = errno;
    m_error = std::move(reason);
    return false;
}

int SiteFolder::error_number() const
{
    return m_nErrno;
}

std::string SiteFolder::file(const std::string& name) const
{
    return m_path + "/" + name;
}

bool SiteFolder::open()
{
    std::error_code code;
    std::filesystem::create_directories(m_path, code);
    if (code)
        return fail("cannot make the folder " + m_path + ": " + code.message());
    return true;
}

// A run killed or cut off by a power failure while it wrote leaves its
// staging file; under the state's lock no other run is writing one.
void SiteFolder::clear_leftovers()
{
    std::error_code code;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_path, code))
        if (is_staging_name(entry.path().filename()) && entry.is_regular_file(code))
            std::filesystem::remove(entry.path(), code);
    for (const char* name : kOldStateFiles)
        remove(name);
}

const std::string& SiteFolder::error() const
{
    return m_error;
}

// Readable by the web server, whoever runs it.
bool SiteFolder::publish(const std::string& name, const std::string& text)
{
    wholefile::StagedFile page;
    if (page.stage(file(name), text, 0644, false) && page.put_in_place())
        return true;
    return fail("cannot write " + file(name) + ": " + strerror(errno));
}

bool SiteFolder::exists(const std::string& name) const
{
    struct stat info;
    return stat(file(name).c_str(), &info) == 0;
}

void SiteFolder::remove(const std::string& name)
{
    unlink(file(name).c_str());
}

// Named as a day's page is: "20261126.html".
bool SiteFolder::holds_day_pages() const
{
    std::error_code code;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_path, code)) {
        const std::string name = entry.path().filename();
        if (name.size() == 13 && name.ends_with(".html") &&
            std::all_of(name.begin(), name.begin() + 8, [](unsigned char c) { return isdigit(c); }))
            return true;
    }
    return false;
}

const std::string& SiteFolder::path() const
{
    return m_path;
}
