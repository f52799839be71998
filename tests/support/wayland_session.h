// A Wayland desktop of a test's own: weston on its headless backend, drawing
// with pixman into memory, with Xwayland for X11 programs (as labwc has it on
// Raspberry Pi OS), its sockets in a folder of the test's, and screenshots of
// the whole output taken by weston-screenshooter.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "child_process.h"

class WaylandSession {
public:
    explicit WaylandSession(const std::filesystem::path& folder);

    // True once Xwayland's display is announced.
    bool start();
    // The X display through Xwayland, such as ":3".
    const std::string& display() const { return m_display; }
    // The output as the compositor shows it, as a PNG at `png`.
    bool screenshot(const std::filesystem::path& png) const;

private:
    ChildProcess::Environment environment() const;

    std::filesystem::path m_folder;
    std::string m_display;
    std::optional<ChildProcess> m_weston;
};
