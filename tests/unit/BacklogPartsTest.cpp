// The backlog's scrollbar and voice-replay buttons on a drawn scene: where they stand for the window the
// backlog shows, what a drag and a click do, and that they exist for the player only while it is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Sound/NVoice.h"
#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Trackbar/NTrackbar.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "Resources/Font.h"
#include "Resources/HeaderConstants.h"
#include "support/ToneFile.h"
#include "unit/PictureSceneFixture.h"
#include "unit/TextScriptFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

const sf::Color kBall = sf::Color::Cyan;
const sf::Color kVoiceButton = sf::Color::Yellow;
const sf::Color kVoiceButtonTouched = sf::Color::Magenta;

// Five entries A to E, each after an empty line: A is line 0, B 2, C 4, D 6, E 8. B, C and E have a voice,
// D has none. The box at (100, 20) is 144 high at a pitch of 36: four lines at once, so two buttons. The
// 10-pixel ball slides from y 20 to 90; a 20 x 10 button stands at x 70, its top at 46 + 36 x its row.
const wchar_t* const kScene = LR"(textbox msg 10 200 0 300 40 ipag.ttf 24
useTextbox msg
textAutoWait 0
textbox log 100 20 0 200 144 ipag.ttf 24
backlogConfig log ball.png 300 20 70 vb.png vbover.png
"A
~
voice v b.wav
"B
~
voice v c.wav
"C
~
"D
~
voice v e.wav
"E
~
)";

constexpr int kBallColumn = 305;
// Inside a button at x 70 to 89 only while its left edge stays there.
constexpr int kButtonColumn = 85;

class BacklogPartsTest : public PictureSceneTest {
protected:
    void SetUp() override {
        PictureSceneTest::SetUp();
        if (!installIpaGothic(path(""))) {
            GTEST_SKIP() << "IPA Gothic is not installed";
        }
        // Away from the corner where the window tests click, so that no click of theirs lands here.
        Core::pRenderWindow->setPosition(sf::Vector2i(900, 700));
        Core::CoreVars()->isApplication = false;
        Core::fontPool = std::make_unique<ResourcePool<Font>>();
        Core::Entities()->pBacklog = std::make_shared<NBacklog>();
        picture("ball.png", 10, 10, kBall);
        picture("vb.png", 20, 10, kVoiceButton);
        picture("vbover.png", 20, 10, kVoiceButtonTouched);
        for (const char* voice : {"Voices/b.wav", "Voices/c.wav", "Voices/e.wav"}) {
            ASSERT_TRUE(writeTone(path(voice), 0.3));
        }
        run(kScene);
    }
    // Without a device SFML reports from the sounds' destructors, which must run while its stream exists.
    void TearDown() override {
        CObjMgr::GetInstance()->RemoveEntities();
        Core::fontPool.reset();
        PictureSceneTest::TearDown();
    }
    Localisation localisation() const override {
        Localisation words;
        words.options["noCamera"] = "nocam";
        words.options["none"] = "none";
        words.types["backlog"] = "backlog";
        return words;
    }

    static NBacklog& backlog() { return *Core::Entities()->pBacklog; }
    static std::shared_ptr<NTrackbar> ball() {
        return std::dynamic_pointer_cast<NTrackbar>(CmdHandlers::getEntityWithName(BACKLOG_SCROLLBAR_BALL));
    }
    // One frame as the loop runs it: the entities' update, the line functions, then the drawing.
    sf::Image frame() {
        CObjMgr::GetInstance()->UpdateEntities();
        Core::RunLineFunctions();
        return drawnFrame();
    }
    static sf::Vector2f scenePoint(int x, int y) {
        return Core::pRenderWindow->mapPixelToCoords(sf::Vector2i(x, y));
    }
    static std::wstring replayed() {
        auto voice = std::dynamic_pointer_cast<NVoice>(CmdHandlers::getEntityWithName(BACKLOG_REPLAY_VOICE));
        return voice ? voice->getFilename() : L"";
    }

