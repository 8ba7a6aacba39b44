// The reading cycle of one parser: how far a read goes, what stops it, its states and its waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"

using namespace kst;

namespace {

// Each test builds a parser from literal script lines, lets it read, and then compares the
// commands recorded in calls with the line counter and the parser state. A test that reads twice
// clears calls in between when it wants to see the second read alone.
class ParserTest : public test::ScriptTest {
protected:
    // The picture name carries the line number, so the result of images() shows directly which
    // lines ran. Several tests rely on there being exactly seven lines.
    static std::wstring sevenLines() {
        return test::lines({L"bg l1.png 1", L"bg l2.png 1", L"bg l3.png 1", L"bg l4.png 1", L"bg l5.png 1",
                            L"bg l6.png 1", L"bg l7.png 1"});
    }
    // Gives the picture names of the recorded bg commands in the order they ran. Token 0 is the
    // command itself, so the name is token 1. Commands other than bg leave no trace here.
    std::vector<std::wstring> images() const {
        std::vector<std::wstring> names;
        for (const auto& call : calls) {
            if (call.command == L"bg") {
                names.push_back(call.tokens[1]);
            }
        }
        return names;
    }
    // The release step of one frame, as the frame loop runs it.
    static void frame() { ParserMgr::GetInstance()->AutoContScript_ifNeeded(); }
};

TEST_F(ParserTest, AReadUntilALineStopsTheMainParserAfterIt) {
    editorMode();
    auto main = mainParser(sevenLines());
    main->ReadScript(5);
    EXPECT_EQ(images(), (std::vector<std::wstring>{L"l1.png", L"l2.png", L"l3.png", L"l4.png", L"l5.png"}));
    EXPECT_EQ(main->getCurLine(), 5);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);

    main->ReadScript(-1);
    EXPECT_EQ(images().size(), 7u);
    EXPECT_EQ(main->getCurLine(), 7);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
}

TEST_F(ParserTest, ASubParserIgnoresTheUntilLine) {
    editorMode();
    // An empty main parser goes in first, so the sub parser is read with a main parser beneath it.
    mainParser(L"");
    auto sub = subParser(L"sub.txt", sevenLines());
    sub->ReadScript(2);
    EXPECT_EQ(images().size(), 7u);
}

TEST_F(ParserTest, JumpToLinePositionsBeforeTheLine) {
    editorMode();
    auto main = mainParser(sevenLines());
    main->JumpToLine(4);
    EXPECT_EQ(main->getCurLine(), 3);
    main->ReadScript(5);
    EXPECT_EQ(images(), (std::vector<std::wstring>{L"l4.png", L"l5.png"}));
    // Jumping back clears the end of the text that the last read may have met.
    main->ReadScript(-1);
    main->JumpToLine(1);
    calls.clear();
    main->ReadScript(1);
    EXPECT_EQ(images(), std::vector<std::wstring>{L"l1.png"});
}

TEST_F(ParserTest, GotoLineSkipsWholeLines) {
    std::wstringstream text(L"one\ntwo\nthree\n");
    std::wstring line;
    // Targets count from 1, and 0 is taken as 1. The order matters: after "three" has been read
    // the stream must go back for target 0, so the call has to work from any position and not just
    // forwards.
    for (auto [target, expected] : {std::pair{3u, L"three"}, {0u, L"one"}, {1u, L"one"}, {2u, L"two"}}) {
        Parser::GotoLine(text, target);
        std::getline(text, line);
        EXPECT_EQ(line, expected) << "line " << target;
    }
}

// PARSE_STOP makes ReadScript return without running a command or moving the line counter.
// PARSE_SCRIPT_FIN can be entered from there through setParserState, but a later PARSE_CONT is
// refused and the state stays as it was.
TEST_F(ParserTest, AStoppedParserDoesNotReadAndAFinishedOneStaysFinished) {
    gameMode();
    auto main = mainParser(sevenLines());
    main->setParserState(ParserState::PARSE_STOP);
    main->ReadScript(-1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(main->getCurLine(), 0);

    main->setParserState(ParserState::PARSE_SCRIPT_FIN);
    main->setParserState(ParserState::PARSE_CONT);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_SCRIPT_FIN);
}

