// Text lines run through the real parser into a text box: what the box shows, what the backlog keeps, and
// where the script stops for a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/SampleGame.h"
#include "unit/TextScriptFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

struct AutoWaitCase {
    const char* name;
    // 0 stops only at \w. 1 stops after each text unless it is empty or has \c, and \w wins over
    // \c. 2 runs through text and stops at an empty line or at \w.
    int autoWait;
    // Written with C++ escapes: "\"plain\\w" is the script line "plain\w with its opening quote.
    const wchar_t* line;
    bool stops;
};

// Each case shows "before", sets the auto-wait, reads its line and then "after": a stop leaves "after"
// unread.
const std::vector<AutoWaitCase> kAutoWaitCases = {
    {"ZeroGoesOn", 0, L"\"plain", false},
    {"ZeroStopsAtW", 0, L"\"plain\\w", true},
    {"ZeroGoesOnAtEmpty", 0, L"\"", false},
    {"OneStops", 1, L"\"plain", true},
    {"OneGoesOnAtC", 1, L"\"plain\\c", false},
    {"OneStopsAtWEvenWithC", 1, L"\"plain\\c\\w", true},
    {"OneGoesOnAtEmpty", 1, L"\"", false},
    {"TwoGoesOn", 2, L"\"plain", false},
    {"TwoStopsAtW", 2, L"\"plain\\w", true},
    {"TwoStopsAtEmpty", 2, L"\"", true},
    {"TwoStopsAtEmptyContinuation", 2, L"-\"", true},
};

class AutoWaitTest : public TextScriptTest, public ::testing::WithParamInterface<AutoWaitCase> {};

