// Questions through the game's message-box script: `dialog`, `dialogResult`, system questions and the
// window's close button, run by the engine's own handlers on scripts of a small game folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NWindow.h"
#include "unit/MsgBoxScriptFixture.h"

using namespace kst;

namespace {

const char kSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Marrowind><Settings lang="eng" CommandFile="commands.xml" /></Marrowind>
)";

const char kCommandFile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ScriptStrings><Keywords><CmdOptions>
  <option name="msgboxSelect" custom="box"/>
</CmdOptions></Keywords>
<DisplayStrings><string name="Msg_endGame" custom="Quit the game?"/></DisplayStrings></ScriptStrings>
)";

// A box that shows the question (`bg` records it), waits for the answer, then marks that it read on.
const wchar_t kWaitingBox[] = L"bg box.png 1\nwait box\nbg box-done.png 1\n";

class MsgBoxTest : public test::MsgBoxScriptTest {
protected:
    MsgBoxTest() : MsgBoxScriptTest(kSettings, kCommandFile) {}

    static ParserMgr& stack() { return *ParserMgr::GetInstance(); }
    static CMsgBoxMgr& boxes() { return *CMsgBoxMgr::GetInstance(); }
    // A main script that asks, then goes on after the question.
    void askFromMain(const std::wstring& dialogLine) {
        mainParser(dialogLine + L"\nbg main-after.png 1\n")->ReadScript(-1);
        frame(); // the question is asked from the line-function step, outside the read
    }
    std::vector<std::wstring> markers() const { return callSummary(); }
};

TEST_F(MsgBoxTest, WithoutAScriptSystemQuestionsAreYesAndDialogsAreDropped) {
    game.openLog();
    int yes = 0;
    boxes().ExecuteMessageBox(L"Overwrite?", [&] { ++yes; });
    EXPECT_EQ(yes, 1);
    askFromMain(L"dialog \"Go?\" bg action.png 1");
    EXPECT_EQ(markers(), std::vector<std::wstring>{L"bg: bg main-after.png 1"});
    EXPECT_FALSE(boxes().isBusy());
    auto text = game.closeLog();
    EXPECT_EQ(test::occurrences(text, "[CmdHandlers::ExecuteMessageBox] MSGBOX DOES NOT EXIST. CONTINUE. \n"),
              2u);
}

struct AnswerCase {
    const wchar_t* answer;
    bool actionRuns;
};

class MsgBoxAnswerTest : public MsgBoxTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MsgBoxAnswerTest, TheAnswerRunsOrDropsTheActionAndTheBoxReadsOn) {
    boxScript(kWaitingBox);
    game.openLog();
    askFromMain(L"dialog \"Go on?\" bg action.png 1");
    EXPECT_EQ(question(), L"\"Go on?\"");
    ASSERT_EQ(stack().getParserCount(), 2);
    EXPECT_EQ(stack().CurParser()->getScriptType(), ScriptType::MSGBOX);
    EXPECT_EQ(stack().CurParser()->getParserState(), ParserState::WAIT_MSGBOXSEL);
    EXPECT_TRUE(boxes().isBusy());

