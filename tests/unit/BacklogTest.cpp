// The backlog through the real parser and handlers: what it records, how a window of it scrolls, and how
// its box is configured.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Window/Event.hpp>

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Text/NBacklog.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "unit/TextScriptFixture.h"

namespace kst::test {
namespace {

// Ten lines of one entry, numbered from 0: a box 144 pixels high at a pitch of 36 shows four of them.
const wchar_t* const kTenLines = L"\"0\\n1\\n2\\n3\\n4\\n5\\n6\\n7\\n8\\n9";
// Four rows because 144 / 36 = 4. The expected windows below, such as 6 to 9 for the last one,
// rest on that quotient.
const wchar_t* const kFourLineBacklog = L"textbox log 0 0 0 4000 144 ipag.ttf 24";

// A step is a script line, or one of the backlog's own operations: "@up", "@down", "@close" (down with
// close at bottom), "@ratio R", "@voice FILE", "@editor".
struct BacklogCase {
    const char* name;
    std::vector<std::wstring> steps;
    std::wstring log;
    std::wstring window; // the text the last scroll shows
    bool shown;
    // Keyed by the zero-based log line where the voiced entry begins. In A, empty, Ann, B the
    // voice sits at 2, the line of the name, not at 3 with the text.
    std::map<int, std::wstring> voices;
};

const std::vector<BacklogCase> kBacklogCases = {
    {"ANamedSecondEntryAfterAVoice",
     {L"\"A", L"@voice v1.ogg", L"var backlogName = \"Ann\"", L"\"B"},
     L"A\n\nAnn\nB",
     L"",
     false,
     {{2, L"v1.ogg"}}},
    {"AContinuationJoinsTheLastEntryWithoutTheName",
     {L"\"A", L"var backlogName = \"Ann\"", L"-\" more"},
     L"A more",
     L"",
     false,
     {}},
    {"TheFirstUpOpensOnTheLastWindow",
     {kTenLines, L"@up"},
     L"0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
     L"6\n7\n8\n9",
     true,
     {}},
    {"UpScrollsALineAtATime",
     {kTenLines, L"@up", L"@up", L"@up", L"@up"},
     L"0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
     L"3\n4\n5\n6",
     true,
     {}},
    {"UpStopsAtTheTop",
     {kTenLines, L"@up", L"@up", L"@up", L"@up", L"@up", L"@up", L"@up", L"@up", L"@up"},
     L"0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
     L"0\n1\n2\n3",
     true,
     {}},
    {"DownReturnsToTheBottomAndOneMoreCloses",
     {kTenLines, L"@up", L"@up", L"@up", L"@up", L"@up", L"@up", L"@up", L"@down", L"@down", L"@down",
      L"@down", L"@down", L"@down"},
     L"0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
     L"6\n7\n8\n9",
     true,
     {}},
    {"DownPastTheBottomCloses",
     {kTenLines, L"@up", L"@up", L"@down", L"@close"},
     L"0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
     L"6\n7\n8\n9",
     false,
     {}},
    {"ANearlyFullRatioShowsTheLastWindow",
     {kTenLines, L"@up", L"@up", L"@up", L"@up", L"@ratio 0.975"},
     L"0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
     L"6\n7\n8\n9",
     true,
     {}},
    {"ARatioChangeBelowTheStepRedrawsNothing",
     {kTenLines, L"@up", L"@ratio 0.16", L"@ratio 0.17"},
     L"0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
     L"0\n1\n2\n3",
     true,
     {}},
    {"ARatioStepRedraws",
     {kTenLines, L"@up", L"@ratio 0.16", L"@ratio 0.5"},
     L"0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
     L"3\n4\n5\n6",
     true,
     {}},
    {"TheEditorRecordsNothing", {L"@editor", L"\"A", L"@voice v1.ogg", L"\"B"}, L"", L"", false, {}},
    {"BacklogAddLinesFalseStopsRecording",
     {L"\"A", L"backlogAddLines false", L"\"B", L"backlogAddLines true", L"\"C"},
     L"A\n\nC",
     L"",
     false,
     {}},
    {"AVoiceOfAScrolledOffLineIsDropped", {L"\"A", L"@voice v1.ogg", L"@up"}, L"A", L"A", true, {}},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of BacklogCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const BacklogCase& c, std::ostream* out) {
    *out << c.name;
}

class BacklogTest : public TextScriptTest {
protected:
    void SetUp() override {
        TextScriptTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it is checked here before
        // a script is run on a setup that was not completed.
        if (IsSkipped()) {
            return;
        }
        // The box has to exist before backlogConfig names it. No button image follows the 100, so
        // these tests run without voice buttons.
        run(lines({kFourLineBacklog, L"backlogConfig log ball.png 0 0 100", kMessageBox, kUseMessageBox,
                   L"textAutoWait 0"}));
    }
    // Extends the base words instead of replacing them, so the scripts keep their other keywords
    // while fadein backlog and fadeout backlog find their target type.
    Localisation localisation() const override {
        Localisation words = TextScriptTest::localisation();
        words.types["backlog"] = "backlog";
        return words;
    }
    static NBacklog& backlog() { return *Core::Entities()->pBacklog; }

