#pragma once
#include <SFML/Graphics/Rect.hpp>

namespace kst {

// One rasterised character of one size and style, with the metrics both writing directions need.
struct Glyph {
    float advance = 0.f;          // pen step when characters are set left to right
    float verticalAdvance = 0.f;  // pen step when characters are set top to bottom
    sf::FloatRect bounds;         // relative to the horizontal pen position, top negative above the baseline
    sf::FloatRect verticalBounds; // relative to the vertical pen position
    sf::IntRect textureRect;      // where the pixels lie in the page texture; empty for a blank glyph
};

} // namespace kst
