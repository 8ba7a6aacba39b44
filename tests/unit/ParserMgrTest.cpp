// The parser stack: pushing and popping, the per-frame release step, the stack report and lines triggered
// from outside the read loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"

using namespace kst;

namespace {

// Drives the parser stack with scripts held in strings and with recorded command calls. Time
// passes only through frame(), so a test decides exactly when finished parsers are popped and
// waiting ones read on.
class ParserMgrTest : public test::ScriptTest {
protected:
    static ParserMgr& stack() { return *ParserMgr::GetInstance(); }
    // One step does one thing: it pops a finished sub-parser or lets a waiting parser read on, not
    // both.
    static void frame() { stack().AutoContScript_ifNeeded(); }
};

TEST_F(ParserMgrTest, ParsersKnowTheirPlaceAndTheMainOneIsAtTheBottom) {
    mainParser(L"");
    auto sub = subParser(L"sub.txt", L"");
    auto box = std::make_shared<Parser>(L"msgbox.txt", L"", ScriptType::MSGBOX);
    // A parser that is not on a stack has no place, which is reported as -1; once pushed, places
    // count up from 0 at the bottom.
    EXPECT_EQ(box->GetParserIndex(), -1);
    stack().PushNewParser(box);
    EXPECT_EQ(stack().MainParser()->GetParserIndex(), 0);
    EXPECT_EQ(sub->GetParserIndex(), 1);
    EXPECT_EQ(box->GetParserIndex(), 2);
    EXPECT_EQ(stack().CurParser(), box);
    EXPECT_TRUE(sub->IsCoveredBySubParser());
    EXPECT_FALSE(box->IsCoveredBySubParser());

    // A new main parser replaces the whole stack.
    auto main = mainParser(L"");
    EXPECT_EQ(stack().getParserCount(), 1);
    EXPECT_EQ(main->GetParserIndex(), 0);
    // The local pointer keeps the old parser alive after its removal, so code still holding one
    // can learn from this flag that it is off the stack.
    EXPECT_TRUE(box->isRemovedFromStack());
}

TEST_F(ParserMgrTest, PopsAndTheirLimits) {
    mainParser(L"");
    subParser(L"a.txt", L"");
    subParser(L"b.txt", L"");
    stack().PopBackParser();
    EXPECT_EQ(stack().CurParser()->getScriptName(), L"a.txt");
    subParser(L"c.txt", L"");
    // Takes off a.txt and c.txt in one call; repeated with only the main parser left, it changes
    // nothing.
    stack().PopToMainParser();
    EXPECT_EQ(stack().getParserCount(), 1);
    stack().PopToMainParser();
    EXPECT_EQ(stack().getParserCount(), 1);

    // A null parser is not pushed, so CurParser() cannot become null while others lie below.
    stack().PushNewParser(std::shared_ptr<Parser>());
    EXPECT_EQ(stack().getParserCount(), 1);
    stack().PopBackParser(); // the main parser too: a programming error, reported
    EXPECT_EQ(stack().getParserCount(), 0);
    EXPECT_EQ(stack().CurParser(), nullptr);
    EXPECT_EQ(stack().MainParser(), nullptr);
    EXPECT_EQ(stack().MainParserLineNo(), 0);
    stack().PopBackParser();
    frame();
    EXPECT_FALSE(stack().NeedsAutoContinue());
}

TEST_F(ParserMgrTest, StackReportListsTheCurrentParserFirst) {
    gameMode();
    auto main = mainParser(test::lines({L"bg a.png 1", L"script sub.txt"}));
    onCommand(L"script", [&](const CommandCall&) {
        auto sub = subParser(L"sub.txt", test::lines({L"bg b.png 1", L"bg c.png 1", L"wait 500"}));
        // A sub-script starts within the command of the parser below it: it reads its own lines
        // before the handler returns, and by then it covers the main parser.
        sub->setParserState(ParserState::PARSE_CONT);
        sub->ReadScript(-1);
        return CommandResult::None();
    });
    onCommand(L"wait", [](const CommandCall&) {
        ParserMgr::GetInstance()->CurParser()->setParserStateDirect(ParserState::SYNC_EXEC);
        return CommandResult::None();
    });
    main->ReadScript(-1);
    // The report numbers scripts from 1 at the bottom, so Script2 is the parser with index 1.
    EXPECT_EQ(stack().GetStackDump(), L"[Stack]\n"
                                      L"Script2: sub.txt line: 3\ncmd: wait 500\n\n"
                                      L"Script1: main.txt line: 2\ncmd: script sub.txt\n\n");
    // The main parser stopped reading when the sub-script covered it, and waits to read on.
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);

    stack().PopBackParser();
    EXPECT_EQ(stack().GetStackDump(), L"[Stack]\nScript1: main.txt line: 2\ncmd: script sub.txt\n\n");
}