    void runStep(const std::wstring& step) {
        if (step == L"@up" || step == L"@down" || step == L"@close") {
            backlog().scroll(step == L"@up" ? L"up" : L"down", step == L"@close");
        } else if (step.rfind(L"@ratio ", 0) == 0) {
            backlog().setScrollRatio(std::stof(step.substr(7)), L"down");
        } else if (step.rfind(L"@voice ", 0) == 0) {
            backlog().pushVoice(step.substr(7));
        } else if (step == L"@editor") {
            editorMode();
        } else {
            run(step + L"\n");
        }
    }
};

// The parameter interface is mixed in here and not in BacklogTest, so that the TEST_F tests below
// can share its SetUp without being given a case.
class BacklogCaseTest : public BacklogTest, public ::testing::WithParamInterface<BacklogCase> {};

TEST_P(BacklogCaseTest, RecordsAndScrolls) {
    const BacklogCase& c = GetParam();
    for (const auto& step : c.steps) {
        runStep(step);
    }
    EXPECT_EQ(backlog().getLog(), c.log);
    EXPECT_EQ(backlog().getViewState().getText(), c.window);
    EXPECT_EQ(sysVars().backlogShown.getCurrent(), c.shown);
    EXPECT_EQ(backlog().getVoices(), c.voices);
}

INSTANTIATE_TEST_SUITE_P(Cases, BacklogCaseTest, ::testing::ValuesIn(kBacklogCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BacklogTest, TheLinesBeforeAVoiceAndTheVoicesOfTheWindowLineUp) {
    for (const auto* step :
         {L"\"A", L"@voice a.ogg", L"\"B", L"@voice b.ogg", L"@voice again.ogg", L"\"C", L"\"D", L"@up"}) {
        runStep(step);
    }
    // A voice belongs to the entry after it: a.ogg to B (line 2), b.ogg to C (line 4), again.ogg to none.
    EXPECT_EQ(backlog().getVoices(), (std::map<int, std::wstring>{{2, L"a.ogg"}, {4, L"b.ogg"}}));
    // A, -, B, -, C, -, D: the window shows lines 3 to 6, with C's voice in its second row.
    EXPECT_EQ(backlog().getViewState().getText(), L"\nC\n\nD");
    EXPECT_EQ(backlog().getVoiceForWindowLine(0), (std::pair<int, std::wstring>{1, L"b.ogg"}));
    EXPECT_EQ(backlog().getVoiceForWindowLine(1), (std::pair<int, std::wstring>{-1, L""}));
    // Two more ups move the first line from 3 to 1, which brings B into the window: its row is 2 -
    // 1 = 1, and that of C becomes 4 - 1 = 3.
    runStep(L"@up");
    runStep(L"@up");
    EXPECT_EQ(backlog().getVoiceForWindowLine(0), (std::pair<int, std::wstring>{1, L"a.ogg"}));
    EXPECT_EQ(backlog().getVoiceForWindowLine(1), (std::pair<int, std::wstring>{3, L"b.ogg"}));
    EXPECT_EQ(backlog().getVoiceForWindowLine(2), (std::pair<int, std::wstring>{-1, L""}));
}

// Two lines in four rows leave nothing to scroll, a range of 0 by which no ratio can be divided.
// The test fixes the answer as 1 while the backlog is open, even after the top is asked for.
TEST_F(BacklogTest, ALogThatFitsOneWindowStaysAtTheBottom) {
    run(L"\"one\\ntwo\n");
    EXPECT_FLOAT_EQ(backlog().getScrollRatio(), 0.f); // closed
    backlog().scroll(L"up", false);
    EXPECT_FLOAT_EQ(backlog().getScrollRatio(), 1.f);
    backlog().scroll(L"up", false);
    EXPECT_FLOAT_EQ(backlog().getScrollRatio(), 1.f);
    backlog().setScrollRatio(0.f, L"up");
    EXPECT_EQ(backlog().getViewState().getText(), L"one\ntwo");
    EXPECT_FLOAT_EQ(backlog().getScrollRatio(), 1.f);
}

TEST_F(BacklogTest, TheRatioFollowsTheScrolledLine) {
    run(std::wstring(kTenLines) + L"\n");
    backlog().scroll(L"up", false);
    EXPECT_FLOAT_EQ(backlog().getScrollRatio(), 1.f);
    backlog().scroll(L"up", false);
    backlog().scroll(L"up", false);
    backlog().scroll(L"up", false);
    EXPECT_FLOAT_EQ(backlog().getScrollRatio(), 3.f / 6.f);
}

TEST_F(BacklogTest, ADragToTheBottomLaysTheWindowOutOnce) {
    run(std::wstring(kTenLines) + L"\n");
    for (int i = 0; i < 7; ++i) {
        backlog().scroll(L"up", false);
    }
    // Created after the scrolls so that their layouts are not counted with that of the drag.
    LogFile log;
    backlog().setScrollRatio(0.98f, L"down");
    const std::string text = log.contents();
    std::size_t layouts = 0;
    for (auto at = text.find("PUSH NEW LINE. name:_*backlog_log"); at != std::string::npos;
         at = text.find("PUSH NEW LINE. name:_*backlog_log", at + 1)) {
        ++layouts;
    }
    EXPECT_EQ(layouts, 1u);
    EXPECT_NE(text.find("backlog final display line:10 (per:0.980000) - rendered"), std::string::npos)
        << text;
    EXPECT_EQ(backlog().getViewState().getText(), L"6\n7\n8\n9");
}

TEST_F(BacklogTest, FadeinOpensTheBacklogOnItsLastWindowAndFadeoutHidesIt) {
    run(std::wstring(kTenLines) + L"\n");
    run(L"fadein backlog 500\n");
    EXPECT_TRUE(sysVars().backlogShown.getCurrent());
    EXPECT_EQ(backlog().getViewState().getText(), L"6\n7\n8\n9");
    run(L"fadeout backlog 500\n");
    EXPECT_FALSE(sysVars().backlogShown.getCurrent());
}

TEST_F(BacklogTest, TheConfiguredBoxIsRenamedAndFoundByItsNewName) {
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"log"), nullptr);
    auto box = CmdHandlers::getEntityWithName(L"_*backlog_log");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getType(), NType::SYS_BACKLOG_TEXTBOX);
    EXPECT_EQ(backlog().getTextbox(), box);
    EXPECT_EQ(SysVars::BacklogTextboxName(), L"_*backlog_log");
    EXPECT_EQ(backlog().getMaxNoLinesToDisplay(), 4);
    // Configured again under its new name, it keeps it.
    run(L"backlogConfig _*backlog_log ball.png 0 0 100\n");
    // Comparing with the earlier pointer shows that it is the same object, neither made anew nor
    // given the prefix twice.
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"_*backlog_log"), box);
}

