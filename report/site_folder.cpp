#include "site_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "staged_file.h"

namespace {

const char kLockFile[] = ".sorami-report.lock";

std::optional<std::string> whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

SiteFolder::SiteFolder(std::string path) : m_path(std::move(path)) {}

SiteFolder::~SiteFolder()
{
    if (m_nLock >= 0)
        close(m_nLock);
}

bool SiteFolder::fail(std::string reason)
{
    m_error = std::move(reason);
    return false;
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
    m_nLock = ::open(file(kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_nLock < 0)
        return fail("cannot open " + file(kLockFile) + ": " + strerror(errno));
    while (flock(m_nLock, LOCK_EX) != 0)
        if (errno != EINTR)
            return fail("cannot lock " + file(kLockFile) + ": " + strerror(errno));
    return true;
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

bool SiteFolder::publish_copy(const std::string& name, const std::string& from)
{
    std::optional<std::string> text = whole_file(from);
    return text ? publish(name, *text) : fail("cannot read " + from);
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

std::string SiteFolder::read(const std::string& name) const
{
    return whole_file(file(name)).value_or("");
}
