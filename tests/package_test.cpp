// The Debian packages as cpack and scripts/build-package make them, the man
// pages of the installed programs, and an install into a fresh Debian 12 tree.
#include "named_cases.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kBuildPackage = SOURCE_DIR "/scripts/build-package";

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

// A word for sh, whatever it holds.
std::string quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string native_arch()
{
    return trimmed(output("dpkg --print-architecture").value_or(""));
}

std::string field(const std::string& deb, const std::string& name)
{
    return trimmed(output("dpkg-deb -f " + quoted(deb) + " " + name).value_or(""));
}

// What the first group of the pattern matches, at each match in the text.
std::vector<std::string> captures(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.push_back((*it)[1]);
    return found;
}

// The package names of a Depends field: the first of each set of alternatives.
std::vector<std::string> depended_on(const std::string& depends)
{
    return captures(depends, std::regex(R"((?:^|,)\s*([a-z0-9][a-z0-9+.-]+))"));
}

// The last line that scripts/build-package prints, the .deb's path; "" when
// it fails.
std::string build_package(const std::string& arch, const fs::path& folder)
{
    const std::string out =
        trimmed(output(kBuildPackage + " " + arch + " " + quoted(folder.string())).value_or(""));
    return out.substr(out.find_last_of('\n') + 1);
}

// One package build serves all the checks: it takes a while.
TEST(Package, BuildsWithTheProgramsTheirManPagesTheAutostartEntryAndWhatTheStationNeeds)
{
    ScratchFolder scratch("sorami-package");
    const std::string deb =
        (scratch.path() / ("sorami_" SORAMI_DEB_VERSION "_" + native_arch() + ".deb")).string();
    ASSERT_TRUE(output("cpack -G DEB --config '" CPACK_CONFIG "' -B '" + scratch.path().string() + "' >&2"));
    ASSERT_TRUE(fs::exists(deb)) << deb;

    const std::string listing = output("dpkg-deb -c '" + deb + "'").value_or("");
    for (const char* file : {"./usr/bin/sorami", "./usr/bin/kanademo", "./usr/bin/sorami-chart",
                             "./etc/xdg/autostart/sorami.desktop", "./usr/share/doc/sorami/copyright",
                             "./usr/share/doc/sorami/changelog.Debian.gz",
                             "./usr/share/doc/sorami/changelog.gz", "./usr/bin/sorami-report",
                             "./usr/lib/systemd/user/sorami-report.service",
                             "./usr/lib/systemd/user/sorami-report.timer", "./usr/bin/sorami-mqtt",
                             "./lib/systemd/system/sorami-mqtt.service", "./etc/sorami/mqtt.conf"})
        EXPECT_NE(listing.find(std::string(" ") + file + "\n"), std::string::npos) << file << " in\n" << listing;
    for (const std::string& program : captures(listing, std::regex(R"( \./usr/s?bin/([^/\n]+)\n)"))) {
        const std::string page = "./usr/share/man/man1/" + program + ".1.gz";
        EXPECT_NE(listing.find(" " + page + "\n"), std::string::npos) << page << " in\n" << listing;
    }
    EXPECT_EQ(trimmed(output("dpkg-deb --ctrl-tarfile '" + deb + "' | tar -xOf - ./conffiles").value_or("")),
              "/etc/xdg/autostart/sorami.desktop\n/etc/sorami/mqtt.conf");

    EXPECT_EQ(field(deb, "Package"), "sorami");
    EXPECT_EQ(field(deb, "Version"), SORAMI_DEB_VERSION);
    EXPECT_NE(field(deb, "Depends").find("libgtkmm-2.4-1v5"), std::string::npos) << field(deb, "Depends");
    EXPECT_NE(field(deb, "Depends").find("libmosquitto1"), std::string::npos) << field(deb, "Depends");
    EXPECT_NE(field(deb, "Recommends").find("fonts-noto-cjk"), std::string::npos) << field(deb, "Recommends");
    EXPECT_NE(field(deb, "Maintainer"), "");
    EXPECT_NE(field(deb, "Description"), "");
    EXPECT_EQ(trimmed(output("dpkg-deb --fsys-tarfile '" + deb +
                             "' | tar -xOf - ./usr/share/doc/sorami/changelog.Debian.gz | gunzip |"
                             " dpkg-parsechangelog -l- -SVersion")
                          .value_or("")),
              SORAMI_DEB_VERSION);
}

TEST(Package, TheProjectsChangelogBeginsWithThisVersion)
{
    std::ifstream changelog(SOURCE_DIR "/CHANGELOG.md");
    std::string line;
    while (std::getline(changelog, line) && !line.starts_with("## "))
        ;
    EXPECT_TRUE(line.starts_with("## [" SORAMI_VERSION "] - ")) << line;
}

// The options that a --help text names: -x and --long-name words.
std::set<std::string> options_in(const std::string& help)
{
    const std::vector<std::string> found =
        captures(help, std::regex(R"((?:^|[\s,\[|(])(--?[A-Za-z0-9][A-Za-z0-9-]*))"));
    return {found.begin(), found.end()};
}