// talk is the current text area when backlogConfig takes it over. If it stayed current, later text
// lines would be written into the backlog's own box.
TEST_F(BacklogTest, TheCurrentTextAreaGivesWayWhenItBecomesTheBacklog) {
    run(lines({L"textbox talk 0 0 0 400 200 ipag.ttf 24", L"useTextbox talk",
               L"backlogConfig talk ball.png 0 0 100"}));
    EXPECT_EQ(SysVars::CurTextareaName(), L"");
}

// Each box that cannot hold a line, or a missing button image, says so once and makes no voice button.
struct ButtonCase {
    const char* name;
    std::vector<const wchar_t*> script;
    const char* warning; // nullptr: buttons are made
    int buttons;
};

// Rows are the height divided by the pitch of 36: 144 gives 4, 180 gives 5 and 20 gives none. An
// empty line separates entries, so at most every other row begins one, rounded up: (4 + 1) / 2 = 2
// and (5 + 1) / 2 = 3 buttons. A pitch of 0 has no quotient, so it has to be caught before the
// division.
const std::vector<ButtonCase> kButtonCases = {
    {"LinePitchZero",
     {L"textbox b 0 0 0 400 144 ipag.ttf 24", L"textLineSize b 0", L"backlogConfig b ball.png 0 0 100 n.png"},
     "holds no line",
     0},
    {"LowerThanALine",
     {L"textbox b 0 0 0 400 20 ipag.ttf 24", L"backlogConfig b ball.png 0 0 100 n.png"},
     "holds no line",
     0},
    {"NoNormalImage",
     {L"textbox b 0 0 0 400 144 ipag.ttf 24", L"backlogConfig b ball.png 0 0 100"},
     "normal_btn_filepath: NOT SET",
     0},
    {"OneButtonPerTwoLines",
     {L"textbox b 0 0 0 400 144 ipag.ttf 24", L"backlogConfig b ball.png 0 0 100 n.png"},
     nullptr,
     2},
    // Lines 0, 2 and 4 of a five-line window can each begin an entry.
    {"FiveLinesHoldThreeEntries",
     {L"textbox b 0 0 0 400 180 ipag.ttf 24", L"backlogConfig b ball.png 0 0 100 n.png"},
     nullptr,
     3},
};

