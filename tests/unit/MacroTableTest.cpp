// Macros: patterns compiled once, applied in definition order, ECMAScript replacement rules.
#include <gtest/gtest.h>

#include <string>

#include "Script/MacroTable.h"
#include "ScriptTestSupport.h"

using namespace kst;

namespace {

// One replacement to try: the line is run through a table holding this single macro.
struct ReplacementCase {
    const wchar_t* pattern;
    const wchar_t* replacement;
    const wchar_t* line;
    const wchar_t* expected;
};

TEST(MacroTableTest, ReplacementsFollowTheECMAScriptRules) {
    // Every match in a line is replaced, so both pairs are swapped in the first row. In the last
    // row group 2 takes no part in the match of a and gives nothing, hence an empty pair of
    // brackets before [b].
    const ReplacementCase cases[] = {
        {L"(\\w+)=(\\w+)", L"$2=$1", L"a=b c=d", L"b=a d=c"},
        {L"b", L"[$&]", L"abc", L"a[b]c"},
        {L"b", L"$$", L"abc", L"a$c"},
        {L"b", L"<$`|$'>", L"abc", L"a<a|c>c"},
        // Backslashes are literal: text lines use "\n", "\c" and "\w" as marks of their own.
        {L"x", L"\\n\\\\", L"axb", L"a\\n\\\\b"},
        {L"(a)", L"$9$", L"a", L"$9$"}, // no such group
        {L"(a)", L"$12", L"a", L"a2"},  // one group: "$1" and a digit
        {L"^", L"bg ", L"a.png 1", L"bg a.png 1"},
        {L"(a)|(b)", L"[$2]", L"ab", L"[][b]"},
    };
    for (const auto& c : cases) {
        // A new table for each row, or the macros of earlier rows would be applied as well.
        MacroTable table;
        table.set(c.pattern, c.replacement);
        std::wstring line = c.line;
        table.apply(line);
        EXPECT_EQ(line, c.expected) << NHelper::ws2s(c.pattern) << " -> " << NHelper::ws2s(c.replacement);
    }
}

TEST(MacroTableTest, ARedefinitionKeepsItsPlaceInTheOrder) {
    MacroTable table;
    table.set(L"a", L"b");
    table.set(L"b", L"c");
    table.set(L"a", L"x");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.entries()[0].pattern, L"a");
    // The entries prove the order; the line below would come out as x c in either order. What it
    // does prove is that the old replacement is gone, since a to b and then b to c would give c c.
    EXPECT_EQ(table.entries()[0].replacement, L"x");
    std::wstring line = L"a b";
    table.apply(line);
    EXPECT_EQ(line, L"x c");
}

TEST(MacroTableTest, BlankLineStandsForAnEmptyLineAndIsAPatternElsewhere) {
    MacroTable table;
    table.set(L"blankline", L"continueRead");
    // A lone carriage return, as left by Windows line ends, counts as empty; a space does not.
    for (auto [line, expected] : {std::pair{L"", L"continueRead"},
                                  {L"\r", L"continueRead"},
                                  {L"a blankline b", L"a continueRead b"},
                                  {L" ", L" "}}) {
        std::wstring text = line;
        table.apply(text);
        EXPECT_EQ(text, expected);
    }
}

TEST(MacroTableTest, ABadPatternIsReportedWhenItIsDefinedAndKeptForSaving) {
    test::LogFile log;
    MacroTable table;
    // An unclosed group, which no regular expression may contain.
    table.set(L"(", L"x");
    table.set(L"(", L"y"); // redefined: still one entry, reported again as a new definition
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.entries()[0].replacement, L"y");
    std::wstring line = L"(a)";
    table.apply(line);
    EXPECT_EQ(line, L"(a)");
    // One report for each definition, so applying the table added none.
    EXPECT_EQ(test::occurrences(log.contents(), "invalid regular expression"), 2u);
}

} // namespace
