/*
 * Tests the engine's update loop: when queued line functions run, how close requests end the game,
 * how reading modes drive the parser, and how updates and drawn frames are paced and counted. Each
 * test starts a state as player or editor, sets the parser and engine states, then steps the loop
 * by hand. The engine state is global, so order matters: the state is created first, then the
 * flags, then the work. The timing tests run against the real clock and compare counts published
 * once a second.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "98.Managers/MsgBoxMgr/MsgBoxMgr.h"
#include "NWindow.h"
#include "support/EngineFixture.h"

using namespace kst;

namespace {

class FrameLoopTest : public test::EngineFixture {
protected:
    // The flags are written after InitNovelState, so the values given here are the ones in force
    // when the test goes on.
    void startGame(bool application, bool gameMode) {
        Core::InitNovelState(application);
        Core::CoreVars()->isApplication = application;
        Core::CoreVars()->gameMode = gameMode;
    }
};

TEST_F(FrameLoopTest, EditorDropsLineFunctionsQueuedAfterTheShownLine) {
    startGame(false, false);
    std::vector<int> ran;
    // The main line has to be set before queueing, because a function belongs to the line shown
    // when it was added.
    mainLineAt(12);
    Core::AddLineFunction([&] { ran.push_back(12); });
    mainLineAt(5);
    Core::AddLineFunction([&] { ran.push_back(5); });
    mainLineAt(10);
    EXPECT_TRUE(Core::RunLineFunctions());
    EXPECT_EQ(ran, std::vector<int>{5});
    EXPECT_FALSE(Core::RunLineFunctions()); // the one of line 12 is gone for good

    mainLineAt(12);
    Core::AddLineFunction([&] { ran.push_back(120); });
    EXPECT_TRUE(Core::RunLineFunctions());
    EXPECT_EQ(ran, (std::vector<int>{5, 120}));
}

TEST_F(FrameLoopTest, GameModeRunsEveryLineFunctionAndThoseQueuedMeanwhile) {
    startGame(true, true);
    std::vector<int> ran;
    mainLineAt(12);
    Core::AddLineFunction([&] {
        ran.push_back(1);
        Core::AddLineFunction([&] { ran.push_back(2); });
    });
    mainLineAt(3);
    EXPECT_TRUE(Core::RunLineFunctions());
    // The second function is added while the first is running, yet the same call has to run it
    // too.
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(FrameLoopTest, LineFunctionsWaitWhileTheParserReadsOn) {
    startGame(true, true);
    int ran = 0;
    Core::AddLineFunction([&] { ++ran; });
    parserState(ParserState::PARSE_CONT);
    Core::UpdateEngine(true, false);
    EXPECT_EQ(ran, 0);
    // A screenshot lets the queue run even though the parser is still reading on.
    Core::CoreVars()->engineState = EngineState::ENGINE_SCREENSHOT;
    Core::UpdateEngine(true, false);
    EXPECT_EQ(ran, 1);
    Core::CoreVars()->engineState = EngineState::ENGINE_NORMAL;
    Core::AddLineFunction([&] { ++ran; });
    // In the normal engine state the queue runs once the parser has finished.
    parserState(ParserState::PARSE_FIN);
    Core::UpdateEngine(true, false);
    EXPECT_EQ(ran, 2);
}

TEST_F(FrameLoopTest, SavingDrawsEveryFrameAndTheCountsArePublished) {
    startGame(true, true);
    Core::CoreVars()->engineState = EngineState::ENGINE_SAVING;
    auto start = std::chrono::steady_clock::now();
    Core::UpdateEngine(true, false); // starts the one-second window
    for (int i = 0; i < 99; ++i) {
        Core::UpdateEngine(true, false);
    }
    // If the hundred updates came close to a full second, the window could end among them and
    // split the count, so a slow machine fails here with a clear message.
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900))
        << "the machine is too slow to tell forced frames from paced ones";
    Core::CoreVars()->engineState = EngineState::ENGINE_NORMAL;
    // Waits until the one-second window is surely over, so that the next update publishes its
    // counts.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(1050));
    Core::UpdateEngine(true, false);
    // One update opens the window and 99 follow it, and while saving each of them also draws, so
    // both counts reach 100.
    EXPECT_EQ(Core::CoreVars()->updateFps, 100);
    EXPECT_EQ(Core::CoreVars()->renderFps, 100);
}

TEST_F(FrameLoopTest, NothingHappensOnceTheGameIsOver) {
    startGame(true, true);
    int ran = 0;
    Core::AddLineFunction([&] { ++ran; });
    // Set after queueing, so there is work waiting that the update must leave alone.
    Core::CoreVars()->gameOver = true;
    Core::UpdateEngine(true, true);
    EXPECT_EQ(ran, 0);
}

TEST_F(FrameLoopTest, ClosingWithoutMessageBoxScriptEndsTheGame) {
    startGame(true, true);
    // The request is only stored here; the next update acts on it.
    NWindow::GetInstance()->PushWindowRequest(NWindow::REQUEST_CLOSE);
    Core::UpdateEngine(true, false);
    EXPECT_TRUE(Core::CoreVars()->gameOver);
}

TEST_F(FrameLoopTest, ClosingInTheEditorDoesNothing) {
    startGame(false, false);
    NWindow::GetInstance()->PushWindowRequest(NWindow::REQUEST_CLOSE);
    Core::UpdateEngine(true, false);
    EXPECT_FALSE(Core::CoreVars()->gameOver);
}

TEST_F(FrameLoopTest, ClosingWithMessageBoxScriptAsksFirst) {
    auto folder = testing::TempDir() + "kestrin_frameloop_msgbox/";
    std::filesystem::create_directories(folder + "Scripts");
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before the engine looks for it.
    std::ofstream(folder + "Scripts/msgbox.txt") << "wait 100000\nwait 1\n";
    NHelper::setBaseDirectory(NHelper::s2ws(folder));
    startGame(true, true);
    Core::SysVars()->msgboxScript = L"msgbox.txt";

    NWindow::GetInstance()->PushWindowRequest(NWindow::REQUEST_CLOSE);
    Core::UpdateEngine(true, false);
    // With a script set, the close request opens the box and the game goes on until there is an
    // answer.
    EXPECT_FALSE(Core::CoreVars()->gameOver);
    EXPECT_TRUE(CMsgBoxMgr::GetInstance()->isBusy());
    // Gives the answer directly instead of through the script; only a yes is tried here.
    CMsgBoxMgr::GetInstance()->SelectionComplete(CMsgBoxMgr::ANSWER_YES);
    EXPECT_TRUE(Core::CoreVars()->gameOver);
}

TEST_F(FrameLoopTest, SkippingContinuesAParserWaitingForATween) {
    startGame(true, true);
    // Method 2 is skipping, which must not wait for a running command to finish.
    Core::SysVars()->TextReadMethod = 2;
    parserState(ParserState::WAIT_CMDFIN);
    NWindow::GetInstance()->ApplyTextreadMethod();
    EXPECT_EQ(ParserMgr::GetInstance()->CurParser()->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(FrameLoopTest, AutomaticReadingContinuesAfterTheWait) {
    startGame(true, true);
    Core::SysVars()->TextReadMethod = 1;
    // The wait time is text that can't be read as a number, which must not keep the parser from
    // going on.
    Core::SysVars()->variables.getCurrent()[L"qv_sysAutoWait"] = VarRecord{3, 3, L"not a number"};
    parserState(ParserState::PARSE_FIN);
    // Without a text box there is nothing to wait for.
    NWindow::GetInstance()->ApplyTextreadMethod();
    EXPECT_EQ(ParserMgr::GetInstance()->CurParser()->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(FrameLoopTest, CloseEngineEmptiesTheStateInOrder) {
    startGame(true, true);
    int ran = 0;
    Core::AddLineFunction([&] { ++ran; });
    Core::CloseEngine();
    EXPECT_EQ(Core::NovelStateCount(), 0);
    EXPECT_EQ(Core::SysVars(), nullptr);
    EXPECT_FALSE(ParserMgr::HasInstance());
    // The function queued before closing must be thrown away, not run during or after the
    // shutdown.
    EXPECT_FALSE(Core::RunLineFunctions());
    EXPECT_EQ(ran, 0);
    // The window stays until DestroyRenderWindow.
    EXPECT_NE(Core::pRenderWindow, nullptr);
}

// The player's loop for a little over one second, then the published counts of that second. `beforeWait`
// runs after every update, just before the wait.
CoreVarsRecord playerLoopForASecond(const std::function<void()>& beforeWait) {
    // The extra 100 ms let a full second end inside the loop, so its counts have been published by
    // the time it stops.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
    while (std::chrono::steady_clock::now() < end) {
        Core::UpdateEngine(true, false);
        // Repeated on every pass because an update can use the urgent work up, as it does with a
        // queued line function.
        beforeWait();
        Core::SleepUntilFrameDue(std::chrono::milliseconds(1));
        // This sleep is taken even when the wait above returns at once, so an urgent loop still
        // can't run more than about 1000 times a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Returned by value, so the counts stay fixed whatever the engine does next.
    return *Core::CoreVars();
}

// Far above what waking once per paced frame gives (about 72), far below what a loaded machine still
// manages with the 1 ms sleeps alone.
constexpr int kFewUpdates = 200;

TEST_F(FrameLoopTest, AnIdleLoopWakesOncePerPacedFrame) {
    startGame(true, true);
    parserState(ParserState::PARSE_FIN);
    const CoreVarsRecord counts = playerLoopForASecond([] {});
    EXPECT_LT(counts.updateFps, kFewUpdates);
    // Every wake comes in time for a frame, so input waits at most one frame to be read.
    EXPECT_GT(counts.renderFps, 40);
}

// One kind of work that must keep the loop from waiting; the name becomes the end of the test's
// name, so it may hold only letters, digits and underscores.
struct UrgentCase {
    const char* name;
    std::function<void()> makeUrgent;
};

const std::vector<UrgentCase> kUrgentWork = {
    {"ReadingOn", [] { ParserMgr::GetInstance()->CurParser()->setParserState(ParserState::PARSE_CONT); }},
    {"LineFunctionQueued", [] { Core::AddLineFunction([] {}); }},
    {"Skipping", [] { Core::SysVars()->TextReadMethod = 2; }},
    {"Saving", [] { Core::CoreVars()->engineState = EngineState::ENGINE_SAVING; }},
};

// Takes the parameter through WithParamInterface because the fixture already derives from a gtest
// Test, and TestWithParam would bring in a second one.
class FrameLoopUrgentTest : public FrameLoopTest, public ::testing::WithParamInterface<UrgentCase> {};

TEST_P(FrameLoopUrgentTest, TheLoopDoesNotWaitForTheNextFrame) {
    startGame(true, true);
    // Starts from the same idle state as the test above, so a higher count can come only from the
    // work that makeUrgent adds.
    parserState(ParserState::PARSE_FIN);
    const CoreVarsRecord counts = playerLoopForASecond(GetParam().makeUrgent);
    EXPECT_GT(counts.updateFps, kFewUpdates);
}

INSTANTIATE_TEST_SUITE_P(Work, FrameLoopUrgentTest, ::testing::ValuesIn(kUrgentWork),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
