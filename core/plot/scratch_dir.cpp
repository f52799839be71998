#include "scratch_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "whole_write.h"

namespace plot {

namespace {

std::string temp_root()
{
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

} // namespace

ScratchDir::ScratchDir(const char* program)
{
    std::string pattern = temp_root() + "/" + program + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
        m_path = name.data();
    else
        m_error = "cannot make a temporary directory in " + temp_root() + ": " + strerror(errno);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

const std::string& ScratchDir::path() const
{
    return m_path;
}

const std::string& ScratchDir::error() const
{
    return m_error;
}

std::string ScratchDir::file(const char* name) const
{
    return m_path + "/" + name;
}

std::string ScratchDir::read(const char* name) const
{
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ScratchDir::write(const char* name, const std::string& text)
{
    int fd = open(file(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && wholefile::write_whole(fd, text);
    if (fd >= 0)
        ok = close(fd) == 0 && ok;
    if (!ok)
        m_error = "cannot write " + file(name) + ": " + strerror(errno);
    return ok;
}

} // namespace plot