// A button or message box choice blocks reading in game mode but not in the editor. Waiting for
// text input blocks in the editor too, so the two kinds of wait must not be merged. A finished
// script can be read again in the editor.
TEST_F(ParserTest, WaitsThatOnlyAPlayerEndsAreReadThroughInTheEditor) {
    struct Case {
        bool game;
        ParserState state;
        bool reads;
    };
    for (auto c :
         {Case{false, ParserState::WAIT_BTNSEL, true}, Case{true, ParserState::WAIT_BTNSEL, false},
          Case{false, ParserState::WAIT_MSGBOXSEL, true}, Case{false, ParserState::WAIT_TEXTINPUT, false},
          Case{false, ParserState::PARSE_SCRIPT_FIN, true}}) {
        c.game ? gameMode() : editorMode();
        calls.clear();
        auto main = mainParser(sevenLines());
        // The state is planted with setParserStateDirect, so each case starts from exactly the
        // state in its row, whichever way a script would reach it.
        main->setParserStateDirect(c.state);
        main->ReadScript(1);
        EXPECT_EQ(!calls.empty(), c.reads) << "state " << static_cast<int>(c.state) << " game " << c.game;
    }
}

TEST_F(ParserTest, AHandlerThatEndsReadingStopsTheLoop) {
    gameMode();
    auto main = mainParser(sevenLines());
    onCommand(L"bg", [&](const CommandCall&) {
        main->setParserStateDirect(ParserState::PARSE_FIN); // as a text line does
        return CommandResult::None();
    });
    main->ReadScript(-1);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(main->getCurLine(), 1);
    main->ReadScript(-1);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(main->getCurLine(), 2);
}

TEST_F(ParserTest, AJumpGoesOnBelowTheLineTheHandlerNames) {
    gameMode();
    auto main = mainParser(test::lines(
        {L"jump five", L"bg l2.png 1", L"bg l3.png 1", L"bg l4.png 1", L"bookmark five", L"bg l6.png 1"}));
    onCommand(L"jump", [&](const CommandCall&) {
        main->JumpToLine(6); // the stream stands below the label, as a found bookmark leaves it
        return CommandResult::Line(5);
    });
    main->ReadScript(-1);
    EXPECT_EQ(images(), std::vector<std::wstring>{L"l6.png"});
    EXPECT_EQ(main->getCurLine(), 6);
}

// The wait is measured on the clock that advance() moves. At 999 of 1000 ms a frame changes
// nothing; at 1000 the same frame both ends the wait and runs the next line. The duration is back
// at 0 afterwards, so no old wait is left to be taken for a new one.
TEST_F(ParserTest, ATimedWaitEndsInTheFirstFrameAtItsEndAndReadsOnThen) {
    gameMode();
    auto main = mainParser(test::lines({L"wait 1000", L"bg after.png 1"}));
    onCommand(L"wait", [&](const CommandCall&) {
        main->StartTimedWait(1000);
        return CommandResult::None();
    });
    main->ReadScript(-1);
    EXPECT_EQ(main->getParserState(), ParserState::SYNC_EXEC);
    EXPECT_EQ(main->getWaitLine(), 1);
    advance(999);
    frame();
    EXPECT_EQ(main->getParserState(), ParserState::SYNC_EXEC);
    EXPECT_TRUE(images().empty());
    advance(1);
    frame();
    EXPECT_EQ(images(), std::vector<std::wstring>{L"after.png"});
    EXPECT_EQ(main->getWaitDuration(), 0);
}

// In these cases StartTimedWait must leave the parser in PARSE_FIN with a duration of 0, not in
// SYNC_EXEC. TextReadMethod 2 is the skipping case, where even a 500 ms wait is dropped, and the
// editor drops it when tween display is off.
TEST_F(ParserTest, TimedWaitsThatStartNothing) {
    struct Case {
        const char* why;
        int ms;
        bool game;
        int readMethod;
        bool tweenDisplay;
    };
    for (auto c :
         {Case{"zero", 0, true, 0, true}, Case{"negative", -5, true, 0, true},
          Case{"skipping", 500, true, 2, true}, Case{"editor without tweens", 500, false, 0, false}}) {
        c.game ? gameMode() : editorMode();
        sysVars().TextReadMethod = c.readMethod;
        sysVars().editorSwitches.tweenDisplay = c.tweenDisplay;
        auto main = mainParser(L"");
        main->StartTimedWait(c.ms);
        EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN) << c.why;
        EXPECT_EQ(main->getWaitDuration(), 0) << c.why;
    }
}

