// kanademo on a private X server: what its window shows, in which fonts, and
// how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "child_process.h"
#include "image.h"
#include "xserver.h"

namespace {

using namespace std::chrono_literals;

// Ink that covers at least half of its pixel; antialiased edges below that
// are left out of the boxes.
bool is_white(Rgb p)
{
    return std::min({p.r, p.g, p.b}) >= 128;
}

bool is_red(Rgb p)
{
    return p.r >= 128 && p.g < 64 && p.b < 64;
}

// The red line's 24 points at the 96 dots per inch of a server without font
// settings. Its five kana are full-width: about 5 em of ink, where the empty
// boxes of a face without kana take about 3.
const double kRedEm = 96.0 * 24 / 72;

// True if every pixel but those in (or touching) the boxes is black.
bool black_outside(const Image& image, const std::vector<Box>& boxes)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool near_ink = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
                return Box{b.left - 1, b.top - 1, b.right + 1, b.bottom + 1}.contains(x, y);
            });
            if (!near_ink && image.at(x, y) != Rgb{0, 0, 0})
                return false;
        }
    return true;
}

struct DemoRun {
    std::optional<std::string> title;
    std::optional<Image> shot;
    std::optional<int> exit_status;
};

class KanademoTest : public testing::Test {
protected:
    // Starts kanademo with LANG=C unless `env` says otherwise, takes a
    // screenshot once the window shows its drawing, and closes the window as
    // a user does.
    DemoRun run(ChildProcess::Environment env);

private:
    std::optional<Image> shot_once_drawn(WindowId window, const std::string& path);
    std::string next_shot_path();

    XServer m_x;
    int m_nRuns = 0;
};

DemoRun KanademoTest::run(ChildProcess::Environment env)
{
    env["DISPLAY"] = m_x.display();
    env["ASAN_OPTIONS"] = "detect_leaks=0"; // GTK keeps its caches to the end
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "FC_LANG", "GDK_SCALE", "GDK_DPI_SCALE"})
        env.try_emplace(name, std::nullopt);
    if (!env["LANG"])
        env["LANG"] = "C";
    ChildProcess demo({KANADEMO}, env);
    DemoRun result;
    const std::optional<WindowId> window = m_x.wait_for_window(demo.pid(), 20s);
    if (!window)
        return result;
    result.title = m_x.title(*window);
    result.shot = shot_once_drawn(*window, next_shot_path());
    m_x.close_window(*window);
    result.exit_status = demo.wait(20s);
    return result;
}

// The first screenshot with red ink that the next one repeats: the drawing is
// complete.
std::optional<Image> KanademoTest::shot_once_drawn(WindowId window, const std::string& path)
{
    std::optional<Image> previous;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::optional<Image> shot;
        if (m_x.screenshot(window, path))
            shot = Image::load_png(path);
        if (shot && previous && shot == previous && shot->bounds(is_red))
            return shot;
        previous = shot;
        std::this_thread::sleep_for(50ms);
    }
    return previous;
}

// Shots stay in the test's working directory for a look.
std::string KanademoTest::next_shot_path()
{
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return "kanademo-" + name + "-" + std::to_string(++m_nRuns) + ".png";
}

TEST_F(KanademoTest, ShowsWhiteOverRedCentredOnBlack)
{
    const DemoRun demo = run({});
    ASSERT_TRUE(demo.shot);
    const Image& shot = *demo.shot;
    const std::optional<Box> white = shot.bounds(is_white);
    const std::optional<Box> red = shot.bounds(is_red);
    ASSERT_TRUE(white && red);
    EXPECT_NEAR(white->top, 10, 1);
    EXPECT_NEAR(red->top - white->bottom, 10, 1.5) << "the gap between the lines' ink";
    EXPECT_NEAR(white->centre_x(), shot.width() / 2, 1.5);
    EXPECT_NEAR(red->centre_x(), shot.width() / 2, 1.5);
    EXPECT_TRUE(black_outside(shot, {*white, *red}));
}

TEST_F(KanademoTest, LeavesTheTitleToTheToolkit)
{
    // GTK names an untitled window after the program.
    EXPECT_EQ(run({}).title, "kanademo");
}

TEST_F(KanademoTest, ExitsWithStatusZeroWhenTheWindowIsClosed)
{
    EXPECT_EQ(run({}).exit_status, 0);
}

// The kana render in the Japanese faces in any locale, and the user's own
// choice of font language stands.
class KanademoLocaleTest : public KanademoTest, public testing::WithParamInterface<const char*> {};

TEST_P(KanademoLocaleTest, DrawsTheKanaInJapaneseFaces)
{
    const DemoRun japanese = run({{"FC_LANG", "ja"}});
    const DemoRun demo = run({{"LANG", GetParam()}});
    ASSERT_TRUE(japanese.shot && demo.shot);
    EXPECT_TRUE(demo.shot == japanese.shot);
    const std::optional<Box> red = demo.shot->bounds(is_red);
    ASSERT_TRUE(red);
    EXPECT_GT(red->width(), 4 * kRedEm);
}

INSTANTIATE_TEST_SUITE_P(NonJapanese, KanademoLocaleTest,
                         testing::Values("C", "C.UTF-8", "en_GB.UTF-8"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase_if(name, [](char c) { return !isalnum(c); });
                             return name;
                         });

TEST_F(KanademoTest, KeepsTheUsersFontLanguage)
{
    const DemoRun japanese = run({{"FC_LANG", "ja"}});
    const DemoRun english = run({{"FC_LANG", "en"}});
    ASSERT_TRUE(japanese.shot && english.shot);
    EXPECT_FALSE(english.shot == japanese.shot);
}

} // namespace