void PrintTo(const ButtonCase& c, std::ostream* out) {
    *out << c.name;
}

// The voice buttons are made by the button command itself, with the images of the game folder.
class VoiceButtonTest : public TextScriptTest {
protected:
    void SetUp() override {
        TextScriptTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        std::filesystem::create_directories(path("Images"));
        sf::Image image;
        image.create(20, 10, sf::Color::Yellow);
        ASSERT_TRUE(image.saveToFile(path("Images/n.png").string()));
        ASSERT_TRUE(image.saveToFile(path("Images/ball.png").string()));
    }
    void TearDown() override {
        // Runs after a skipped SetUp too, when the pool may be unset; reset() on an empty pointer
        // does nothing.
        Core::texturePool.reset();
        TextScriptTest::TearDown();
    }
    static std::shared_ptr<NButton> voiceButton(int index) {
        return std::dynamic_pointer_cast<NButton>(
            CmdHandlers::getEntityWithName(L"_*backlog_btn" + std::to_wstring(index)));
    }
    // Each of them a system button out of the camera, on the layer above the box, showing the image.
    static void expectVoiceButtons(int count, int layer) {
        for (int i = 0; i < count; ++i) {
            auto button = voiceButton(i);
            ASSERT_NE(button, nullptr) << i;
            EXPECT_EQ(button->getType(), NType::SYS_BUTTON);
            EXPECT_EQ(button->getButtonType(), BTN_TYPE_BACKLOG_VOICE_REPLAY);
            EXPECT_EQ(button->getBacklogLineIndex(), i);
            EXPECT_FALSE(button->isInCamera());
            EXPECT_EQ(CmdHandlers::getEntityLayer(*button), layer);
            ASSERT_NE(button->getDisplayImage(), nullptr);
            EXPECT_EQ(button->getDisplayImage()->getFilename(), L"n.png");
        }
        // The name after the last one must be free, which makes count exact. For a count of 0 the
        // loop is skipped and this is the whole check.
        EXPECT_EQ(voiceButton(count), nullptr);
    }
};

