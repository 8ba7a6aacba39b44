// Labels and jumps through the real parser: loops, other script files, sub-scripts with parameters, the
// refusals and their log lines, and the label index staying true to the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "97.CmdHandlers/CmdHandlers.h"
#include "ScriptGameFolder.h"

using namespace kst;

namespace {

// Scripts go through run(), mainParser() or subParser(). Assertions then read the recorded calls,
// the script variables, the log or the parser's own state, so a test shows where reading went
// without looking into the jump code.
class JumpTest : public test::ScriptGameTest {
protected:
    // Records the text lines and `bg` lines that reading reaches, as the summary shows them.
    void recordVisibleLines() {
        // A summary entry is the command word, a colon and the line as read. A line carried on as
        // text in scenario mode therefore shows up under the word -" with that prefix, which is
        // how a test tells it from a command that was run.
        for (const wchar_t* word : {L"\"", L"-\"", L"bg"}) {
            onCommand(word, [](const CommandCall&) { return CommandResult::None(); });
        }
    }
};

TEST_F(JumpTest, ALoopWithACounterRunsItsCount) {
    // The jump is taken at n = 1, 2, 3 and 4 and falls through at 5. The second counter shows that
    // the body ran five times, and `done` shows that reading went on below the loop.
    run(test::lines({L"var n = 0", L"var passes = 0", L"bookmark top", L"var n += 1", L"var passes += 1",
                     L"if (n < 5) jump top", L"var done = n"}));
    EXPECT_EQ(literalOf(L"n"), L"5");
    EXPECT_EQ(literalOf(L"passes"), L"5");
    EXPECT_EQ(literalOf(L"done"), L"5");
}

TEST_F(JumpTest, AJumpGoesOnBelowTheLabelAndSkipsWhatLiesBetween) {
    recordVisibleLines();
    auto main = run(test::lines({L"jump later", L"bg skipped.png 1", L"bookmark later", L"bg shown.png 1"}));
    EXPECT_EQ(callSummary(), std::vector<std::wstring>{L"bg: bg shown.png 1"});
    EXPECT_EQ(main->getCurLine(), 4);
}

TEST_F(JumpTest, AMissingLabelIsLoggedAndReadingGoesOnBelowTheJump) {
    test::LogFile log;
    recordVisibleLines();
    run(test::lines({L"bg a.png 1", L"jump nowhere", L"bg b.png 1"}));
    EXPECT_EQ(callSummary(), (std::vector<std::wstring>{L"bg: bg a.png 1", L"bg: bg b.png 1"}));
    auto text = log.contents();
    // A failed search leaves two log lines: one from the search, which puts the script back, and
    // one from the jump command that asked for it. Both texts are checked to the character, with
    // the blank before the line break.
    EXPECT_NE(text.find("[GotoBookmark] ERROR. BOOKMARK:nowhere DOES NOT EXIST. restoring script to previous "
                        "state \n"),
              std::string::npos);
    EXPECT_NE(text.find("[ExecuteJump] searched bookmark: 'nowhere' does not exist. restored script. \n"),
              std::string::npos);
}

// The search for a label reads the whole file; when it finds nothing, the lines below the jump must
// still be read in the mode they had, whatever the text at the end of the file left.
TEST_F(JumpTest, AMissingLabelKeepsTheScenarioModeOfTheJump) {
    recordVisibleLines();
    writeScript("other.txt", test::lines({L"bg other.png 1", L"\"Text at the end of the other file"}));
    struct Case {
        const char* name;
        std::vector<const wchar_t*> script;
        std::vector<std::wstring> expected;
    };
    // In SameFile the last line would switch scenario mode on; if the failed search left it so,
    // the bg line would be recorded as text under -" instead of as bg. AfterText has the mode
    // switched on and then off by "~" before the jump, and the text on its last line must not
    // switch it on early. In OtherFile the file is found but not the label, so that file is read
    // from its first line with the mode still off.
    const std::vector<Case> cases = {
        {"SameFile",
         {L"jump nowhere", L"bg after.png 1", L"\"Text at the end"},
         {L"bg: bg after.png 1", L"\": \"Text at the end"}},
        {"AfterText",
         {L"\"Hello", L"~jump nowhere", L"bg after.png 1", L"\"Again"},
         {L"\": \"Hello", L"bg: bg after.png 1", L"\": \"Again"}},
        {"OtherFile",
         {L"jump other.txt nowhere"},
         {L"bg: bg other.png 1", L"\": \"Text at the end of the other file"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        std::wstring text;
        for (const auto* line : c.script) {
            text += line + std::wstring(L"\n");
        }
        run(text);
        EXPECT_EQ(callSummary(), c.expected) << c.name;
        // The cases share one test body, so the parsers are closed here; otherwise the next case
        // could begin with the scenario mode this one ended in.
        ParserMgr::CloseInstance();
    }
}

TEST_F(JumpTest, TheScenarioModeIsThatOfTheTextAboveTheLabel) {
    recordVisibleLines();
    // Both text lines are jumped over and never read as commands, so the mode has to come from the
    // label's place in the text, not from the lines reading has passed.
    run(test::lines({L"jump plain", L"\"Hello", L"~bookmark plain", L"bg a.png 1", L"jump told", L"\"Again",
                     L"bookmark told", L"bg b.png 1"}));
    // Below the first label scenario mode is off again ("~"); below the second it is on, so the bg line
    // is a line of text.
    EXPECT_EQ(callSummary(), (std::vector<std::wstring>{L"bg: bg a.png 1", L"-\": -\"bg b.png 1"}));
}

TEST_F(JumpTest, AJumpToAnotherFileReadsThatFileFromItsLabel) {
    recordVisibleLines();
    writeScript("other.txt", test::lines({L"bg other1.png 1", L"bookmark start", L"bg other2.png 1"}));
    auto main = run(test::lines({L"jump other.txt start", L"bg never.png 1"}));
    // The jump moves the main parser itself into the other file, so the pointer from run() now
    // reports the new name.
    EXPECT_EQ(main->getScriptName(), L"other.txt");
    EXPECT_EQ(callSummary(), std::vector<std::wstring>{L"bg: bg other2.png 1"});

    // Without a label the file is read from its first line.
    calls.clear();
    run(test::lines({L"jump other.txt"}));
    EXPECT_EQ(callSummary(), (std::vector<std::wstring>{L"bg: bg other1.png 1", L"bg: bg other2.png 1"}));
}

TEST_F(JumpTest, AJumpToAMissingFileLeavesTheScriptWhereItWas) {
    test::LogFile log;
    recordVisibleLines();
    auto main = run(test::lines({L"jump missing.txt", L"bg next.png 1"}));
    EXPECT_EQ(main->getScriptName(), L"main.txt");
    EXPECT_EQ(callSummary(), std::vector<std::wstring>{L"bg: bg next.png 1"});
    // The jump names no label, so the bookmark part of the message stays empty.
    EXPECT_NE(
        log.contents().find("ERROR [Parser::GoToScript] FAILED! dest-script:missing.txt, dest-bookmark: "
                            "(COULD NOT READ TXT FILE) \n"),
        std::string::npos);
}

TEST_F(JumpTest, SubScriptsGetTheirArgumentsAsParameters) {
    test::LogFile log;
    // Each argument goes to the name in the same place: '12' arrives as 12 without its single
    // quotes, "hi" keeps its double quotes, and 7 is passed as it is. Nothing is left for _d.
    writeScript("sub.txt", test::lines({L"bookmark call _a _b _c _d", L"var a = _a", L"var b = _b",
                                        L"var c = _c", L"var d = _d", L"script_fin"}));
    run(test::lines({L"script sub.txt call '12' \"hi\" 7", L"var after = 1"}));
    EXPECT_EQ(literalOf(L"a"), L"12");
    EXPECT_EQ(literalOf(L"b"), L"\"hi\"");
    EXPECT_EQ(literalOf(L"c"), L"7");
    EXPECT_EQ(variable(L"d"), nullptr); // undefined is refused as a value
    EXPECT_EQ(literalOf(L"after"), L"1");
    // Only the main parser is left, so script_fin has ended the sub-script, and `after` shows that
    // the main script read on below its script line.
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1);
    EXPECT_EQ(test::occurrences(log.contents(),
                                "WARNING. [PushScriptVarNames] user did not provide sufficient "
                                "variables. \n"),
              1u);
}

TEST_F(JumpTest, ParameterValuesKeepOrLoseTheirQuotes) {
    auto sub = subParser(L"sub.txt", test::lines({L"bookmark call _one _quoted _plain _missing"}));
    // The names come from the label's line, so the jump to the label has to come before the values
    // are pushed.
    ASSERT_EQ(sub->GotoBookmark(L"call"), 1);
    sub->PushScriptVarNames({L"'", L"'x y'", L"\"z\""});
    // Only a surrounding pair of single quotes is taken off: 'x y' becomes x y, while a lone ' has
    // no partner and stays. Double quotes remain part of the value, and a name without a value
    // gets the word undefined.
    EXPECT_EQ(
        sub->getScriptVars(),
        (Parser::ScriptVars{
            {L"_one", L"'"}, {L"_quoted", L"x y"}, {L"_plain", L"\"z\""}, {L"_missing", L"undefined"}}));
}

TEST_F(JumpTest, ALabelsParameterNamesAreAddedOnce) {
    // The jump is taken for n = 1 to 49, so the label is reached again and again, yet each name
    // must be listed once. The values are empty because no arguments were pushed.
    auto sub = subParser(L"sub.txt", test::lines({L"var n = 0", L"bookmark again _x _y", L"var n += 1",
                                                  L"if (n < 50) jump again"}));
    sub->ReadScript(-1);
    EXPECT_EQ(literalOf(L"n"), L"50");
    EXPECT_EQ(sub->getScriptVars(), (Parser::ScriptVars{{L"_x", L""}, {L"_y", L""}}));
}

TEST_F(JumpTest, FinaljumpToAFileEndsTheSubScriptsAndMovesTheMainScript) {
    writeScript("sub.txt", test::lines({L"finaljump chapter2.txt", L"var inSub = 1"}));
    writeScript("chapter2.txt", test::lines({L"var chapter = 2"}));
    auto main = run(test::lines({L"script sub.txt", L"var inMain = 1"}));
    EXPECT_EQ(main->getScriptName(), L"chapter2.txt");
    // The sub-script is gone before its second line is read, which is why inSub is never set.
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1);
    EXPECT_EQ(variable(L"inSub"), nullptr);
    // The main parser was reading the script line; it reads on in the new file.
    EXPECT_EQ(literalOf(L"chapter"), L"2");
    EXPECT_EQ(variable(L"inMain"), nullptr);
}

TEST_F(JumpTest, TheEditorJumpsInSubScriptsOnly) {
    test::LogFile log;
    editorMode();
    recordVisibleLines();
    run(test::lines({L"jump later", L"bg a.png 1", L"bookmark later"}));
    // In editor mode the main script's jump is refused and reading simply goes on, so the bg line
    // below it is reached.
    EXPECT_EQ(callSummary(), std::vector<std::wstring>{L"bg: bg a.png 1"});
    calls.clear();
    // The same script in a sub parser does jump: the bg line is skipped and nothing is recorded.
    subParser(L"sub.txt", test::lines({L"jump later", L"bg b.png 1", L"bookmark later"}))->ReadScript(-1);
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(
        log.contents().find("[ExecuteJump] (gameplaymode: false) PROHIBIT SCRIPT JUMP IN MAIN SCRIPT \n"),
        std::string::npos);
}

TEST_F(JumpTest, ANewTextGetsItsOwnLabels) {
    recordVisibleLines();
    auto main = run(test::lines({L"jump here", L"bookmark here", L"bg first.png 1"}));
    calls.clear();
    editorMode();
    main->setScriptText(
        L"main.txt", test::lines({L"jump here", L"bg x.png 1", L"bookmark here", L"bg second.png 1"}), true);
    gameMode();
    main->ReadScript(-1);
    EXPECT_EQ(callSummary(), std::vector<std::wstring>{L"bg: bg second.png 1"});
}

TEST_F(JumpTest, CheckScriptIndexComparesWithTheCurrentParser) {
    test::LogFile log;
    // The current index is 0, so the first line passes and the second is an error. "abc" only
    // gives the warning. 99999999999 does not fit an int and is held at 2147483647, which makes
    // the second error.
    run(test::lines({L"checkScriptIndex 0", L"checkScriptIndex 1", L"checkScriptIndex abc",
                     L"checkScriptIndex 99999999999"}));
    auto text = log.contents();
    EXPECT_EQ(test::occurrences(text, "[ExecuteCheckParserIndex] ERROR."), 2u);
    EXPECT_NE(text.find("[ExecuteCheckParserIndex] ERROR. cur parser idx:0 (wanted idx:1)"),
              std::string::npos);
    EXPECT_NE(text.find("cur parser idx:0 (wanted idx:2147483647)"), std::string::npos);
    EXPECT_NE(text.find("WARNING. TOKEN NOT A NUMBER \n"), std::string::npos);
}

TEST_F(JumpTest, JumpsDoNothingWhileASlotIsLoaded) {
    auto main = mainParser(test::lines({L"bookmark top"}));
    // The same call is made twice and only the engine state differs, so the -1 comes from loading
    // and not from a missing label.
    Core::CoreVars()->engineState = EngineState::ENGINE_LOADING;
    EXPECT_EQ(CmdHandlers::ExecuteJumpCmd({L"jump", L"top"}), -1);
    Core::CoreVars()->engineState = EngineState::ENGINE_NORMAL;
    EXPECT_EQ(CmdHandlers::ExecuteJumpCmd({L"jump", L"top"}), 1);
}

class LocalisedLabelTest : public JumpTest {
    test::Localisation localisation() const override {
        test::Localisation words;
        // The pair gives the engine's word first and the word that scripts use second.
        words.commands = {{"bookmark", "label"}};
        return words;
    }
};

TEST_F(LocalisedLabelTest, OnlyTheLocalisedWordMarksALabelForJumps) {
    recordVisibleLines();
    // "jump english" finds nothing, because "bookmark" no longer marks a label, and reading goes
    // on to "jump local". That one finds its label and skips the bg line between.
    run(test::lines({L"jump english", L"bookmark english", L"jump local", L"bg skipped.png 1", L"label local",
                     L"bg shown.png 1"}));
    EXPECT_EQ(callSummary(), std::vector<std::wstring>{L"bg: bg shown.png 1"});
}

} // namespace
