// What authors and players run into when scripts do unusual things: texts that say "ERROR", endless
// jump loops, labels that are not there, scripts that are not files, and handlers that throw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

} // namespace
