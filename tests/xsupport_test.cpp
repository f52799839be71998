// The X test support on its own: child processes, and an X client that is
// not GTK (xlogo), so that the window look-ups rest on plain X properties.
#include <gtest/gtest.h>

#include <csignal>

#include "child_process.h"
#include "image.h"
#include "xserver.h"

namespace {

using namespace std::chrono_literals;

ChildProcess shell(const std::string& script, const ChildProcess::Environment& env = {})
{
    return ChildProcess({"sh", "-c", script}, env);
}

TEST(ChildProcessTest, ReportsExitCodesAndSignals)
{
    EXPECT_EQ(shell("exit 3").wait(10s), 3);
    // The shell expands $$ to its own process id, so it kills itself; with SIGKILL being 9, the
    // expected result is 128 + 9 = 137.
    EXPECT_EQ(shell("kill -KILL $$").wait(10s), 128 + SIGKILL);
}

TEST(ChildProcessTest, WaitGivesUpOnARunningChild)
{
    ChildProcess sleeper({"sleep", "60"});
    // An empty result means the time ran out, and the child stays alive to be signalled and waited
    // for again.
    EXPECT_EQ(sleeper.wait(50ms), std::nullopt);
    sleeper.signal(SIGTERM);
    EXPECT_EQ(sleeper.wait(10s), 128 + SIGTERM);
}

TEST(ChildProcessTest, SetsAndRemovesVariables)
{
    // Set in the test process itself, so that the child would inherit the variable if it were not
    // removed.
    setenv("XSUPPORT_DROPPED", "1", 1);
    // ${XSUPPORT_DROPPED+set} expands to "set" even for an empty variable, so the script exits
    // with 0 only if it is really unset.
    EXPECT_EQ(shell(R"(test "$XSUPPORT_SET" = yes && test -z "${XSUPPORT_DROPPED+set}")",
                    {{"XSUPPORT_SET", "yes"}, {"XSUPPORT_DROPPED", std::nullopt}})
                  .wait(10s),
              0);
}

TEST(ChildProcessTest, AProgramThatIsMissingDoesNotStart)
{
    ChildProcess missing({"/nonexistent/program"});
    EXPECT_FALSE(missing.started());
    // The same empty result as a timeout, so only started() tells the two apart.
    EXPECT_EQ(missing.wait(10ms), std::nullopt);
}

TEST(XServerTest, FindsMeasuresAndClosesAWindowByItsTitle)
{
    XServer x("320x240x24");
    ChildProcess logo({"xlogo", "-title", "logo", "-bw", "0", "-geometry", "120x80+30+40"},
                      {{"DISPLAY", x.display()}});
    const std::optional<WindowId> window = x.wait_for_window("logo", 20s);
    ASSERT_TRUE(window);
    const std::optional<WindowGeometry> where = x.geometry(*window);
    ASSERT_TRUE(where);
    // The geometry option puts the size first, 120x80+30+40, while this array puts the position
    // first.
    EXPECT_EQ((std::array{where->x, where->y, where->width, where->height}),
              (std::array{30, 40, 120, 80}));
    EXPECT_TRUE(x.close_window(*window));
    // Waiting for the exit also ensures the window is gone before the second close.
    EXPECT_EQ(logo.wait(10s), 0);
    EXPECT_FALSE(x.close_window(*window));
}

TEST(XServerTest, ScreenshotOfTheRootCoversTheScreen)
{
    XServer x("320x240x24");
    const std::string path = "xsupport-root.png";
    ASSERT_TRUE(x.screenshot_root(path));
    const std::optional<Image> shot = Image::load_png(path);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 320);
    EXPECT_EQ(shot->height(), 240);
}

TEST(XServerTest, TwoServersRunSideBySide)
{
    XServer first, second;
    // Both servers are still alive here, so neither can reuse the other's display.
    EXPECT_NE(first.display(), second.display());
}

} // namespace