    // A step is a script line or one of: "@up", "@down", "@close" (down, closing at the bottom),
    // "@drag Y" (the pointer dragging the ball at the window's row Y), "@hover X Y", "@click X Y".
    void runStep(const std::wstring& step) {
        frame();
        int x = 0;
        int y = 0;
        if (step == L"@up" || step == L"@down" || step == L"@close") {
            backlog().scroll(step == L"@up" ? L"up" : L"down", step == L"@close");
        } else if (std::swscanf(step.c_str(), L"@drag %d", &y) == 1) {
            ball()->dragBallTo(scenePoint(kBallColumn, y));
        } else if (std::swscanf(step.c_str(), L"@hover %d %d", &x, &y) == 2) {
            InputMgr::GetInstance()->UpdateUIEntitiesAt(InputMgr::UI_MOVE, scenePoint(x, y));
        } else if (std::swscanf(step.c_str(), L"@click %d %d", &x, &y) == 2) {
            InputMgr::GetInstance()->UpdateUIEntitiesAt(InputMgr::UI_LEFT_PRESS, scenePoint(x, y));
        } else {
            run(step + L"\n~\n");
        }
    }
};

// The rows of a column at which a run of the colours begins.
std::vector<int> topsIn(const sf::Image& frame, int column, const std::vector<sf::Color>& colours) {
    std::vector<int> tops;
    bool inside = false;
    for (unsigned y = 0; y < frame.getSize().y; ++y) {
        const sf::Color pixel = frame.getPixel(static_cast<unsigned>(column), y);
        const bool match = std::find(colours.begin(), colours.end(), pixel) != colours.end();
        if (match && !inside) {
            tops.push_back(static_cast<int>(y));
        }
        inside = match;
    }
    return tops;
}

struct PartsCase {
    const char* name;
    std::vector<std::wstring> steps;
    bool shown;
    std::wstring window;           // the lines the backlog shows
    std::vector<int> ballTop;      // where the ball is drawn; empty: it is not
    std::vector<int> buttonTops;   // the voice buttons drawn beside their lines, top to bottom
    std::wstring replayed;         // the voice the steps' clicks played again
};

const std::vector<PartsCase> kPartsCases = {
    {"NothingWhileTheBacklogIsClosed", {}, false, L"", {}, {}, L""},
    {"OpenedOnTheLastWindowTheBallIsAtTheBottomAndOnlyTheVoicedLineHasAButton",
     {L"@up"}, true, L"\nD\n\nE", {90}, {154}, L""},
    {"TheWheelMovesTheBallAndReLaysTheButtons",
     {L"@up", L"@up", L"@up"}, true, L"\nC\n\nD", {62}, {82}, L""},
    {"TwoVoicedLinesInTheWindowHaveTwoButtons",
     {L"@up", L"@up", L"@up", L"@up"}, true, L"B\n\nC\n", {48}, {46, 118}, L""},
    {"AtTheTopTheBallIsAtTheTop",
     {L"@up", L"@up", L"@up", L"@up", L"@up", L"@up", L"@up"}, true, L"A\n\nB\n", {20}, {118}, L""},
    {"ScrollingDownReLaysThemAgain",
     {L"@up", L"@up", L"@up", L"@up", L"@down"}, true, L"\nC\n\nD", {62}, {82}, L""},
    {"ClosedAgainTheyAreGone", {L"@up", L"@close"}, false, L"\nD\n\nE", {}, {}, L""},
    {"ADragStraightToTheTopScrollsToTheTop", {L"@up", L"@drag 25"}, true, L"A\n\nB\n", {20}, {118}, L""},
    {"ADragHalfwayScrollsHalfway", {L"@up", L"@drag 60"}, true, L"B\n\nC\n", {48}, {46, 118}, L""},
    {"ADragPastTheBottomScrollsBackToTheBottom",
     {L"@up", L"@up", L"@up", L"@up", L"@up", L"@up", L"@drag 230"}, true, L"\nD\n\nE", {90}, {154}, L""},
    {"ANewEntryMovesTheBallUp", {L"@up", L"\"F"}, true, L"\nD\n\nE", {70}, {154}, L""},
    {"AClickOnTheFirstButtonReplaysItsLine",
     {L"@up", L"@up", L"@up", L"@up", L"@click 75 50"}, true, L"B\n\nC\n", {48}, {46, 118}, L"b.wav"},
    {"AClickOnTheSecondButtonReplaysItsLine",
     {L"@up", L"@up", L"@up", L"@up", L"@click 75 122"}, true, L"B\n\nC\n", {48}, {46, 118}, L"c.wav"},
    {"ALineWithoutAVoiceHasNoButtonToClick",
     {L"@up", L"@click 75 86"}, true, L"\nD\n\nE", {90}, {154}, L""},
    {"ClosedNothingIsClicked", {L"@up", L"@close", L"@click 75 158"}, false, L"\nD\n\nE", {}, {}, L""},
    {"AHoverDoesNotMoveTheButton", {L"@up", L"@hover 75 158"}, true, L"\nD\n\nE", {90}, {154}, L""},
};

