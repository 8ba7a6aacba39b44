// The read loop's rewrites of script lines and the dispatch they end in.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Script/MacroTable.h"
#include "ScriptTestSupport.h"

using namespace kst;

namespace {

struct RewriteCase {
    const char* name;
    std::vector<std::pair<std::wstring, std::wstring>> macros; // in definition order
    // One entry is one line, without its line feed, which the test adds. The number of entries is
    // also the expected last line number, so an entry must not contain a line feed itself.
    std::vector<const wchar_t*> script;
    std::vector<std::wstring> expected; // see ScriptTest::callSummary
};

// An opening quote starts scenario mode: the lines after it get -" put in front unless they have
// it, until a line with a tilde ends the mode. A comment, an unknown command or a line with too
// many tokens leaves no entry in the expected calls. Macros work on each other's results: "show
// sky" becomes "bg sky.png 1" and then "bg sky.jpg 1", while the opposite order would leave the
// .png in place.
const std::vector<RewriteCase> kRewriteCases = {
    {"RemarkAfterACommand", {}, {L"bg sky.png 1 // the morning"}, {L"bg: bg sky.png 1"}},
    {"AddressKeepsItsSlashes", {}, {L"open http://example.com/a"}, {L"open: open http://example.com/a"}},
    // Only the first "//" is looked at: after a colon it cuts nothing, so the remark stays and the line
    // has too many tokens for `open`.
    {"OnlyTheFirstDoubleSlashCounts",
     {},
     {L"open http://example.com // note", L"bg a.png 1"},
     {L"bg: bg a.png 1"}},
    {"CommentLines",
     {},
     {L"// a remark", L"~// a remark", L"  // indented remark", L"bg a.png 1"},
     {L"bg: bg a.png 1"}},
    {"ScenarioLines",
     {},
     {L"\"Hello", L"world // not a remark", L"-\"again", L"~bg a.png 1", L"bg b.png 1"},
     {L"\": \"Hello", L"-\": -\"world // not a remark", L"-\": -\"again", L"bg: bg a.png 1",
      L"bg: bg b.png 1"}},
    {"TildeAfterBlanks", {}, {L"\"Hi", L"  ~  bg a.png 1"}, {L"\": \"Hi", L"bg: bg a.png 1"}},
    {"TildeAloneEndsScenarioMode", {}, {L"\"Hi", L"~", L"bg a.png 1"}, {L"\": \"Hi", L"bg: bg a.png 1"}},
    {"BlankLineMacro",
     {{L"blankline", L"continueRead"}},
     {L"bg a.png 1", L"", L"bg b.png 1"},
     {L"bg: bg a.png 1", L"continueRead: continueRead", L"bg: bg b.png 1"}},
    {"BlankLineMacroInScenarioModeIsText",
     {{L"blankline", L"continueRead"}},
     {L"\"Hi", L""},
     {L"\": \"Hi", L"-\": -\"continueRead"}},
    {"MacrosApplyInDefinitionOrder",
     {{L"^show (\\w+)$", L"bg $1.png 1"}, {L"\\.png", L".jpg"}},
     {L"show sky"},
     {L"bg: bg sky.jpg 1"}},
    {"InvalidPatternIsSkipped", {{L"(", L"x"}, {L"^show$", L"bg a.png 1"}}, {L"show"}, {L"bg: bg a.png 1"}},
    {"MacroDefinitionsAreNotRewritten",
     {{L"pic", L"bg"}},
     {L"macro pic bg", L".macro x pic", L"pic a.png 1"},
     {L"macro: macro pic bg", L"macro: macro x pic", L"bg: bg a.png 1"}},
    {"Braces", {}, {L"bg {{1 + 1}}.png 1"}, {L"bg: bg 2.png 1"}},
    {"Groups", {}, {L"bg a.png (1 + 2)"}, {L"bg: bg a.png 3"}},
    {"LuaLineKeepsItsParentheses", {}, {L"lua print((1 + 2))"}, {L"lua: lua print((1 + 2))"}},
    {"SynchronousLuaLineIsStillLua", {}, {L".lua f(1)"}, {L"lua: lua f(1)"}},
    {"QuotedRunIsOneToken",
     {},
     {L"SystemMessage \"two  words\""},
     {L"SystemMessage: SystemMessage \"two  words\""}},
    {"ByteOrderMarkAndCarriageReturns",
     {},
     {L"\uFEFFbg a.png 1\r", L"bg b.png 1\r"},
     {L"bg: bg a.png 1", L"bg: bg b.png 1"}},
    {"UnknownCommandIsPassedOver", {}, {L"bgg a.png 1", L"bg a.png 1"}, {L"bg: bg a.png 1"}},
};

void PrintTo(const RewriteCase& c, std::ostream* out) {
    *out << c.name;
}

// ScriptTest is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class ReadLoopRewriteTest : public test::ScriptTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(ReadLoopRewriteTest, ExecutesTheRewrittenLines) {
    const auto& c = GetParam();
    // The braces case depends on this: the editor leaves {{1 + 1}} in the main script as it
    // stands.
    gameMode();
    MacroTable macros;
    for (const auto& [pattern, replacement] : c.macros) {
        macros.set(pattern, replacement);
    }
    // The table has to be in place before the read starts, since the patterns are applied to each
    // line as it is read.
    sysVars().macros.push(macros);
    std::wstring script;
    for (const auto* line : c.script) {
        script += line;
        // The last line gets a line feed too. That adds no empty line, so the count checked at the
        // end still holds.
        script += L'\n';
    }
    auto main = mainParser(script);
    main->ReadScript(-1);
    EXPECT_EQ(callSummary(), c.expected);
    EXPECT_EQ(main->getCurLine(), static_cast<int>(c.script.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadLoopRewriteTest, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ReadLoopTest : public test::ScriptTest {};

TEST_F(ReadLoopTest, DotMakesALineSynchronousAndScreenTransitionsAlwaysAre) {
    // The dot is taken off before the call, so .move and move both arrive as "move" and differ
    // only in the flag. screenIn has no dot here and must be synchronous all the same.
    gameMode();
    mainParser(test::lines({L".move a 10 20", L"move a 10 20", L"screenIn mask 500", L".bg a.png 1"}))
        ->ReadScript(-1);
    ASSERT_EQ(calls.size(), 4u);
    std::vector<std::pair<std::wstring, bool>> seen;
    for (const auto& call : calls) {
        seen.emplace_back(call.tokens[0], call.synchronous);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, bool>>{
                        {L"move", true}, {L"move", false}, {L"screenIn", true}, {L"bg", true}}));
}

TEST_F(ReadLoopTest, LuaLinesAreKnownByTheWordsOfTheLuaCommand) {
    gameMode();
    auto* commands = CCommandMgr::GetInstance();
    // The new word is added to the old one: the script below uses both and expects both to reach
    // the lua command.
    commands->getCommand(L"lua")->UpdateCommandToken(L"ルア");
    // A command word that merely contains the letters of "lua" is no Lua line.
    commands->getCommand(L"bg")->UpdateCommandToken(L"bglua");
    mainParser(test::lines({L"ルア f((1))", L"lua f((1))", L"bglua a.png (1 + 1)"}))->ReadScript(-1);
    // The kept double parentheses show that a line was taken as Lua. In the bglua line the group
    // is worked out, (1 + 1) to 2, as for an ordinary command.
    EXPECT_EQ(callSummary(),
              (std::vector<std::wstring>{L"lua: ルア f((1))", L"lua: lua f((1))", L"bg: bglua a.png 2"}));
}

TEST_F(ReadLoopTest, HandlersGetTheLineTextAndTheParserShowsTheCommand) {
    gameMode();
    auto main = mainParser(test::lines({L"lua  x = 1 // set"}));
    // The handler runs inside ReadScript, so this compares the parser's tokens with the call's
    // while the command is being carried out.
    onCommand(L"lua", [&](const CommandCall& call) {
        EXPECT_EQ(main->getParseTokens(), call.tokens);
        return CommandResult::None();
    });
    main->ReadScript(-1);
    // If the handler had not run, its own check would have passed unnoticed. This also guards the
    // access to the first call.
    ASSERT_EQ(calls.size(), 1u);
    // The text keeps both blanks after "lua" and the one before the remark, as only the part from
    // the double slash on is cut.
    EXPECT_EQ(calls[0].line, L"lua  x = 1 ");
}

TEST_F(ReadLoopTest, UnknownCommandsAreLoggedAndABareScriptFinIsNot) {
    test::LogFile log;
    gameMode();
    mainParser(test::lines({L"bgg a.png 1", L"script_fin extra", L"bg a.png 1 2 3 4"}))->ReadScript(-1);
    auto text = log.contents();
    EXPECT_NE(
        text.find(
            "WARNING. [ParseTokens] UNKNOWN or INVALID COMMAND:'bgg' script-name:main.txt curline:1 \n"),
        std::string::npos);
    // bg is a known word, but with five arguments it fits no form of the command and is reported
    // with the same message as an unknown word.
    EXPECT_NE(text.find("UNKNOWN or INVALID COMMAND:'bg' script-name:main.txt curline:3 \n"),
              std::string::npos);
    EXPECT_EQ(text.find("COMMAND:'script_fin'"), std::string::npos);
}

TEST_F(ReadLoopTest, AHugeLineUnderABacktrackingPatternIsSkippedAndReportedOnce) {
    test::LogFile log;
    gameMode();
    MacroTable macros;
    // Each of the 30000 letters is one turn of the group and no c follows, so the engine must back
    // out of a very long match before it can tell that there is none.
    macros.set(L"(a|b)*c", L"x");
    // The third line matches this pattern only. Its bg call shows that the loop goes on after the
    // huge lines and that the patterns behind the costly one still work.
    macros.set(L"^keep$", L"bg a.png 1");
    sysVars().macros.push(macros);
    std::wstring huge(30000, L'a');
    // The huge line comes twice so that a report made for every line would show up as a second
    // one.
    mainParser(huge + L"\n" + huge + L"\nkeep\n")->ReadScript(-1);
    EXPECT_EQ(callSummary(), std::vector<std::wstring>{L"bg: bg a.png 1"});
    auto text = log.contents();
    // Either the engine copes with the line or it gives up on it; it never takes the process down, and
    // a pattern that gives up is reported once, not on every line.
    EXPECT_LE(test::occurrences(text, "regular expression gave up"), 1u);
}

TEST_F(ReadLoopTest, AFinalLineFeedChangesNothing) {
    gameMode();
    MacroTable macros;
    // This macro makes an empty line visible: if the final line feed opened a third line, the
    // second text would produce an extra continueRead call.
    macros.set(L"blankline", L"continueRead");
    sysVars().macros.push(macros);
    std::vector<std::wstring> summaries;
    std::vector<int> lastLines;
    for (const wchar_t* text : {L"bg a.png 1\nbg b.png 1", L"bg a.png 1\nbg b.png 1\n"}) {
        // The calls are collected across parsers, so without this the second summary would also
        // hold the first text's calls.
        calls.clear();
        auto main = mainParser(text);
        main->ReadScript(-1);
        EXPECT_TRUE(main->isTextAtEnd());
        lastLines.push_back(main->getCurLine());
        summaries.push_back(NHelper::joinTokens(callSummary()));
    }
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_EQ(lastLines, (std::vector<int>{2, 2}));
}

TEST_F(ReadLoopTest, AnEmptyLineAtTheEndIsStillALine) {
    gameMode();
    MacroTable macros;
    macros.set(L"blankline", L"continueRead");
    sysVars().macros.push(macros);
    auto main = mainParser(L"bg a.png 1\n\n");
    main->ReadScript(-1);
    EXPECT_EQ(callSummary(), (std::vector<std::wstring>{L"bg: bg a.png 1", L"continueRead: continueRead"}));
}

TEST_F(ReadLoopTest, EditorKeepsMainScriptBracesButReadsTheRest) {
    editorMode();
    mainParser(test::lines({L"bg {{1+1}}.png 1"}))->ReadScript(-1);
    // In game mode the same braces give "bg 2.png 1". Here they stay, but the line is still split
    // and handed to bg.
    EXPECT_EQ(callSummary(), std::vector<std::wstring>{L"bg: bg {{1+1}}.png 1"});
}

} // namespace
