// Source of the table: the Unicode Character Database file VerticalOrientation.txt (UAX #50). No copy of
// that file is available to the build, so the ranges below were written by hand from it: every range
// whose value is U, Tu or Tr, in ascending order; every code point outside them is R, which is the
// property's default. Supplementary planes: the ideograph planes 2 and 3, the symbol and emoji blocks
// of plane 1 that are upright and the private-use planes 15 and 16 are listed; the rest is R.
#include "80.Obj/Text/VerticalOrientation.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kst {

namespace {

// Both ends are inclusive, so a range for a single character has first equal to last.
struct OrientationRange {
    std::uint32_t first;
    std::uint32_t last;
    VerticalOrientation value;
};

// Short names that keep the table rows readable. R needs none, because no row carries it: it is
// the answer for the gaps between the rows.
constexpr VerticalOrientation U = VerticalOrientation::U;
constexpr VerticalOrientation Tu = VerticalOrientation::Tu;
constexpr VerticalOrientation Tr = VerticalOrientation::Tr;

// The ranges must stay ascending and must not overlap, because getVerticalOrientation() searches
// them by halving and then looks at one candidate only. A row out of order could make the search
// miss other rows without any error. Where the value changes inside a block, the block is split
// exactly there: 0x3041 is Tu, 0x3042 is U and 0x3043 is Tu again, each in a row of its own.
constexpr OrientationRange kRanges[] = {
    {0x00A7, 0x00A7, U},
    {0x00A9, 0x00A9, U},
    {0x00AE, 0x00AE, U},
    {0x00B1, 0x00B1, U},
    {0x00BC, 0x00BE, U},
    {0x00D7, 0x00D7, U},
    {0x00F7, 0x00F7, U},
    {0x02EA, 0x02EB, U},
    {0x1100, 0x11FF, U},
    {0x1401, 0x167F, U},
    {0x18B0, 0x18FF, U},
    {0x2016, 0x2016, U},
    {0x2020, 0x2021, U},
    {0x2030, 0x2031, U},
    {0x203B, 0x203C, U},
    {0x2042, 0x2042, U},
    {0x2047, 0x2049, U},
    {0x2051, 0x2051, U},
    {0x2065, 0x2065, U},
    {0x20DD, 0x20E0, U},
    {0x20E2, 0x20E4, U},
    {0x2100, 0x2101, U},
    {0x2103, 0x2109, U},
    {0x210F, 0x210F, U},
    {0x2113, 0x2114, U},
    {0x2116, 0x2117, U},
    {0x211E, 0x2123, U},
    {0x2125, 0x2125, U},
    {0x2127, 0x2127, U},
    {0x2129, 0x2129, U},
    {0x212E, 0x212E, U},
    {0x2135, 0x213F, U},
    {0x2145, 0x214A, U},
    {0x214C, 0x214D, U},
    {0x214F, 0x2189, U},
    {0x218C, 0x218F, U},
    {0x221E, 0x221E, U},
    {0x2234, 0x2235, U},
    {0x2300, 0x2307, U},
    {0x230C, 0x231F, U},
    {0x2324, 0x2328, U},
    {0x2329, 0x232A, Tr},
    {0x232B, 0x232B, U},
    {0x237D, 0x239A, U},
    {0x23BE, 0x23CD, U},
    {0x23CF, 0x23CF, U},
    {0x23D1, 0x23DB, U},
    {0x23E2, 0x2422, U},
    {0x2424, 0x24FF, U},
    {0x25A0, 0x2619, U},
    {0x2620, 0x2767, U},
    {0x2776, 0x2793, U},
    {0x2B12, 0x2B2F, U},
    {0x2B50, 0x2B59, U},
    {0x2BB8, 0x2BD1, U},
    {0x2BD3, 0x2BEB, U},
    {0x2BF0, 0x2BFF, U},
    {0x2E50, 0x2E51, U},
    {0x2E80, 0x3000, U},
    {0x3001, 0x3002, Tu},
    {0x3003, 0x3007, U},
    {0x3008, 0x3011, Tr},
    {0x3012, 0x3013, U},
    {0x3014, 0x301F, Tr},
    {0x3020, 0x302F, U},
    {0x3030, 0x3030, Tr},
    {0x3031, 0x3040, U},
    {0x3041, 0x3041, Tu},
    {0x3042, 0x3042, U},
    {0x3043, 0x3043, Tu},
    {0x3044, 0x3044, U},
    {0x3045, 0x3045, Tu},
    {0x3046, 0x3046, U},
    {0x3047, 0x3047, Tu},
    {0x3048, 0x3048, U},
    {0x3049, 0x3049, Tu},
    {0x304A, 0x3062, U},
    {0x3063, 0x3063, Tu},
    {0x3064, 0x3082, U},
    {0x3083, 0x3083, Tu},
    {0x3084, 0x3084, U},
    {0x3085, 0x3085, Tu},
    {0x3086, 0x3086, U},
    {0x3087, 0x3087, Tu},
    {0x3088, 0x308D, U},
    {0x308E, 0x308E, Tu},
    {0x308F, 0x3094, U},
    {0x3095, 0x3096, Tu},
    {0x3097, 0x309A, U},
    {0x309B, 0x309C, Tu},
    {0x309D, 0x309F, U},
    {0x30A0, 0x30A0, Tr},
    {0x30A1, 0x30A1, Tu},
    {0x30A2, 0x30A2, U},
    {0x30A3, 0x30A3, Tu},
    {0x30A4, 0x30A4, U},
    {0x30A5, 0x30A5, Tu},
    {0x30A6, 0x30A6, U},
    {0x30A7, 0x30A7, Tu},
    {0x30A8, 0x30A8, U},
    {0x30A9, 0x30A9, Tu},
    {0x30AA, 0x30C2, U},
    {0x30C3, 0x30C3, Tu},
    {0x30C4, 0x30E2, U},
    {0x30E3, 0x30E3, Tu},
    {0x30E4, 0x30E4, U},
    {0x30E5, 0x30E5, Tu},
    {0x30E6, 0x30E6, U},
    {0x30E7, 0x30E7, Tu},
    {0x30E8, 0x30ED, U},
    {0x30EE, 0x30EE, Tu},
    {0x30EF, 0x30F4, U},
    {0x30F5, 0x30F6, Tu},
    {0x30F7, 0x30FB, U},
    {0x30FC, 0x30FC, Tr},
    {0x30FD, 0x31EF, U},
    {0x31F0, 0x31FF, Tu},
    {0x3200, 0x32FF, U},
    {0x3300, 0x3357, Tu},
    {0x3358, 0x337A, U},
    {0x337B, 0x337F, Tu},
    {0x3380, 0xA4CF, U},
    {0xA960, 0xA97F, U},
    {0xAC00, 0xD7FF, U},
    {0xE000, 0xFAFF, U},
    {0xFE10, 0xFE1F, U},
    {0xFE30, 0xFE48, U},
    {0xFE50, 0xFE52, Tu},
    {0xFE53, 0xFE57, U},
    {0xFE59, 0xFE5E, Tr},
    {0xFE5F, 0xFE62, U},
    {0xFE67, 0xFE6B, U},
    {0xFF01, 0xFF01, Tu},
    {0xFF02, 0xFF07, U},
    {0xFF08, 0xFF09, Tr},
    {0xFF0A, 0xFF0B, U},
    {0xFF0C, 0xFF0C, Tu},
    {0xFF0E, 0xFF0E, Tu},
    {0xFF0F, 0xFF19, U},
    {0xFF1A, 0xFF1B, Tr},
    {0xFF1F, 0xFF3A, U},
    {0xFF3B, 0xFF3B, Tr},
    {0xFF3C, 0xFF3C, U},
    {0xFF3D, 0xFF3D, Tr},
    {0xFF3E, 0xFF3E, U},
    {0xFF3F, 0xFF3F, Tr},
    {0xFF40, 0xFF5A, U},
    {0xFF5B, 0xFF60, Tr},
    {0xFFE0, 0xFFE2, U},
    {0xFFE3, 0xFFE3, Tr},
    {0xFFE4, 0xFFE7, U},
    {0xFFF0, 0xFFF8, U},
    {0xFFFC, 0xFFFD, U},
    // Supplementary planes.
    {0x1F000, 0x1F0FF, U},
    {0x1F100, 0x1F1FF, U},
    {0x1F200, 0x1F201, Tu},
    {0x1F202, 0x1F64F, U},
    {0x1F680, 0x1F7FF, U},
    {0x1F900, 0x1FAFF, U},
    {0x20000, 0x3FFFD, U},
    {0xF0000, 0x10FFFD, U},
};

// One replacement: a character as it appears in the text and the presentation form that takes its
// place in a column.
struct VerticalForm {
    wchar_t from;
    wchar_t to;
};

// Each target lies in 0xFE10 to 0xFE1F or 0xFE30 to 0xFE48, which kRanges lists as U, so a
// replaced character stands upright. No target is also a source, so converting a character twice
// gives the same result as converting it once.
constexpr VerticalForm kVerticalForms[] = {
    {L'!', L'\xFE15'},      {L'(', L'\xFE35'},      {L')', L'\xFE36'},      {L',', L'\xFE10'},
    {L':', L'\xFE13'},      {L';', L'\xFE14'},      {L'?', L'\xFE16'},      {L'[', L'\xFE47'},
    {L']', L'\xFE48'},      {L'_', L'\xFE33'},      {L'{', L'\xFE37'},      {L'}', L'\xFE38'},
    {L'\x2013', L'\xFE32'}, {L'\x2014', L'\xFE31'}, {L'\x3001', L'\xFE11'}, {L'\x3002', L'\xFE12'},
    {L'\x3008', L'\xFE3F'}, {L'\x3009', L'\xFE40'}, {L'\x300A', L'\xFE3D'}, {L'\x300B', L'\xFE3E'},
    {L'\x300C', L'\xFE41'}, {L'\x300D', L'\xFE42'}, {L'\x300E', L'\xFE43'}, {L'\x300F', L'\xFE44'},
    {L'\x3010', L'\xFE3B'}, {L'\x3011', L'\xFE3C'}, {L'\x3014', L'\xFE39'}, {L'\x3015', L'\xFE3A'},
    {L'\x3016', L'\xFE17'}, {L'\x3017', L'\xFE18'},
};

} // namespace

