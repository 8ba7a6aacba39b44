// What authors and players run into when scripts do unusual things: texts that say "ERROR", endless
// jump loops, labels that are not there, scripts that are not files, and handlers that throw.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "97.CmdHandlers/CmdHandlers.h"
#include "ScriptGameFolder.h"

using namespace kst;

namespace {

class ScriptRobustnessTest : public test::ScriptGameTest {
protected:
    // Reads the text as the main script named `name`, in game mode; returns what the boxes printed.
    std::string boxesShownWhileReading(const std::wstring& name, const std::wstring& text) {
        testing::internal::CaptureStderr();
        ParserMgr::GetInstance()->CreateMainParser(name, text)->ReadScript(-1);
        return testing::internal::GetCapturedStderr();
    }
};

// ---- only the engine's own error lines raise the error box -------------------------------------------

struct QuotedErrorCase {
    const char* name;
    std::wstring scriptName;
    std::vector<const wchar_t*> script;
    bool box; // an error of the engine's own, as a check that boxes are seen at all
};

const std::vector<QuotedErrorCase> kQuotedErrorCases = {
    {"DialogueLine", L"main.txt", {L"\"The ERROR was mine.", L"-\"It said ERROR in red."}, false},
    {"ScriptName", L"ERROR_route.txt", {L"bg a.png 1", L"bgg typo.png 1"}, false},
    {"VariableValue", L"main.txt", {L"var said = \"ERROR\"", L"bg {{said}}.png 1"}, false},
    {"VariableName",
     L"main.txt",
     {L"var ERRORS = 3", L"bg {{ERRORS}}.png 1", L"bg {{NO_ERROR}}.png 1"},
     false},
    {"BrokenExpression", L"main.txt", {L"bg {{1 +}}.png 1"}, true},
};

void PrintTo(const QuotedErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class QuotedErrorTest : public ScriptRobustnessTest, public ::testing::WithParamInterface<QuotedErrorCase> {};

TEST_P(QuotedErrorTest, ScriptTextsThatSayErrorRaiseNoBox) {
    const auto& c = GetParam();
    // Text lines are only recorded: the game has no text box here.
    for (const wchar_t* word : {L"\"", L"-\"", L"bg"}) {
        onCommand(word, [](const CommandCall&) { return CommandResult::None(); });
    }
    std::wstring text;
    for (const auto* line : c.script) {
        text += line + std::wstring(L"\n");
    }
    test::LogFile log; // the trace lines that quote the script are only written while the log is on
    const std::string shown = boxesShownWhileReading(c.scriptName, text);
    EXPECT_EQ(shown.find("[Kestrin] ") != std::string::npos, c.box) << shown;
    if (!c.box) {
        // The quoted text still reaches the log.
        EXPECT_NE(log.contents().find("ERROR"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, QuotedErrorTest, ::testing::ValuesIn(kQuotedErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- scripts that are no files ------------------------------------------------------------------------

struct NotAFileCase {
    const char* name;
    std::wstring file;
};

// An empty name comes from a variable that is empty ("script {{next}}" after a failed choice).
const std::vector<NotAFileCase> kNotAFileCases = {
    {"Folder", L"chapters"},
    {"Dot", L"."},
    {"Backslash", L"\\"},
    {"EmptyName", L""},
};

void PrintTo(const NotAFileCase& c, std::ostream* out) {
    *out << c.name;
}

class NotAFileTest : public ScriptRobustnessTest, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileTest, AScriptThatIsNoReadableFileIsAFailedReadAndTheGameGoesOn) {
    const auto& c = GetParam();
    std::filesystem::create_directories(path("Scripts/chapters"));
    onCommand(L"bg", [](const CommandCall&) { return CommandResult::None(); });
    test::LogFile log;
    auto main = mainParser(test::lines({L"bg after.png 1"}));
    CmdHandlers::ExecuteScript({L"script", c.file}, ScriptType::SUB);
    // The sub-script had no text, so it ended at once and the caller reads on.
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1);
    main->ReadScript(-1);
    EXPECT_EQ(callSummary(), std::vector<std::wstring>{L"bg: bg after.png 1"});
    const std::string text = log.contents();
    EXPECT_NE(text.find("ERROR [Parser::ExecuteScript] FAILED! dest-script:" + NHelper::ws2s(c.file) + " \n"),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(Names, NotAFileTest, ::testing::ValuesIn(kNotAFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- handlers that throw ------------------------------------------------------------------------------

TEST_F(ScriptRobustnessTest, AnExceptionFromAHandlerCostsOnlyItsLine) {
    onCommand(L"bg", [](const CommandCall&) { return CommandResult::None(); });
    onCommand(L"open", [](const CommandCall& call) -> CommandResult {
        if (call.tokens[1] == L"std.png") {
            throw std::runtime_error("no such image");
        }
        throw 42;
    });
    onCommand(L"move", [](const CommandCall&) -> CommandResult { throw std::bad_alloc(); });
    test::LogFile log;
    auto main = run(test::lines(
        {L"open std.png", L"bg one.png 1", L"open other.png", L".move a 0 0 500", L"bg two.png 1"}));
    EXPECT_EQ(callSummary(),
              (std::vector<std::wstring>{L"open: open std.png", L"bg: bg one.png 1", L"open: open other.png",
                                         L"move: move a 0 0 500", L"bg: bg two.png 1"}));
    // The synchronous line failed, so it does not wait either.
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    const std::string text = log.contents();
    EXPECT_NE(text.find("ERROR. [ParseTokens] command:'open' failed (no such image). script-name:main.txt "
                        "curline:1 \n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("ERROR. [ParseTokens] command:'open' failed (unknown exception). script-name:main.txt "
                  "curline:3 \n"),
        std::string::npos);
    EXPECT_NE(text.find("command:'move' failed (std::bad_alloc). script-name:main.txt curline:4 \n"),
              std::string::npos);
}

// ---- loops without a wait ------------------------------------------------------------------------------

TEST_F(ScriptRobustnessTest, ALoopWithoutAWaitHandsEachFrameBackAndATriggeredJumpEndsIt) {
    test::LogFile log;
    auto main = mainParser(test::lines({L"var turns = 0", L"bookmark spin", L"var turns += 1", L"jump spin",
                                        L"bookmark out", L"var done = turns"}));
    main->ReadScript(-1); // returns: the loop no longer holds the frame
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    EXPECT_TRUE(main->yieldedToNextFrame());
    EXPECT_FALSE(ParserMgr::GetInstance()->NeedsAutoContinue()) << "the frame would handle no input";
    const int afterFirstFrame = std::stoi(literalOf(L"turns"));
    EXPECT_GT(afterFirstFrame, 1000);

    for (int frame = 0; frame < 3; ++frame) {
        ParserMgr::GetInstance()->AutoContScript_ifNeeded();
    }
    EXPECT_GT(std::stoi(literalOf(L"turns")), afterFirstFrame) << "each frame reads on";
    EXPECT_EQ(literalOf(L"done"), L"(none)");

    // A key trigger's line runs between two frames of the loop.
    Services::TriggerParseExec(L"jump out");
    ParserMgr::GetInstance()->AutoContScript_ifNeeded();
    EXPECT_EQ(literalOf(L"done"), literalOf(L"turns"));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    EXPECT_FALSE(main->yieldedToNextFrame());
    EXPECT_EQ(test::occurrences(log.contents(), "lines read without a stop"), 1u) << "one warning per run";
}

} // namespace