bool names(const std::string& text, const std::string& option)
{
    const std::regex word("(^|[^A-Za-z0-9-])" + option + "($|[^A-Za-z0-9-])");
    return std::regex_search(text, word);
}

// Every program that the build installs, whoever adds it: a man page that
// man reads without a warning and that names each option of its --help and
// --version, which prints the project's version. Programs whose arguments
// go to their toolkit have no --help of their own: only --version is
// compared for them. No X display, so that none opens a window.
TEST(InstalledPrograms, EachHasAManPageThatNamesItsOptions)
{
    ScratchFolder root("sorami-install");
    ASSERT_TRUE(output("DESTDIR=" + quoted(root.path().string()) +
                       " cmake --install '" BUILD_DIR "' --prefix /usr >&2"));
    std::vector<fs::path> programs;
    for (const char* bin : {"usr/bin", "usr/sbin"})
        if (fs::is_directory(root.path() / bin))
            for (const fs::directory_entry& entry : fs::directory_iterator(root.path() / bin))
                programs.push_back(entry.path());
    ASSERT_FALSE(programs.empty());
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 MANWIDTH=200 ";
    for (const fs::path& program : programs) {
        const std::string name = program.filename();
        SCOPED_TRACE(name);
        const fs::path page = root.path() / "usr/share/man/man1" / (name + ".1.gz");
        ASSERT_TRUE(fs::exists(page)) << "no man page " << page;
        EXPECT_EQ(output(env + "man --warnings -l " + quoted(page) + " 2>&1 >/dev/null"), "");
        const std::string text = output(env + "man -l " + quoted(page)).value_or("");
        EXPECT_NE(text.find("EXIT STATUS"), std::string::npos) << text;

        const std::string run = env + "timeout 10 " + quoted(program) + " </dev/null 2>/dev/null ";
        EXPECT_EQ(output(run + "--version"), name + " " SORAMI_VERSION "\n");
        std::set<std::string> options = options_in(output(run + "--help").value_or(""));
        options.insert("--version");
        for (const std::string& option : options)
            EXPECT_TRUE(names(text, option)) << option << " is not in the man page:\n" << text;
    }
}

struct ArchCase {
    const char* name;  // the Debian architecture
    const char* file;  // what file(1) says of its binaries
};

const ArchCase kArchCases[] = {
    {"amd64", "x86-64"},
    {"arm64", "ARM aarch64"},
    {"armhf", "ARM, EABI5"},
};

class PackageForArch : public testing::TestWithParam<ArchCase> {};

// scripts/build-package for each architecture the station runs on: binaries
// of that machine, dependencies on that architecture's libraries, and
// lintian without an error or a warning.
TEST_P(PackageForArch, HasThatMachinesBinariesAndPassesLintian)
{
    const std::string arch = GetParam().name;
    if (geteuid() != 0 && arch != native_arch() &&
        !output("dpkg-query -W -f='${Status}' crossbuild-essential-" + arch + " | grep -q 'ok installed'"))
        GTEST_SKIP() << "crossbuild-essential-" << arch << " is not installed, and installing it needs root";
    ScratchFolder scratch("sorami-package-" + arch);
    const std::string deb = build_package(arch, scratch.path() / "build");
    ASSERT_TRUE(deb.ends_with("_" + arch + ".deb") && fs::exists(deb)) << "build-package printed " << deb;

    EXPECT_EQ(field(deb, "Architecture"), arch);
    const std::string depends = field(deb, "Depends");
    EXPECT_NE(depends.find("libgtkmm-2.4-1v5"), std::string::npos) << depends;
    for (const std::string& name : depended_on(depends))
        EXPECT_TRUE(output("dpkg-query -W -f='${Status}' " + name + ":" + arch + " | grep -q 'ok installed'"))
            << name << " of " << arch << " is not what the build linked";

    const fs::path tree = scratch.path() / "tree";
    ASSERT_TRUE(output("dpkg-deb -x " + quoted(deb) + " " + quoted(tree)));
    for (const char* program : {"sorami", "kanademo", "sorami-chart"}) {
        const std::string says = output("file -b " + quoted(tree / "usr/bin" / program)).value_or("");
        EXPECT_NE(says.find(GetParam().file), std::string::npos) << program << ": " << says;
    }

    const std::optional<std::string> lintian =
        output("lintian --fail-on error,warning " + quoted(deb) + " 2>/dev/null");
    EXPECT_TRUE(lintian) << "lintian failed";
    EXPECT_FALSE(std::regex_search(lintian.value_or(""), std::regex("(^|\n)[EW]: "))) << *lintian;
}

using emu::PrintTo;
INSTANTIATE_TEST_SUITE_P(Table, PackageForArch, testing::ValuesIn(kArchCases), emu::byName);

// A Debian 12 system in a folder, made with mmdebstrap from this machine's apt
// sources; commands run in it as root, chrooted, in a mount namespace of
// their own with its /proc.
class DebianTree {
public:
    explicit DebianTree(const fs::path& path) : m_path(path) {}