// A leading dot makes the parser wait for the command's duration, while screenIn waits without
// one. Skipping and editor mode cancel the wait, dot or not.
TEST_F(ParserTest, ASynchronousCommandWaitsForItsTweenInGameMode) {
    struct Case {
        const wchar_t* line;
        bool game;
        int readMethod;
        ParserState after;
    };
    for (auto c : {Case{L".move a 10 500", true, 0, ParserState::WAIT_CMDFIN},
                   Case{L"move a 10 500", true, 0, ParserState::PARSE_FIN},
                   Case{L".move a 10 500", true, 2, ParserState::PARSE_FIN},
                   Case{L"screenIn mask 500", true, 0, ParserState::WAIT_CMDFIN},
                   Case{L".move a 10 500", false, 0, ParserState::PARSE_FIN}}) {
        c.game ? gameMode() : editorMode();
        sysVars().TextReadMethod = c.readMethod;
        calls.clear();
        auto main = mainParser(test::lines({c.line, L"bg after.png 1"}));
        // Both commands report the same 500 ms, so the different outcomes come from the line, the
        // mode and the read method alone.
        for (const wchar_t* command : {L"move", L"screenIn"}) {
            onCommand(command, [](const CommandCall&) { return CommandResult::Duration(500); });
        }
        main->ReadScript(-1);
        EXPECT_EQ(main->getParserState(), c.after) << NHelper::ws2s(c.line) << " game " << c.game;
        // Comparing two booleans checks both directions: the bg line must be held back while the
        // parser waits and must have run when it does not.
        EXPECT_EQ(images().empty(), c.after == ParserState::WAIT_CMDFIN) << NHelper::ws2s(c.line);
    }
}

// The handler reports a duration but starts no tween, so the first frame finds nothing to wait
// for. That frame merely releases the parser to PARSE_CONT, and the line below runs one frame
// later. A timed wait differs here: it reads on in the frame that ends it.
TEST_F(ParserTest, ASynchronousWaitWithNoTweenBehindItIsReleasedAndReadsOnInTheNextFrame) {
    gameMode();
    auto main = mainParser(test::lines({L".move a 10 500", L"bg after.png 1"}));
    onCommand(L"move", [](const CommandCall&) { return CommandResult::Duration(500); });
    main->ReadScript(-1);
    ASSERT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    frame();
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    EXPECT_TRUE(images().empty());
    frame();
    EXPECT_EQ(images(), std::vector<std::wstring>{L"after.png"});
}

TEST_F(ParserTest, ASynchronousWaitBegunOnALineReadAgainIsDropped) {
    gameMode();
    auto main = mainParser(test::lines({L"bg l1.png 1", L".move a 10 500", L"bg l3.png 1"}));
    onCommand(L"move", [](const CommandCall&) { return CommandResult::Duration(500); });
    main->ReadScript(-1);
    ASSERT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    main->JumpToLine(2);
    calls.clear();
    main->ReadScript(2);
    EXPECT_EQ(calls.size(), 1u); // the move line ran again
}

TEST_F(ParserTest, TheEditorOnlyNotesASynchronousWaitWhileTweensAreShown) {
    editorMode();
    auto main = mainParser(test::lines({L".move a 10 500"}));
    onCommand(L"move", [](const CommandCall&) { return CommandResult::Duration(500); });
    sysVars().editorSwitches.tweenDisplay = false;
    main->ReadScript(-1);
    EXPECT_EQ(main->getWaitDuration(), 0);
    sysVars().editorSwitches.tweenDisplay = true;
    main->JumpToLine(1);
    main->ReadScript(-1);
    EXPECT_EQ(main->getWaitDuration(), 500);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
}