    answer(GetParam().answer);
    EXPECT_FALSE(boxes().isBusy());
    frame(); // the box reads on and ends
    frame(); // the main script reads on
    std::vector<std::wstring> expected{L"bg: bg main-after.png 1", L"bg: bg box.png 1"};
    if (GetParam().actionRuns) {
        expected.push_back(L"bg: bg action.png 1");
    }
    expected.push_back(L"bg: bg box-done.png 1");
    EXPECT_EQ(markers(), expected);
    EXPECT_EQ(stack().getParserCount(), 1);
    EXPECT_NE(game.closeLog().find("WAIT_MSGBOXSEL COMPLETE: RELEASING WAIT_MSGBOXSEL \n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Answers, MsgBoxAnswerTest,
                         ::testing::Values(AnswerCase{L"yes", true}, AnswerCase{L"no", false},
                                           AnswerCase{L"Yes", false}));

TEST_F(MsgBoxTest, AStrayYesRunsNothing) {
    boxScript(kWaitingBox);
    mainParser(L"bg main.png 1\n");
    int yes = 0;
    answer(L"yes"); // nothing was ever asked
    boxes().ExecuteMessageBox(L"Delete?", [&] { ++yes; });
    answer(L"yes");
    answer(L"yes"); // the question is closed: its action is not run again
    EXPECT_EQ(yes, 1);
}

TEST_F(MsgBoxTest, AQuestionWhileOneIsOpenIsDropped) {
    boxScript(kWaitingBox);
    game.openLog();
    mainParser(L"bg main.png 1\n");
    std::vector<int> ran;
    boxes().ExecuteMessageBox(L"First?", [&] { ran.push_back(1); });
    boxes().ExecuteMessageBox(L"Second?", [&] { ran.push_back(2); });
    EXPECT_EQ(question(), L"\"First?\"");
    EXPECT_EQ(stack().getParserCount(), 2);
    answer(L"yes");
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_NE(game.closeLog().find("a question is open: dropped: Second?"), std::string::npos);
}

TEST_F(MsgBoxTest, ABoxThatEndsUnansweredClosesItsQuestion) {
    mainParser(L"bg main.png 1\n");
    std::vector<int> ran;
    // A box that never waits ends inside the asking.
    boxScript(L"bg box.png 1\n");
    boxes().ExecuteMessageBox(L"First?", [&] { ran.push_back(1); });
    EXPECT_FALSE(boxes().isBusy());
    // A waiting box whose parser is taken off the stack.
    boxScript(kWaitingBox);
    boxes().ExecuteMessageBox(L"Second?", [&] { ran.push_back(2); });
    ASSERT_TRUE(boxes().isBusy());
    stack().PopBackParser();
    EXPECT_FALSE(boxes().isBusy());
    answer(L"yes");
    EXPECT_TRUE(ran.empty());
    // The next question is asked again.
    boxes().ExecuteMessageBox(L"Third?", [&] { ran.push_back(3); });
    answer(L"yes");
    EXPECT_EQ(ran, std::vector<int>{3});
}

TEST_F(MsgBoxTest, ADialogFromInsideTheBoxIsRefused) {
    // This box ends at once (its wait is its last line), so that a question left behind would ask again.
    // This box ends at once (its wait is its last line): a question it left behind would ask again.
    boxScript(L"dialog \"Inner?\" bg inner.png 1\nwait box\n");
    game.openLog();
    mainParser(L"bg main.png 1\n");
    boxes().ExecuteMessageBox(L"Outer?", [] {});
    frame();
    EXPECT_EQ(question(), L"\"Outer?\"");
    EXPECT_EQ(markers(), std::vector<std::wstring>{});
    EXPECT_NE(
        game.closeLog().find("[CmdHandlers::ExecuteMessageBox] MSGBOX SCRIPT ALREADY RUNNING. return. \n"),
        std::string::npos);
}

TEST_F(MsgBoxTest, TheCloseButtonAsksThroughTheScript) {
    boxScript(kWaitingBox);
    mainParser(L"bg main.png 1\n");
    auto* window = NWindow::GetInstance();
    window->PushWindowRequest(NWindow::REQUEST_CLOSE);
    window->ProcessWindowRequests();
    EXPECT_EQ(question(), L"\"Quit the game?\"");
    answer(L"no");
    EXPECT_FALSE(Core::CoreVars()->gameOver);
    frame();
    window->PushWindowRequest(NWindow::REQUEST_CLOSE);
    window->ProcessWindowRequests();
    answer(L"yes");
    EXPECT_TRUE(Core::CoreVars()->gameOver);
}

TEST_F(MsgBoxTest, TheCloseButtonEndsAGameWithoutAScriptAtOnce) {
    mainParser(L"bg main.png 1\n");
    NWindow::GetInstance()->PushWindowRequest(NWindow::REQUEST_CLOSE);
    NWindow::GetInstance()->ProcessWindowRequests();
    EXPECT_TRUE(Core::CoreVars()->gameOver);
}

} // namespace
