// The player's window in its five modes: at start from the settings file, and changed by the `screen`
// command; size and place of the window, the game's view in it, and what the settings file keeps.
#include "StartupFixture.h"

#include <vector>

#include "WindowLayout.h"

using namespace kst;
using namespace kst::test;

namespace {

// ---- the arithmetic ---------------------------------------------------------------------------------

TEST(WindowLayoutTest, ClosestVideoModeIsNearestInBothDirectionsAndTiesGoToTheLaterMode) {
    // The order matters: 1280 x 720 appears twice, with 32 and then 24 bits, so a tie shows which
    // entry wins.
    std::vector<sf::VideoMode> modes{
        {1920, 1080, 32}, {1280, 1024, 32}, {1280, 720, 32}, {1280, 720, 24}, {800, 600, 32}};
    struct Case {
        unsigned width, height;
        sf::VideoMode expected;
    };
    // A mode replaces the choice so far only if it is at least as near in both width and height.
    // For 1280 x 1080 the first mode is off by 640 and 0; 1280 x 1024 is off by 0 and 56, better
    // in width but worse in height, so the first mode stays.
    const Case cases[] = {
        {1280, 720, {1280, 720, 24}}, // equal to two modes: the later one
        {1300, 730, {1280, 720, 24}},
        {2560, 1440, {1920, 1080, 32}}, // nothing nearer than the first mode
        {640, 480, {800, 600, 32}},
        // Nearer in width but not in height never replaces the choice.
        {1280, 1080, {1920, 1080, 32}},
    };
    for (const auto& c : cases) {
        auto chosen = WindowLayout::closestVideoMode(modes, c.width, c.height);
        // The fields are written out by hand because sf::VideoMode has no stream operator, and
        // GoogleTest would otherwise show only its bytes.
        EXPECT_EQ(chosen, c.expected) << c.width << "x" << c.height << " gave " << chosen.width << "x"
                                      << chosen.height << "x" << chosen.bitsPerPixel;
    }
    // With no modes to choose from, the requested size itself comes back, with the default 32 bits
    // per pixel.
    EXPECT_EQ(WindowLayout::closestVideoMode({}, 640, 480), sf::VideoMode(640, 480));
}

// The viewport is given in fractions of the target, as SFML expects. The smaller of the two scale
// factors is used, so the picture keeps its proportions. For 1280 x 720 on 1920 x 1200 the factors
// are 1.5 and 1.67; 1.5 makes the picture 1080 high and leaves 120 pixels, 60 at each edge: 60 /
// 1200 = 0.05 and 1080 / 1200 = 0.9.
TEST(WindowLayoutTest, LetterboxScalesTheViewUniformlyAndCentresIt) {
    struct Case {
        WindowLayout::Size view, screen;
        sf::FloatRect viewport;
    };
    const Case cases[] = {
        {{1280, 720}, {1280, 720}, {0.f, 0.f, 1.f, 1.f}},
        {{1280, 720}, {1920, 1080}, {0.f, 0.f, 1.f, 1.f}},
        {{1280, 720}, {1920, 1200}, {0.f, 0.05f, 1.f, 0.9f}},           // 60-pixel bars above and below
        {{1280, 720}, {1280, 1024}, {0.f, 0.1484375f, 1.f, 0.703125f}}, // 152-pixel bars
        {{800, 600}, {1600, 900}, {0.125f, 0.f, 0.75f, 1.f}},           // bars at the sides
    };
    for (const auto& c : cases) {
        sf::View view = WindowLayout::letterboxedView(c.view, c.screen);
        // The view stays in the game's own coordinates whatever the screen; only the viewport
        // carries the scaling.
        EXPECT_EQ(view.getSize(), sf::Vector2f(c.view.width, c.view.height));
        EXPECT_EQ(view.getCenter(), sf::Vector2f(c.view.width / 2.f, c.view.height / 2.f));
        expectViewport(view.getViewport(), c.viewport);
    }
}

// ---- the window at start ----------------------------------------------------------------------------

struct StartCase {
    const char* name;
    int width, height;     // Settings Width × Height: the game's view
    Attributes game;       // GameSettings as the file holds them before the start
    // Position and size of the drawing area, without the frame. The position goes negative when a
    // centred window is larger than the screen.
    platform::Rect client; // on the 1280 × 1024 test screen
    sf::FloatRect viewport;
    // Kept as text because these are compared with the attributes of the file; the mode is also
    // compared with the number in CoreVars, turned into text.
    const char* storedMode;
    const char* storedWidth;
    const char* storedHeight;
};

// Makes GoogleTest print the case name for a parameter instead of its bytes.
std::ostream& operator<<(std::ostream& out, const StartCase& c) {
    return out << c.name;
}

class WindowModeStartTest : public StartupFixture, public ::testing::WithParamInterface<StartCase> {};

// Writes the settings, opens the window from them, then checks the same start from three sides:
// the window itself, the view inside it and what was written back to the file.
TEST_P(WindowModeStartTest, OpensTheWindowTheSettingsAskForAndKeepsItsSize) {
    // The expected positions come from centring on this one screen size, so on another screen they
    // would fail without anything being wrong.
    if (!onTestScreen()) {
        GTEST_SKIP() << "the expected windows are those of a 1280x1024 screen";
    }
    const StartCase& c = GetParam();
    makeGame(gameOf(c.width, c.height), c.game);
    ASSERT_NE(CreateRenderWindow_Simple(nullptr, nullptr), 0u);
    // The lines below dereference the window, so the test has to stop here if there is none.
    ASSERT_TRUE(Core::pRenderWindow);

    EXPECT_EQ(clientRect(), c.client);
    const sf::View& view = Core::pRenderWindow->getView();
    EXPECT_EQ(view.getSize(), sf::Vector2f(static_cast<float>(c.width), static_cast<float>(c.height)));
    expectViewport(view.getViewport(), c.viewport);
    EXPECT_EQ(Core::pRenderWindow->getSize(),
              sf::Vector2u(static_cast<unsigned>(c.client.width), static_cast<unsigned>(c.client.height)));

    EXPECT_EQ(storedGameSetting("qv_sysWindowMode"), c.storedMode);
    EXPECT_EQ(storedGameSetting("qv_win_width"), c.storedWidth);
    EXPECT_EQ(storedGameSetting("qv_win_height"), c.storedHeight);
    // The mode in memory must agree with the one in the file, also when the file had none and the
    // default was taken.
    EXPECT_EQ(std::to_string(Core::CoreVars()->windowMode), c.storedMode);
}

// Windows are centred: 800 x 600 on 1280 x 1024 starts at (1280 - 800) / 2 = 240 and (1024 - 600)
// / 2 = 212. A size that is zero, missing or too large gives way to the game's size, which is then
// stored; a missing mode becomes 0. Modes 0 and 2 open one pixel larger than the screen both ways,
// modes 3 and 4 exactly at its size. Modes 0 and 3 stretch the picture, 2 and 4 letterbox it. In
// FullWindow the picture is 480 * 1281 / 640 = 960.75 high, and 960.75 / 1025 = 0.9373171.
const StartCase kStartCases[] = {
    {"WindowOfTheGameSize",
     1280,
     720,
     {{"qv_sysWindowMode", "1"}, {"qv_win_width", "0"}, {"qv_win_height", "0"}},
     {0, 152, 1280, 720},
     {0.f, 0.f, 1.f, 1.f},
     "1",
     "1280",
     "720"},
    {"WindowScaledUp",
     1280,
     720,
     {{"qv_sysWindowMode", "1"}, {"qv_win_width", "1920"}, {"qv_win_height", "1080"}},
     {-320, -28, 1920, 1080},
     {0.f, 0.f, 1.f, 1.f},
     "1",
     "1920",
     "1080"},
    {"WindowWithBars",
     1280,
     720,
     {{"qv_sysWindowMode", "1"}, {"qv_win_width", "1920"}, {"qv_win_height", "1200"}},
     {-320, -88, 1920, 1200},
     {0.f, 0.05f, 1.f, 0.9f},
     "1",
     "1920",
     "1200"},
    // A stored size past what X or a texture allows would hang the start, and every start after it.
    {"StoredWindowPastTheLargestIsIgnored",
     800,
     600,
     {{"qv_sysWindowMode", "1"}, {"qv_win_width", "99999999"}, {"qv_win_height", "40000"}},
     {240, 212, 800, 600},
     {0.f, 0.f, 1.f, 1.f},
     "1",
     "800",
     "600"},
    {"WindowSizeMissing",
     800,
     600,
     {{"qv_sysWindowMode", "1"}},
     {240, 212, 800, 600},
     {0.f, 0.f, 1.f, 1.f},
     "1",
     "800",
     "600"},
    {"FullScreenWhenTheModeIsMissing",
     1280,
     720,
     {},
     {0, 0, 1281, 1025},
     {0.f, 0.f, 1.f, 1.f},
     "0",
     "1280",
     "720"},
    {"FullScreenStretched",
     640,
     480,
     {{"qv_sysWindowMode", "0"}},
     {0, 0, 1281, 1025},
     {0.f, 0.f, 1.f, 1.f},
     "0",
     "640",
     "480"},
    // Letterboxed into the enlarged screen: scale 1281 / 640.
    {"FullWindow",
     640,
     480,
     {{"qv_sysWindowMode", "2"}},
     {0, 0, 1281, 1025},
     {0.f, 0.0313415f, 1.f, 0.9373171f},
     "2",
     "640",
     "480"},
    {"FullScreenChangeRes",
     1280,
     720,
     {{"qv_sysWindowMode", "3"}},
     {0, 0, 1280, 1024},
     {0.f, 0.f, 1.f, 1.f},
     "3",
     "1280",
     "720"},
    {"FullWindowChangeRes",
     1280,
     720,
     {{"qv_sysWindowMode", "4"}},
     {0, 0, 1280, 1024},
     {0.f, 0.1484375f, 1.f, 0.703125f},
     "4",
     "1280",
     "720"},
};

INSTANTIATE_TEST_SUITE_P(Modes, WindowModeStartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

class WindowModeTest : public StartupFixture {};

// An unknown mode is not replaced by a default, unlike a missing one: the start fails with a
// handle of 0.
TEST_F(WindowModeTest, ModeOutsideTheFiveOpensNoWindowAndLeavesTheFileAlone) {
    makeGame(gameOf(1280, 720), {{"qv_sysWindowMode", "7"}, {"qv_win_width", "0"}, {"qv_win_height", "0"}});
    // Read after makeGame has set up the settings. The whole text is compared, so even a change to
    // an unrelated attribute would show.
    std::string before = settingsText();
    EXPECT_EQ(CreateRenderWindow_Simple(nullptr, nullptr), 0u);
    EXPECT_FALSE(Core::pRenderWindow);
    EXPECT_EQ(settingsText(), before);
}

// ---- the `screen` command ---------------------------------------------------------------------------

struct ScreenStep {
    TokenList tokens;
    platform::Rect client;
    sf::FloatRect viewport;
    // The stored size is that of the last windowed mode, not of the current window: it stays 800 x
    // 600 while the modes that fill the screen are active, and `screen 1` without a size goes back
    // to it.
    const char* storedMode;
    const char* storedWidth;
    const char* storedHeight;
};

// The order of the steps is part of the test, since a command without a size depends on the size
// stored earlier. In 800 x 600 the 1280 x 720 view is scaled by 0.625 to a height of 450, leaving
// bars of 75 pixels: 75 / 600 = 0.125. Mode 4 gives a window of 1281 x 1025 here, although the
// same mode at start gives 1280 x 1024.
TEST_F(WindowModeTest, ScreenCommandChangesTheLiveWindowAndStoresEachChange) {
    if (!onTestScreen()) {
        GTEST_SKIP() << "the expected windows are those of a 1280x1024 screen";
    }
    makeGame(gameOf(1280, 720), {{"qv_sysWindowMode", "1"}, {"qv_win_width", "0"}, {"qv_win_height", "0"}});
    ASSERT_NE(CreateRenderWindow_Simple(nullptr, nullptr), 0u);

    // The command passes no size: the game's view stays 1280 × 720 throughout.
    const ScreenStep steps[] = {
        {{L"screen", L"1", L"800", L"600"},
         {240, 212, 800, 600},
         {0.f, 0.125f, 1.f, 0.75f},
         "1",
         "800",
         "600"},
        {{L"screen", L"0"}, {0, 0, 1281, 1025}, {0.f, 0.f, 1.f, 1.f}, "0", "800", "600"},
        {{L"screen", L"1"}, {240, 212, 800, 600}, {0.f, 0.125f, 1.f, 0.75f}, "1", "800", "600"},
        // Letterboxed into the desktop's 1280 × 1024, not into the window one pixel larger.
        {{L"screen", L"2"}, {0, 0, 1281, 1025}, {0.f, 0.1484375f, 1.f, 0.703125f}, "2", "800", "600"},
        {{L"screen", L"3"}, {0, 0, 1280, 1024}, {0.f, 0.f, 1.f, 1.f}, "3", "800", "600"},
        {{L"screen", L"4"}, {0, 0, 1281, 1025}, {0.f, 0.1484375f, 1.f, 0.703125f}, "4", "800", "600"},
        {{L"screen", L"1", L"1280", L"720"}, {0, 152, 1280, 720}, {0.f, 0.f, 1.f, 1.f}, "1", "1280", "720"},
        // A size past the largest window falls back to the game's size, and that is what is kept.
        {{L"screen", L"1", L"40000", L"40000"},
         {0, 152, 1280, 720},
         {0.f, 0.f, 1.f, 1.f},
         "1",
         "1280",
         "720"},
    };
    for (const auto& step : steps) {
        // Adds the command to any failure message below; the loop would otherwise not show which
        // step failed.
        SCOPED_TRACE(NHelper::ws2s(NHelper::joinTokens(step.tokens)));
        Core::SetWindowMode(step.tokens, 0, 0);
        UpdateRenderWindow();
        // Checked again in each step, before the lines below dereference the window.
        ASSERT_TRUE(Core::pRenderWindow);
        EXPECT_EQ(clientRect(), step.client);
        EXPECT_EQ(Core::pRenderWindow->getSize(), sf::Vector2u(static_cast<unsigned>(step.client.width),
                                                               static_cast<unsigned>(step.client.height)));
        EXPECT_EQ(Core::pRenderWindow->getView().getSize(), sf::Vector2f(1280.f, 720.f));
        expectViewport(Core::pRenderWindow->getView().getViewport(), step.viewport);
        EXPECT_EQ(storedGameSetting("qv_sysWindowMode"), step.storedMode);
        EXPECT_EQ(storedGameSetting("qv_win_width"), step.storedWidth);
        EXPECT_EQ(storedGameSetting("qv_win_height"), step.storedHeight);
        EXPECT_EQ(std::to_string(Core::CoreVars()->windowMode), step.storedMode);
    }
}

// Covers a word, a number above the five modes, one below them, and a command with no mode at all.
// None of them may touch the window, the mode in memory or the file.
TEST_F(WindowModeTest, ScreenCommandWithABadModeChangesNothing) {
    makeGame(gameOf(1280, 720), {{"qv_sysWindowMode", "1"}, {"qv_win_width", "0"}, {"qv_win_height", "0"}});
    ASSERT_NE(CreateRenderWindow_Simple(nullptr, nullptr), 0u);
    // Taken after the window is open, because opening it already rewrites the file: the stored 0 x
    // 0 becomes 1280 x 720. An earlier copy would differ without any command.
    std::string before = settingsText();
    platform::Rect window = clientRect();
    const TokenList commands[] = {{L"screen", L"abc"}, {L"screen", L"7"}, {L"screen", L"-1"}, {L"screen"}};
    for (const auto& tokens : commands) {
        SCOPED_TRACE(NHelper::ws2s(NHelper::joinTokens(tokens)));
        Core::SetWindowMode(tokens, 0, 0);
        EXPECT_EQ(clientRect(), window);
        // Still the mode from the start; a bad value must not reach memory even if the window
        // stays as it was.
        EXPECT_EQ(Core::CoreVars()->windowMode, 1);
        EXPECT_EQ(settingsText(), before);
    }
}

} // namespace