// ReadScript has to keep its own parser alive while a handler removes it from the stack, and must
// then stop without running the next line of either script.
TEST_F(ParserTest, AHandlerThatPopsItsOwnParserEndsThatParsersRead) {
    gameMode();
    auto main = mainParser(test::lines({L"bg main.png 1"}));
    // Held weakly on purpose: the shared pointer returned by subParser ends with this statement,
    // and a strong one kept in the test would make the expiry check below fail.
    std::weak_ptr<Parser> watched =
        subParser(L"sub.txt", test::lines({L"script_fin_return_to_main", L"bg sub.png 1"}));
    onCommand(L"script_fin_return_to_main", [](const CommandCall&) {
        ParserMgr::GetInstance()->PopBackParser();
        return CommandResult::None();
    });
    // Read through a plain pointer, as a line function does: only the stack holds the parser.
    Parser* reading = watched.lock().get();
    reading->ReadScript(-1);
    EXPECT_TRUE(watched.expired()); // gone once its own read let go of it
    EXPECT_TRUE(images().empty());
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1);
}

// The same rule when the manager itself is replaced during the read. The old script must not go on
// to l2.png, and the main parser made by the handler must still be in place afterwards.
TEST_F(ParserTest, AHandlerThatClosesTheWholeStackEndsTheRead) {
    gameMode();
    auto main = mainParser(test::lines({L"load 1", L"bg l2.png 1"}));
    std::weak_ptr<Parser> watched = main;
    // Gives up the test's own reference, without which the closed parser could not expire.
    main.reset();
    onCommand(L"load", [](const CommandCall&) {
        ParserMgr::CloseInstance();
        ParserMgr::GetInstance()->CreateMainParser(L"loaded.txt", L"");
        return CommandResult::None();
    });
    Parser* reading = ParserMgr::GetInstance()->CurParser().get();
    reading->ReadScript(-1);
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(images().empty());
    EXPECT_EQ(ParserMgr::GetInstance()->MainParser()->getScriptName(), L"loaded.txt");
}

TEST_F(ParserTest, KeepTokensRunsALineWithoutLosingTheCurrentCommand) {
    gameMode();
    auto main = mainParser(test::lines({L"wait 1"}));
    onCommand(L"wait", [&](const CommandCall&) {
        std::wstring line = L"bg button.png 1";
        TokenList tokens;
        main->ParseTokensKeepTokens(line, tokens, false);
        // Checked inside the handler, after the nested bg line has run: the tokens of the outer
        // wait command must still be the current ones, since a handler may go on using them.
        EXPECT_EQ(main->getParseTokens(), (TokenList{L"wait", L"1"}));
        return CommandResult::None();
    });
    main->ReadScript(-1);
    EXPECT_EQ(images(), std::vector<std::wstring>{L"button.png"});
}

TEST_F(ParserTest, AnEmptyScriptEndsItsFirstRead) {
    gameMode();
    auto main = mainParser(L"");
    main->ReadScript(-1);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    EXPECT_EQ(main->getCurLine(), 0);
}

TEST_F(ParserTest, NewTextFromTheEditorKeepsTheLineOrStartsOver) {
    editorMode();
    auto main = mainParser(sevenLines());
    main->ReadScript(4);
    main->setScriptText(
        L"main.txt",
        test::lines({L"bg n1.png 1", L"bg n2.png 1", L"bg n3.png 1", L"bg n4.png 1", L"bg n5.png 1"}), false);
    EXPECT_EQ(main->getCurLine(), 3); // positioned to read line 4 again
    calls.clear();
    main->ReadScript(5);
    EXPECT_EQ(images(), (std::vector<std::wstring>{L"n4.png", L"n5.png"}));

    // A macro is set first, so the empty table found after the change of script shows that
    // something was really cleared.
    MacroTable macros;
    macros.set(L"x", L"y");
    sysVars().macros.push(macros);
    main->setScriptText(L"other.txt", sevenLines(), false);
    EXPECT_EQ(main->getScriptName(), L"other.txt");
    EXPECT_EQ(main->getCurLine(), 0);
    EXPECT_TRUE(sysVars().macros.getCurrent().empty());
}

} // namespace
