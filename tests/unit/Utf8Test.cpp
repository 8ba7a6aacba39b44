/*
 * Checks the conversion between UTF-8 bytes and wide strings in both directions, with tables of
 * inputs and exact results. Neither direction fails on bad input: what cannot be converted becomes
 * the replacement character U+FFFD and the rest of the text is kept. The tables count on a wchar_t
 * of 32 bits, which holds any code point in one element.
 */
#include <gtest/gtest.h>

#include <string>

#include "Utility/Utf8.h"

using namespace kst;

namespace {

// Writes each byte as two hex digits and a space, so "\xC3\xA9" becomes "C3 A9 ". Failure messages
// stay readable even when the bytes are not valid text. The loop variable is unsigned because a
// negative char would give a negative index.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
        out += ' ';
    }
    return out;
}

// A sequence that is cut short, overlong or out of range gives one U+FFFD as a whole. A byte that
// cannot start a sequence gives one by itself, so the five-byte form yields five.
TEST(Utf8Test, DecodesValidTextAndReplacesEveryBadSequence) {
    // Text with a NUL inside needs its length given, as a plain literal would end there. Literals
    // are split where a hex escape would otherwise take in the following letter.
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L""},
        {"plain ASCII", L"plain ASCII"},
        {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", L"\u00E9\u65E5\U0001F600"},
        {"\xEF\xBB\xBF", L"\uFEFF"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"\xFF", L"\uFFFD"},
        {"\x80", L"\uFFFD"},       // a continuation byte on its own
        {"a\xE6\x97", L"a\uFFFD"}, // cut off at the end
        {"\xE6\x97"
         "A",
         L"\uFFFD"
         L"A"},                                                      // cut off before the next character
        {"\xC0\x80", L"\uFFFD"},                                     // overlong NUL
        {"\xE0\x80\xAF", L"\uFFFD"},                                 // overlong "/"
        {"\xED\xA0\x80", L"\uFFFD"},                                 // an encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD"},                             // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}, // five-byte forms do not exist
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(utf8::decode(bytes), text) << hex(bytes);
    }
}

// Surrogates and values beyond U+10FFFF are not scalar values; each becomes EF BF BD, and the
// character after it is still encoded.
TEST(Utf8Test, EncodesScalarValuesAndReplacesTheRest) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"a\u00E9\u65E5", "a\xC3\xA9\xE6\x97\xA5"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"}, // a lone surrogate
        {std::wstring(1, static_cast<wchar_t>(0xDFFF)) + L"x", "\xEF\xBF\xBDx"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(-1)), "\xEF\xBF\xBD"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(hex(utf8::encode(text)), hex(bytes));
    }
}

TEST(Utf8Test, TextOutsideTheBasicPlaneIsOneCharacterAndRoundTrips) {
    const std::wstring text = L"\U0001F600\U00020BB7\u3042";
    EXPECT_EQ(utf8::decode(utf8::encode(text)), text);
    // With a 16-bit wchar_t this would be a surrogate pair with a size of 2.
    EXPECT_EQ(utf8::decode("\xF0\xA0\xAE\xB7").size(), 1u);
}

} // namespace
