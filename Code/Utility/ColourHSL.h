#pragma once
// A colour as hue (degrees, 0-360), saturation and luminance (percent, 0-100), for tweens that move
// through the colour wheel instead of straight across the RGB cube.
#include <SFML/Graphics/Color.hpp>

namespace kst {

class ColourHSL {
public:
    // Each value is brought into its range: above the limit it wraps round (360 stays 360, 361 is 1),
    // below zero it is mirrored (-90 is 90, -361 is 1, and minus the limit is the limit).
    void set(int hue, int saturation, int luminance);
    // Opaque: the alpha belongs to the entity, not to the colour wheel.
    sf::Color toRgb() const;
    // The colour's alpha is ignored.
    static ColourHSL fromRgb(const sf::Color& colour);

    double h = 0.0;
    double s = 0.0;
    double l = 0.0;
};

} // namespace kst
