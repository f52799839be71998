#include "log_folder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace daylog {

namespace {

bool is_folder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Write and search permission by the owner, group and other bits, as the
// kernel checks them; root may always.
bool may_make_in(const std::string& folder, const Asker& asker)
{
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (asker.uid == 0)
        return true;
    const mode_t wanted = S_IWOTH | S_IXOTH;
    mode_t granted = info.st_mode;
    if (info.st_uid == asker.uid)
        granted >>= 6;
    else if (std::ranges::find(asker.groups, info.st_gid) != asker.groups.end())
        granted >>= 3;
    return (granted & wanted) == wanted;
}

std::string home_dir()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

} // namespace

std::string folder_of(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.native();
}

Asker Asker::me()
{
    Asker asker{geteuid(), {getegid()}};
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(size_t(count), 0);
        const int got = getgroups(count, more.data());
        more.resize(size_t(std::max(got, 0)));
        asker.groups.insert(asker.groups.end(), more.begin(), more.end());
    }
    return asker;
}

std::string log_dir_for(const std::string& pi_dir, const std::string& home, const Asker& asker)
{
    if (is_folder(pi_dir) || may_make_in(std::filesystem::path(pi_dir).parent_path(), asker))
        return pi_dir;
    return (std::filesystem::path(home) / "weather").native();
}

std::string log_dir()
{
    return log_dir_for(kPiLogDir, home_dir(), Asker::me());
}

std::string unreadable_log_dir(const std::string& dir, int error)
{
    return "cannot read the log folder " + dir + ": " + strerror(error);
}

} // namespace daylog
