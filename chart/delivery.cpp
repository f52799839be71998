#include "delivery.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace {

// What a new file would get, not mkstemp's 0600.
mode_t usual_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

Delivery::Delivery(std::string kept) : m_kept(std::move(kept)) {}

bool Delivery::fail(const std::string& to)
{
    m_error = "cannot write " + to + ": " + strerror(errno);
    return false;
}

// Synced before the rename, so that a power cut leaves the old picture or
// the new one.
bool Delivery::stage(const std::string& bytes, const std::string& to)
{
    std::error_code code;
    if (std::filesystem::equivalent(to, m_kept, code)) {
        m_error = "will not overwrite the day file " + to;
        return false;
    }
    wholefile::StagedFile file;
    if (!file.stage(to, bytes, usual_mode(), true))
        return fail(to);
    m_staged.push_back({std::move(file), to});
    return true;
}

bool Delivery::deliver()
{
    for (Staged& staged : m_staged)
        if (!staged.file.put_in_place())
            return fail(staged.to);
    m_staged.clear();
    return true;
}

const std::string& Delivery::error() const
{
    return m_error;
}
