/*
 * Converts colours between RGB bytes and hue, saturation and luminance. Both directions work on
 * fractions from 0 to 1 and scale only at the ends. fromRgb stores its result through set, which
 * takes whole numbers, so a round trip can lose a little: grey 128 becomes luminance 50 and comes
 * back as 127.
 */
#include "Utility/ColourHSL.h"

#include <algorithm>

namespace kst {

namespace {

constexpr int kHueLimit = 360;
constexpr int kPercentLimit = 100;

int wrapped(int value, int limit) {
    if (value >= 0) {
        return value > limit ? value % limit : value;
    }
    if (value >= -limit) {
        return -value; // minus the limit mirrors to the limit itself, never to a value out of range
    }
    // The remainder of a negative number is negative or zero in C++, so the minus sign brings it
    // into range: -725 gives 5.
    return -(value % limit);
}

// One channel of the inverse conversion: t is the hue shifted by a third of the wheel.
double channel(float p, float q, double t) {
    // A hue from 0 to 1 shifted by a third leaves the wheel by less than one turn, so one
    // correction is enough. Along the wheel the channel then climbs from p to q, stays at q up to
    // one half, falls back until two thirds and rests at p.
    if (t < 0.0) {
        t += 1.0;
    } else if (t > 1.0) {
        t -= 1.0;
    }
    if (6.0 * t < 1.0) {
        return p + (q - p) * 6.0 * t;
    }
    if (2.0 * t < 1.0) {
        return q;
    }
    if (3.0 * t < 2.0) {
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    }
    return p;
}

sf::Uint8 toByte(double unit) {
    // The cast cuts off the fraction, so 0.5 gives 127; the clamp catches rounding that lands just
    // outside the byte.
    return static_cast<sf::Uint8>(std::clamp(static_cast<int>(unit * 255.0), 0, 255));
}

} // namespace

void ColourHSL::set(int hue, int saturation, int luminance) {
    h = wrapped(hue, kHueLimit);
    s = wrapped(saturation, kPercentLimit);
    l = wrapped(luminance, kPercentLimit);
}

sf::Color ColourHSL::toRgb() const {
    const double hue = h / 360.0;
    const double saturation = s / 100.0;
    const double luminance = l / 100.0;
    if (saturation <= 1e-14) {
        const sf::Uint8 grey = toByte(luminance);
        return sf::Color(grey, grey, grey, 255);
    }
    // Single precision, so that the channels come out exactly as the engine has always shown them.
    const float q = static_cast<float>(luminance < 0.5 ? luminance * (1.0 + saturation)
                                                       : luminance + saturation - luminance * saturation);
    const float p = static_cast<float>(2.0 * luminance - q);
    return sf::Color(toByte(channel(p, q, hue + 1.0 / 3.0)), toByte(channel(p, q, hue)),
                     toByte(channel(p, q, hue - 1.0 / 3.0)), 255);
}

ColourHSL ColourHSL::fromRgb(const sf::Color& colour) {
    ColourHSL result;
    if (colour == sf::Color::White) {
        result.set(0, 0, 100);
        return result;
    }
    if (colour == sf::Color::Black) {
        return result;
    }
    const double r = colour.r / 255.0;
    const double g = colour.g / 255.0;
    const double b = colour.b / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double luminance = (max + min) / 2.0;
    const double delta = max - min;
    double hue = 0.0;
    double saturation = 0.0;
    // Equal channels have no hue, and dividing by their zero difference must be avoided; they keep
    // hue and saturation 0.
    if (delta != 0.0) {
        saturation = luminance < 0.5 ? delta / (max + min) : delta / (2.0 - max - min);
        auto shifted = [&](double c) { return ((max - c) / 6.0 + delta / 2.0) / delta; };
        if (max == r) {
            hue = shifted(b) - shifted(g);
        } else if (max == g) {
            hue = 1.0 / 3.0 + shifted(r) - shifted(b);
        } else {
            hue = 2.0 / 3.0 + shifted(g) - shifted(r);
        }
        // Magenta gives 1/2 - 2/3, about -1/6, which becomes 5/6 of the wheel here. Without this
        // step, set would mirror the negative hue to a wrong colour.
        if (hue < 0.0) {
            hue += 1.0;
        } else if (hue > 1.0) {
            hue -= 1.0;
        }
    }
    result.set(static_cast<int>(hue * 360.0), static_cast<int>(saturation * 100.0),
               static_cast<int>(luminance * 100.0));
    return result;
}

} // namespace kst
