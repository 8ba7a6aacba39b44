#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "80.Obj/Text/RubyMarkup.h"
#include "80.Obj/Text/VerticalOrientation.h"

using namespace kst;

namespace {

struct RubyCase {
    std::wstring markup;
    int prevLength;
    std::wstring text;
    WordRubyPairs pairs;
};

TEST(RubyMarkupTest, GroupsAreRemovedAndIndexedOverTheWholeText) {
    const std::vector<RubyCase> cases = {
        {L"[漢字]<かんじ>です", 0, L"漢字です", {{{0, 1}, {L"漢字", L"かんじ"}}}},
        {L"[a]<b>[c]<d>", 0, L"ac", {{{0, 0}, {L"a", L"b"}}, {{1, 1}, {L"c", L"d"}}}},
        {L"[]<x>", 0, L"[]<x>", {}},
        {L"x[日本]<にほん>", 5, L"x日本", {{{6, 7}, {L"日本", L"にほん"}}}},
        {L"[open]<never closed", 0, L"[open]<never closed", {}},
        {L"[a]<>b>", 0, L"a", {{{0, 0}, {L"a", L">b"}}}},
        {L"no markup", 0, L"no markup", {}},
    };
    for (const RubyCase& c : cases) {
        std::wstring text = c.markup;
        const WordRubyPairs pairs = extractRubyMarkup(text, c.prevLength);
        EXPECT_EQ(text, c.text) << c.markup;
        EXPECT_EQ(pairs, c.pairs) << c.markup;
    }
}

TEST(VerticalOrientationTest, TheRangesOfTheUnicodeTableHold) {
    using VO = VerticalOrientation;
    const std::vector<std::pair<std::pair<unsigned, unsigned>, VO>> rows = {
        {{0x0000, 0x00A6}, VO::R},  {{0x00A7, 0x00A7}, VO::U},   {{0x1100, 0x11FF}, VO::U},
        {{0x2016, 0x2016}, VO::U},  {{0x2329, 0x232A}, VO::Tr},  {{0x2E80, 0x3000}, VO::U},
        {{0x3001, 0x3002}, VO::Tu}, {{0x3008, 0x3011}, VO::Tr},  {{0x3014, 0x301F}, VO::Tr},
        {{0x3041, 0x3041}, VO::Tu}, {{0x30A0, 0x30A0}, VO::Tr},  {{0x30FC, 0x30FC}, VO::Tr},
        {{0x3300, 0x3357}, VO::Tu}, {{0xAC00, 0xD7FF}, VO::U},   {{0xD800, 0xDFFF}, VO::R},
        {{0xE000, 0xFAFF}, VO::U},  {{0xFE50, 0xFE52}, VO::Tu},  {{0xFF01, 0xFF01}, VO::Tu},
        {{0xFF08, 0xFF09}, VO::Tr}, {{0xFF0D, 0xFF0D}, VO::R},   {{0xFF1A, 0xFF1B}, VO::Tr},
        {{0xFF5B, 0xFF60}, VO::Tr}, {{0xFF61, 0xFFDF}, VO::R},   {{0xFFE3, 0xFFE3}, VO::Tr},
        {{0xFFFE, 0xFFFF}, VO::R},  {{0x20000, 0x2A6DF}, VO::U}, {{0x10000, 0x1007F}, VO::R},
    };
    for (const auto& [range, value] : rows) {
        for (unsigned code = range.first; code <= range.second; ++code) {
            ASSERT_EQ(getVerticalOrientation(static_cast<wchar_t>(code)), value) << std::hex << code;
        }
    }
    EXPECT_TRUE(isRotatedInVertical(L'a'));
    EXPECT_TRUE(isRotatedInVertical(L'\x30FC'));
    EXPECT_FALSE(isRotatedInVertical(L'漢'));
    EXPECT_FALSE(isRotatedInVertical(L'\x3001'));
}

TEST(VerticalOrientationTest, PunctuationTurnsIntoItsVerticalForm) {
    const std::vector<std::pair<wchar_t, wchar_t>> forms = {
        {L'\x3001', L'\xFE11'}, {L'\x3002', L'\xFE12'}, {L'!', L'\xFE15'},      {L'(', L'\xFE35'},
        {L'}', L'\xFE38'},      {L'\x2014', L'\xFE31'}, {L'\x300C', L'\xFE41'}, {L'\x3017', L'\xFE18'},
        {L'a', L'a'},           {L'漢', L'漢'},         {L'\xFE11', L'\xFE11'},
    };
    for (const auto& [from, to] : forms) {
        wchar_t character = from;
        toVerticalForm(character);
        EXPECT_EQ(character, to) << std::hex << static_cast<unsigned>(from);
    }
}

} // namespace
