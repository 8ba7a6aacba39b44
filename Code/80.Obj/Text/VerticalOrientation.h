#pragma once
// How a character stands in vertical writing: the Vertical_Orientation property of Unicode (UAX #50).

namespace kst {

enum class VerticalOrientation : int {
    U = 1,  // upright
    R = 2,  // rotated 90 degrees clockwise
    Tu = 3, // a vertical form exists, else upright
    Tr = 4, // a vertical form exists, else rotated
};

VerticalOrientation getVerticalOrientation(wchar_t character);
// R and Tr: the letter lies on its side in a column.
bool isRotatedInVertical(wchar_t character);
// Punctuation and brackets become their vertical presentation forms; other characters stay.
void toVerticalForm(wchar_t& character);

} // namespace kst
