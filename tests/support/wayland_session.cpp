#include "wayland_session.h"

#include <chrono>
#include <fstream>
#include <regex>

#include <sys/stat.h>

#include "poll_until.h"
#include "text_files.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char kSocket[] = "wayland-sorami-test";
// A plain background and no panel: the station's window is all there is.
const char kConfig[] = "[core]\nidle-time=0\n[shell]\nbackground-color=0xff203040\npanel-position=none\n";

} // namespace

WaylandSession::WaylandSession(const fs::path& folder) : m_folder(folder) {}

ChildProcess::Environment WaylandSession::environment() const
{
    return {{"XDG_RUNTIME_DIR", m_folder.string()}, {"WAYLAND_DISPLAY", kSocket}, {"DISPLAY", std::nullopt}};
}

bool WaylandSession::start()
{
    fs::create_directories(m_folder / "shots");
    chmod(m_folder.c_str(), 0700); // as a runtime folder must be
    std::ofstream(m_folder / "weston.ini") << kConfig;
    const fs::path log = m_folder / "weston.log";
    // --debug lets a client take screenshots.
    m_weston.emplace(std::vector<std::string>{"weston", "--backend=headless-backend.so", "--use-pixman",
                                              "--width=640", "--height=400", "--xwayland", "--debug",
                                              std::string("--socket=") + kSocket,
                                              "--config=" + (m_folder / "weston.ini").string()},
                     ChildProcess::Setup{environment(), log, {}, m_folder});
    const std::regex announced(R"(xserver listening on display (:[0-9]+))");
    std::smatch found;
    std::string text;
    const bool up = m_weston->started() && poll_until([&] {
        text = read_whole_file(log);
        return std::regex_search(text, found, announced);
    }, 20s, 50ms);
    if (up)
        m_display = found[1];
    return up;
}

bool WaylandSession::screenshot(const fs::path& png) const
{
    const fs::path shots = m_folder / "shots";
    for (const fs::directory_entry& old : fs::directory_iterator(shots))
        fs::remove(old.path());
    ChildProcess shooter({"weston-screenshooter"}, ChildProcess::Setup{environment(), m_folder / "shooter.log", {}, shots});
    if (shooter.wait(10s) != 0)
        return false;
    for (const fs::directory_entry& shot : fs::directory_iterator(shots)) {
        fs::rename(shot.path(), png);
        return true;
    }
    return false;
}