TEST_P(AutoWaitTest, StopsAsTheTableSays) {
    const auto& c = GetParam();
    // "before" is read under the starting mode, which must not stop, or textAutoWait would never
    // be reached. The pointer from c_str() stays valid because its temporary string lives until
    // the whole run expression ends.
    auto main =
        run(lines({kMessageBox, kUseMessageBox, L"\"before", L"~",
                   (L"textAutoWait " + std::to_wstring(c.autoWait)).c_str(), c.line, L"~", L"\"after"}));
    if (c.stops) {
        EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
        // Only "after" is ruled out, since the text left in the box differs from row to row.
        EXPECT_NE(textOf(L"msg"), L"after");
    } else {
        // The parser state says nothing here: in mode 1 the line "after" is itself a text that
        // stops.
        EXPECT_EQ(textOf(L"msg"), L"after");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AutoWaitTest, ::testing::ValuesIn(kAutoWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

class TextLinesTest : public TextScriptTest {};

TEST_F(TextLinesTest, TheEditorNeverStopsAndShowsEveryLineButRecordsNone) {
    // The backlog is set up although nothing may reach it, so that the empty log means unrecorded
    // lines.
    configureBacklog();
    editorMode();
    // Outside the editor \w and the empty line in mode 2 would each stop the script before
    // "three".
    run(lines({kMessageBox, kUseMessageBox, L"textAutoWait 2", L"\"one\\w", L"-\"two", L"\"", L"\"three"}));
    EXPECT_EQ(textOf(L"msg"), L"three");
    EXPECT_EQ(Core::Entities()->pBacklog->getLog(), L"");
}

TEST_F(TextLinesTest, ScenarioModeContinuesTheTextUntilTheTilde) {
    configureBacklog();
    // A line without a quote continues the open text and keeps its leading space. The three script
    // lines make one backlog entry, recorded as a whole, and the ~ lets "next begin a new one.
    run(lines({kMessageBox, kUseMessageBox, L"\"Hello", L" world", L"-\"!", L"~", L"\"next"}));
    EXPECT_EQ(backlogLines(), (std::vector<std::wstring>{L"Hello world!", L"next"}));
    EXPECT_EQ(textOf(L"msg"), L"next");
}

struct TextCase {
    const char* name;
    std::vector<const wchar_t*> script; // after the box is made current
    std::wstring shown;
};

// Each leading dot gives one line break, so three dots give three. With textAutoNewline the break
// goes between the texts and not after the last. A doubled backslash shows \n as two characters,
// whereas \c and \w leave no trace.
const std::vector<TextCase> kTextCases = {
    {"DotsBecomeLineBreaks", {L"\"...down"}, L"\n\n\ndown"},
    {"ContinuationAppends", {L"\"a", L"-\"b"}, L"ab"},
    {"ContinuationOnAnEmptyBoxReplaces", {L"-\"b"}, L"b"},
    {"NewTextReplaces", {L"\"a", L"~", L"\"b"}, L"b"},
    {"AutoNewline", {L"textAutoNewline true", L"\"a", L"-\"b"}, L"a\nb"},
    {"BackslashNBreaks", {L"\"a\\nb"}, L"a\nb"},
    {"DoubleBackslashNShowsTheMark", {L"\"a\\\\nb"}, L"a\\nb"},
    {"MarksVanish", {L"\"a\\cb\\w"}, L"ab"},
};

class TextShownTest : public TextScriptTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextShownTest, BoxShowsTheCleanedText) {
    // In the editor nothing waits for a click, so a row with \w still reaches its end.
    editorMode();
    std::vector<const wchar_t*> script = {kMessageBox, kUseMessageBox};
    script.insert(script.end(), GetParam().script.begin(), GetParam().script.end());
    std::wstring text;
    for (const auto* line : script) {
        text += std::wstring(line) + L"\n";
    }
    run(text);
    EXPECT_EQ(textOf(L"msg"), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextShownTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextLinesTest, WithoutATextAreaTheLineIsReportedAndTheScriptGoesOn) {
    configureBacklog();
    LogFile log;
    auto main = run(lines(
        {kMessageBox, L"useTextbox nobody", L"textAutoWait 1", L"\"lost", L"~", kUseMessageBox, L"\"found"}));
    EXPECT_NE(log.contents().find("ERROR. (ExecuteLine) entity:'' does not exist or not a textbox"),
              std::string::npos);
    EXPECT_EQ(backlogLines(), std::vector<std::wstring>{L"found"});
    EXPECT_EQ(textOf(L"msg"), L"found");
}

TEST_F(TextLinesTest, TheSampleGameShowsItsDialogueOneClickAtATime) {
    // Binary mode hands the bytes to the conversion as they are, with no translation of line ends.
    std::ifstream file(sampleGameFolder() / "Scripts" / "main.txt", std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that couldn't be opened also leaves the string empty, so it fails here and not in a
    // later check.
    ASSERT_FALSE(script.empty());

    configureBacklog();
    auto main = run(NHelper::s2ws(script));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    EXPECT_EQ(textOf(L"msg"),
              L"Welcome to the Kestrin sample.\nClick, or press Return or space, to read on.");

    // The tour grows a scene per feature; the text scene and the closing line stay. Each click reads on
    // to the next line, which the backlog keeps.
    const std::wstring closing = L"That is all. Close the window to end.";
    // back() needs an entry, which the first run has recorded. The limit of 100 ends the loop if
    // the closing line never comes.
    for (int click = 0; click < 100 && backlogLines().back() != closing; ++click) {
        // Stands in for the click: the parser has stopped in PARSE_FIN and is set to go on before
        // it reads further.
        main->setParserState(ParserState::PARSE_CONT);
        main->ReadScript(-1);
    }
    const std::vector<std::wstring> lines = backlogLines();
    ASSERT_GE(lines.size(), 4u);
    // Exactly one: reading on after a stop must neither skip a line nor record it twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"日本語のテキストも表示できます。"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::wstring& line) {
                                return line.find(L"ルビも振れます") != std::wstring::npos;
                            }),
              1);
    // Tells whether the loop ended at the closing line or ran out of clicks.
    EXPECT_EQ(lines.back(), closing);
}

} // namespace