TEST_F(ParserMgrTest, FinishedSubParsersArePoppedOnePerFrameAndTheMainOneNever) {
    gameMode();
    auto main = mainParser(L"bg main.png 1\n");
    main->ReadScript(-1);
    ASSERT_TRUE(main->isTextAtEnd());
    auto middle = subParser(L"middle.txt", L"bg m.png 1\nbg m2.png 1\n");
    middle->setParserState(ParserState::PARSE_SCRIPT_FIN); // finished although its text is not read
    auto top = subParser(L"top.txt", L"bg t.png 1\n");
    top->setParserState(ParserState::PARSE_CONT);
    top->ReadScript(-1);
    EXPECT_EQ(stack().getParserCount(), 3); // its text ended while it read: popped later, not now
    EXPECT_TRUE(stack().NeedsAutoContinue());

    // Takes off top.txt; the next frame takes middle.txt, and the two after that must leave the
    // main parser alone, although its text is at its end as well.
    frame();
    EXPECT_EQ(stack().getParserCount(), 2);
    frame();
    EXPECT_EQ(stack().getParserCount(), 1);
    frame();
    frame();
    EXPECT_EQ(stack().getParserCount(), 1);
    EXPECT_FALSE(stack().NeedsAutoContinue());
}

TEST_F(ParserMgrTest, TheParserBelowReadsOnOnceTheSubScriptIsGone) {
    gameMode();
    auto main = mainParser(test::lines({L"script sub.txt", L"bg after.png 1"}));
    onCommand(L"script", [&](const CommandCall&) {
        auto sub = subParser(L"sub.txt", test::lines({L"bg inside.png 1"}));
        sub->setParserState(ParserState::PARSE_CONT);
        sub->ReadScript(-1);
        return CommandResult::None();
    });
    main->ReadScript(-1);
    // The two calls are the script command and the line inside the sub-script; the main script's
    // second line has not run yet.
    EXPECT_EQ(callSummary().size(), 2u);
    frame(); // pops the finished sub-script
    frame(); // the main parser, left in PARSE_CONT, reads on
    EXPECT_EQ(callSummary().back(), L"bg: bg after.png 1");
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
}

TEST_F(ParserMgrTest, FinishSubParsersEndsAllButTheMainScript) {
    mainParser(L"");
    subParser(L"a.txt", L"x\n");
    subParser(L"b.txt", L"y\n");
    // Only marks the parsers: the current one is still a sub-parser afterwards, and popping is
    // left to the frames that follow.
    stack().FinishSubParsers();
    EXPECT_EQ(stack().MainParser()->getParserState(), ParserState::PARSE_FIN);
    EXPECT_EQ(stack().CurParser()->getParserState(), ParserState::PARSE_SCRIPT_FIN);
}

TEST_F(ParserMgrTest, NeedsAutoContinueFollowsTheCurrentParser) {
    auto main = mainParser(L"x\n");
    EXPECT_FALSE(stack().NeedsAutoContinue());
    main->setParserState(ParserState::PARSE_CONT);
    EXPECT_TRUE(stack().NeedsAutoContinue());
    auto sub = subParser(L"sub.txt", L"x\n");
    // The main parser is still in PARSE_CONT, but a covered parser does not count.
    EXPECT_FALSE(stack().NeedsAutoContinue());
    auto empty = subParser(L"empty.txt", L"");
    // An empty script is at its end from the start, so it needs a frame to be popped.
    EXPECT_TRUE(stack().NeedsAutoContinue());
}

TEST_F(ParserMgrTest, TriggeredLinesRunLaterAsCommandsEvenInScenarioMode) {
    gameMode();
    auto main = mainParser(test::lines({L"\"Some text"}));
    main->ReadScript(-1);
    ASSERT_TRUE(main->isScenarioMode());
    stack().TriggerParseExecLines(L"bg key.png 1");
    // The one call so far is the text line itself.
    EXPECT_EQ(calls.size(), 1u); // queued, not run
    Core::RunLineFunctions();
    EXPECT_EQ(callSummary().back(), L"bg: bg key.png 1");
    // The triggered line was split into tokens like a command, although the parser was in scenario
    // mode and would take a script line as text.
    EXPECT_EQ(main->getParseTokens(), (TokenList{L"bg", L"key.png", L"1"}));
}

TEST_F(ParserMgrTest, TheEditorDropsATriggeredLineWhenItGoesBackBeforeIt) {
    editorMode();
    auto main = mainParser(L"");
    main->JumpToLine(41); // read line 40
    stack().TriggerParseExecLines(L"bg key.png 1");
    main->JumpToLine(31);
    Core::RunLineFunctions();
    EXPECT_TRUE(calls.empty());
}

TEST_F(ParserMgrTest, ClosingTheStackReleasesEveryParser) {
    mainParser(L"");
    // A weak pointer does not keep the parser alive, so its expiry shows that closing the stack
    // released the last owner.
    std::weak_ptr<Parser> sub = subParser(L"sub.txt", L"");
    ParserMgr::CloseInstance();
    EXPECT_FALSE(ParserMgr::HasInstance());
    EXPECT_TRUE(sub.expired());
}

} // namespace