    const fs::path& path() const { return m_path; }

    // The output of mmdebstrap when it fails, nothing when the tree is made.
    std::optional<std::string> make(const fs::path& sources) const
    {
        const std::string command = "mmdebstrap --quiet --variant=apt --include=man-db"
                                    " --skip=cleanup/apt/lists bookworm " +
                                    quoted(m_path) + " " + quoted(sources) + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string said;
        char buffer[4096];
        for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            said.append(buffer, n);
        return pipe && pclose(pipe) == 0 ? std::nullopt : std::optional(said);
    }

    std::optional<std::string> run(const std::string& script) const
    {
        std::ofstream(m_path / "tmp/step") << script << "\n";
        return output("unshare --mount --propagation private sh -c " +
                      quoted("mount -t proc proc " + quoted(m_path / "proc") + " && exec chroot " +
                             quoted(m_path) +
                             " env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8"
                             " DEBIAN_FRONTEND=noninteractive sh -e /tmp/step"));
    }

    // Every file's name but those of the running system and of apt and
    // dpkg's own records, caches and logs, as piuparts leaves them out.
    std::set<std::string> files() const
    {
        static const std::set<std::string> skipped = {"proc", "dev",       "sys",         "run",
                                                      "tmp",  "var/cache", "var/log",     "var/lib/apt",
                                                      "var/lib/dpkg"};
        std::set<std::string> names;
        for (auto it = fs::recursive_directory_iterator(m_path); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = fs::relative(it->path(), m_path).string();
            if (skipped.contains(name))
                it.disable_recursion_pending();
            else
                names.insert(name);
        }
        return names;
    }

private:
    fs::path m_path;
};

// The machine's own Debian sources (apt's view of them), one "deb" line each.
std::string debian_sources(const std::string& arch)
{
    return output("apt-cache policy | awk -v arch=" + arch +
                  " '/^ *[0-9]+ [a-z]+:\\/\\// { uri = $2; split($3, s, \"/\"); suite = s[1];"
                  " comp = s[2]; a = $4 }"
                  " /^ +release .*o=Debian,/ && a == arch { print \"deb \" uri \" \" suite \" \" comp }'"
                  " | sort -u")
        .value_or("");
}

// As a Pi owner installs it: into a fresh Debian 12 system. Its dependencies
// go in first, from its own Depends field; what the package adds to that
// system, purging takes away again, to the last file.
TEST(PackageInstall, RunsInAFreshDebianSystemAndPurgingLeavesNoFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: mmdebstrap makes the system tree and apt installs into it as root";
    const std::string arch = native_arch();
    ScratchFolder scratch("sorami-install-tree");
    const std::string deb = build_package(arch, scratch.path() / "build");
    ASSERT_TRUE(fs::exists(deb)) << "build-package printed " << deb;
    const std::string sources = debian_sources(arch);
    if (sources.empty())
        GTEST_SKIP() << "no Debian archive among this machine's apt sources: cannot make a Debian 12 tree";
    std::ofstream(scratch.path() / "sources.list") << sources;
    DebianTree tree(scratch.path() / "tree");
    if (const std::optional<std::string> failure = tree.make(scratch.path() / "sources.list"))
        GTEST_SKIP() << "this machine cannot make a Debian 12 tree with mmdebstrap from\n"
                     << sources << "mmdebstrap said:\n" << *failure;

    const std::string depends = field(deb, "Depends");
    ASSERT_TRUE(tree.run("apt-get satisfy -y -qq --no-install-recommends " + quoted(depends) + " >&2"));
    const std::set<std::string> before = tree.files();
    fs::copy_file(deb, tree.path() / "tmp/sorami.deb");
    ASSERT_TRUE(tree.run("apt-get install -y -qq --no-install-recommends /tmp/sorami.deb >&2"));

    for (const std::string& name : depended_on(depends))
        EXPECT_EQ(tree.run("dpkg-query -W -f='${Status}' " + name), "install ok installed") << name;
    EXPECT_EQ(tree.run("sorami --version"), "sorami " SORAMI_VERSION "\n");
    EXPECT_TRUE(tree.run("sorami-chart --help").value_or("").starts_with("Usage: sorami-chart"));
    EXPECT_NE(tree.run("MANPAGER=cat man sorami").value_or("").find("sorami - weather station"),
              std::string::npos);
    EXPECT_EQ(output("desktop-file-validate " + quoted(tree.path() / "etc/xdg/autostart/sorami.desktop") +
                     " 2>&1"),
              "");

    ASSERT_TRUE(tree.run("apt-get purge -y -qq sorami >&2"));
    const std::set<std::string> after = tree.files();
    std::vector<std::string> left, lost;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(left));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    EXPECT_EQ(left, std::vector<std::string>{}) << "left behind after purging";
    EXPECT_EQ(lost, std::vector<std::string>{}) << "gone that the package did not bring";
}

} // namespace