// Finds the last range that starts at or before the character and checks whether it reaches that
// far. For 0x3002 the search stops at the row starting with 0x3003, the step back gives 0x3001 to
// 0x3002, and the result is Tu.
VerticalOrientation getVerticalOrientation(wchar_t character) {
    const auto code = static_cast<std::uint32_t>(character);
    // upper_bound yields the first range that starts after the code, or the end of the table. The
    // range that could hold the code is therefore the one just before it.
    const auto* range =
        std::upper_bound(std::begin(kRanges), std::end(kRanges), code,
                         [](std::uint32_t c, const OrientationRange& r) { return c < r.first; });
    // Codes below the first row, such as the letter A (0x41), have no range before them, and
    // stepping back from the beginning would leave the array.
    if (range == std::begin(kRanges)) {
        return VerticalOrientation::R;
    }
    --range;
    // The candidate may end before the code. 0x00A8 gets the row 0x00A7 to 0x00A7, which does not
    // reach it, so it falls into a gap and is R.
    return code <= range->last ? range->value : VerticalOrientation::R;
}

// Tr counts as rotated because the answer is for the character as passed in, without its vertical
// form. The order of calls therefore matters: 0x300C is Tr and rotated, but after toVerticalForm()
// it is 0xFE41, which is U and upright.
bool isRotatedInVertical(wchar_t character) {
    const VerticalOrientation orientation = getVerticalOrientation(character);
    return orientation == VerticalOrientation::R || orientation == VerticalOrientation::Tr;
}

// Replaces the character in place by the first matching row. A character without a row is left as
// it is even when its orientation is Tr: 0x30FC stays 0x30FC, and isRotatedInVertical() still
// reports it as rotated.
void toVerticalForm(wchar_t& character) {
    for (const VerticalForm& form : kVerticalForms) {
        if (form.from == character) {
            character = form.to;
            // Leaving here matters as the character has just changed; going on would compare the
            // new value with the remaining rows.
            return;
        }
    }
}

} // namespace kst