void PrintTo(const PartsCase& c, std::ostream* out) {
    *out << c.name;
}

class BacklogPartsCaseTest : public BacklogPartsTest, public ::testing::WithParamInterface<PartsCase> {};

TEST_P(BacklogPartsCaseTest, StandForTheShownWindow) {
    const PartsCase& c = GetParam();
    for (const auto& step : c.steps) {
        runStep(step);
    }
    const sf::Image drawn = frame();
    EXPECT_EQ(sysVars().backlogShown.getCurrent(), c.shown);
    EXPECT_EQ(backlog().getViewState().getText(), c.window);
    EXPECT_EQ(topsIn(drawn, kBallColumn, {kBall}), c.ballTop);
    EXPECT_EQ(topsIn(drawn, kButtonColumn, {kVoiceButton, kVoiceButtonTouched}), c.buttonTops);
    EXPECT_EQ(replayed(), c.replayed);
    // A replay is no voice of a new entry.
    EXPECT_EQ(backlog().getVoices(), (std::map<int, std::wstring>{{2, L"b.wav"}, {4, L"c.wav"}, {8, L"e.wav"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, BacklogPartsCaseTest, ::testing::ValuesIn(kPartsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BacklogPartsTest, TheBallIsGrabbedOnlyWhileTheBacklogIsShown) {
    frame();
    const sf::Vector2f onTheBall = scenePoint(kBallColumn, 25);
    InputMgr::GetInstance()->UpdateUIEntitiesAt(InputMgr::UI_LEFT_PRESS, onTheBall);
    EXPECT_FALSE(sysVars().trackbarDragging);
    runStep(L"@up");
    for (int i = 0; i < 6; ++i) {
        runStep(L"@up");
    }
    frame();
    InputMgr::GetInstance()->UpdateUIEntitiesAt(InputMgr::UI_LEFT_PRESS, onTheBall);
    EXPECT_TRUE(sysVars().trackbarDragging);
    EXPECT_EQ(sysVars().draggedTrackbar, ball());
}

TEST_F(BacklogPartsTest, TheScrollbarAndTheButtonsAreTheBacklogsOwn) {
    auto scrollbar = ball();
    ASSERT_NE(scrollbar, nullptr);
    EXPECT_EQ(backlog().getScrollbar(), scrollbar);
    EXPECT_EQ(scrollbar->getTrackVarName(), BACKLOG_SCROLLBAR_BALL);
    EXPECT_FALSE(scrollbar->isHorizontal());
    EXPECT_EQ(scrollbar->getBallRange(), (std::pair<int, int>{20, 90}));
    EXPECT_EQ(CmdHandlers::getEntityLayer(*scrollbar), 1);
    for (int i = 0; i < 2; ++i) {
        auto button = std::dynamic_pointer_cast<NButton>(
            CmdHandlers::getEntityWithName(L"_*backlog_btn" + std::to_wstring(i)));
        ASSERT_NE(button, nullptr) << i;
        EXPECT_EQ(button->getType(), NType::SYS_BUTTON);
        EXPECT_EQ(button->getButtonType(), BTN_TYPE_BACKLOG_VOICE_REPLAY);
        EXPECT_EQ(button->getBacklogLineIndex(), i);
        EXPECT_FALSE(button->isInCamera());
        EXPECT_EQ(CmdHandlers::getEntityLayer(*button), 1);
    }
    // Configured again, the same scrollbar takes the new place.
    run(L"backlogConfig _*backlog_log ball.png 280 30 50 vb.png\n");
    EXPECT_EQ(ball(), scrollbar);
    EXPECT_EQ(scrollbar->getBallRange(), (std::pair<int, int>{30, 80}));
}

} // namespace
