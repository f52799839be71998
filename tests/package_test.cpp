// The Debian package as cpack makes it from this build.
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// What the command prints on stdout, or nothing if it fails.
std::optional<std::string> output(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    return pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// One package build serves all the checks: it takes a while.
TEST(Package, BuildsWithTheProgramsTheAutostartEntryAndWhatTheStationNeeds)
{
    ScratchFolder scratch("sorami-package");
    const std::optional<std::string> arch = output("dpkg --print-architecture");
    ASSERT_TRUE(arch);
    const std::string deb =
        (scratch.path() / ("sorami_" SORAMI_VERSION "_" + trimmed(*arch) + ".deb")).string();
    ASSERT_TRUE(output("cpack -G DEB --config '" CPACK_CONFIG "' -B '" + scratch.path().string() + "' >&2"));
    ASSERT_TRUE(fs::exists(deb)) << deb;

    const std::string listing = output("dpkg-deb -c '" + deb + "'").value_or("");
    for (const char* file : {"./usr/bin/sorami", "./usr/bin/kanademo", "./usr/bin/sorami-chart",
                             "./etc/xdg/autostart/sorami.desktop", "./usr/bin/sorami-report",
                             "./usr/lib/systemd/user/sorami-report.service",
                             "./usr/lib/systemd/user/sorami-report.timer", "./usr/bin/sorami-mqtt",
                             "./lib/systemd/system/sorami-mqtt.service", "./etc/sorami/mqtt.conf"})
        EXPECT_NE(listing.find(std::string(" ") + file + "\n"), std::string::npos) << file << " in\n" << listing;
    EXPECT_EQ(trimmed(output("dpkg-deb --ctrl-tarfile '" + deb + "' | tar -xOf - ./conffiles").value_or("")),
              "/etc/xdg/autostart/sorami.desktop\n/etc/sorami/mqtt.conf");

    const auto field = [&](const std::string& name) {
        return trimmed(output("dpkg-deb -f '" + deb + "' " + name).value_or(""));
    };
    EXPECT_EQ(field("Package"), "sorami");
    EXPECT_EQ(field("Version"), SORAMI_VERSION);
    EXPECT_NE(field("Depends").find("libgtkmm-2.4-1v5"), std::string::npos) << field("Depends");
    EXPECT_NE(field("Depends").find("libmosquitto1"), std::string::npos) << field("Depends");
    EXPECT_NE(field("Recommends").find("fonts-noto-cjk"), std::string::npos) << field("Recommends");
    EXPECT_NE(field("Maintainer"), "");
    EXPECT_NE(field("Description"), "");
}

} // namespace