class BacklogButtonTest : public VoiceButtonTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(BacklogButtonTest, VoiceButtonsNeedRowsAndAnImage) {
    LogFile log;
    std::wstring script;
    for (const auto* line : GetParam().script) {
        script += std::wstring(line) + L"\n";
    }
    run(script);
    const std::string text = log.contents();
    // The third number of the textbox line is its layer, 0 in these scripts, so the buttons are
    // expected on 0 + 1.
    expectVoiceButtons(GetParam().buttons, 1);
    if (GetParam().warning) {
        const auto first = text.find(GetParam().warning);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(GetParam().warning, first + 1), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, BacklogButtonTest, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the keyword nothing stands between the layer and the button's type.
class VoiceButtonWithoutNoCameraTest : public VoiceButtonTest {
protected:
    Localisation localisation() const override {
        Localisation words = VoiceButtonTest::localisation();
        words.options.erase("noCamera");
        return words;
    }
};

TEST_F(VoiceButtonWithoutNoCameraTest, ACommandFileWithoutTheNoCameraWordStillMakesVoiceButtons) {
    LogFile log;
    run(lines({L"textbox b 0 0 2 400 144 ipag.ttf 24", L"backlogConfig b ball.png 0 0 100 n.png"}));
    const std::string text = log.contents();
    // The buttons must still be out of the camera, which the helper checks, and on layer 3 for a
    // box on layer 2.
    expectVoiceButtons(2, 3);
    EXPECT_EQ(text.find("is not a button default type"), std::string::npos) << text;
}

sf::Event wheel(float delta) {
    sf::Event event{};
    // sf::Event holds its details in a union, and type tells the reader which member is valid, so
    // it has to match the mouseWheelScroll fields filled below. A positive delta means up.
    event.type = sf::Event::MouseWheelScrolled;
    event.mouseWheelScroll.wheel = sf::Mouse::VerticalWheel;
    event.mouseWheelScroll.delta = delta;
    return event;
}

struct CloseCase {
    ParserState before;
    ParserState after;
};

// Closing at the bottom lets the script read on, except past a text line that waits for its click.
TEST_F(BacklogTest, TheWheelScrollsTheShownBacklogAndClosingLetsTheScriptGoOn) {
    // Bound to the same wheel direction that scrolls: the trigger runs while the backlog is
    // closed, but once it is shown, a turn up has to move the window by a line instead of opening
    // it again.
    run(L"keyTrigger wheel.up fadein backlog\n");
    run(std::wstring(kTenLines) + L"\n");
    LogFile log;
    for (const CloseCase c : {CloseCase{ParserState::WAIT_CMDFIN, ParserState::PARSE_CONT},
                              CloseCase{ParserState::PARSE_FIN, ParserState::PARSE_FIN}}) {
        // Closed, the wheel runs its trigger, which opens the backlog.
        ParserMgr::GetInstance()->CurParser()->setParserStateDirect(ParserState::PARSE_FIN);
        InputMgr::GetInstance()->UpdateMouse(wheel(1.f));
        // This step runs the line functions that the wheel event set off, so the results are read
        // after it.
        Core::RunLineFunctions();
        ASSERT_TRUE(sysVars().backlogShown.getCurrent()) << log.contents();
        EXPECT_EQ(backlog().getViewState().getText(), L"6\n7\n8\n9");
        InputMgr::GetInstance()->UpdateMouse(wheel(1.f));
        Core::RunLineFunctions();
        EXPECT_EQ(backlog().getViewState().getText(), L"5\n6\n7\n8");
        auto parser = ParserMgr::GetInstance()->CurParser();
        parser->setParserStateDirect(c.before);
        InputMgr::GetInstance()->UpdateMouse(wheel(-1.f));
        InputMgr::GetInstance()->UpdateMouse(wheel(-1.f));
        Core::RunLineFunctions();
        EXPECT_FALSE(sysVars().backlogShown.getCurrent());
        EXPECT_EQ(parser->getParserState(), c.after);
    }
}

} // namespace
} // namespace kst::test
