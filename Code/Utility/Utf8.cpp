/*
 * Converts between UTF-8 bytes and wide strings one character at a time. decode walks the input
 * with a cursor that decodeOne moves forward, while encode checks each wide character and hands
 * it, or the replacement, to appendEncoded. One wchar_t has to hold a whole code point, since
 * surrogate pairs are neither joined nor produced.
 */
#include "Utility/Utf8.h"

namespace kst::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one character starting at `at`; advances `at` past what it consumed (at least one byte).
char32_t decodeOne(std::string_view bytes, std::size_t& at) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    ++at;
    if (lead < 0x80) {
        return lead;
    }
    // length counts the continuation bytes still expected, without the lead; minimum is the
    // smallest value that needs a sequence this long.
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < length; ++i) {
        if (at >= bytes.size() || !isContinuation(static_cast<unsigned char>(bytes[at]))) {
            return kReplacement; // the bytes read so far are consumed; the next lead starts afresh
        }
        value = (value << 6) | (static_cast<unsigned char>(bytes[at]) & 0x3F);
        ++at;
    }
    bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // Only complete sequences get here, so a rejected one is consumed whole: C0 AF gives 0x2F,
    // below the minimum 0x80, and becomes a single replacement.
    if (value < minimum || value > 0x10FFFF || surrogate) {
        return kReplacement;
    }
    return value;
}

// Does no checking, so the caller must pass a valid scalar value. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void appendEncoded(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

} // namespace

std::wstring decode(std::string_view bytes) {
    std::wstring text;
    // Each decoded character uses up at least one byte, so the byte count is an upper bound.
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        text += static_cast<wchar_t>(decodeOne(bytes, at));
    }
    return text;
}

std::string encode(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        auto value = static_cast<char32_t>(c);
        bool valid = value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        appendEncoded(out, valid ? value : kReplacement);
    }
    return out;
}

} // namespace kst::utf8
