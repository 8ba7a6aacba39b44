// The colour wheel's conversions and the wrap rules of its three values.
#include <gtest/gtest.h>

#include "Utility/ColourHSL.h"

using namespace kst;

namespace {

// One colour to take to hue, saturation and lightness and back again.
struct ConversionCase {
    const char* what;
    sf::Color rgb;
    ColourHSL hsl;
    sf::Color back; // truncation may lose a step per channel
};

// The stored values are cut down, so grey 128 (50.2 percent light) is held as 50 and returns as
// 127.5, cut to 127. The others come back exact.
TEST(ColourHSLTest, ConvertsBothWays) {
    const ConversionCase cases[] = {
        {"red", sf::Color(255, 0, 0), {0, 100, 50}, sf::Color(255, 0, 0)},
        {"grey 128", sf::Color(128, 128, 128), {0, 0, 50}, sf::Color(127, 127, 127)},
        {"white", sf::Color::White, {0, 0, 100}, sf::Color::White},
        {"black", sf::Color::Black, {0, 0, 0}, sf::Color::Black},
        {"blue", sf::Color(0, 0, 255), {240, 100, 50}, sf::Color(0, 0, 255)},
        {"green", sf::Color(0, 255, 0), {120, 100, 50}, sf::Color(0, 255, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ColourHSL hsl = ColourHSL::fromRgb(c.rgb);
        EXPECT_EQ(hsl.h, c.hsl.h);
        EXPECT_EQ(hsl.s, c.hsl.s);
        EXPECT_EQ(hsl.l, c.hsl.l);
        EXPECT_EQ(hsl.toRgb(), c.back);
    }
}

TEST(ColourHSLTest, TheAlphaIsNoPartOfTheWheel) {
    // An alpha of 40 changes nothing going in, and toRgb gives an opaque colour.
    EXPECT_EQ(ColourHSL::fromRgb(sf::Color(255, 0, 0, 40)).s, 100);
    EXPECT_EQ(ColourHSL::fromRgb(sf::Color(255, 0, 0, 40)).toRgb().a, 255);
}

TEST(ColourHSLTest, SetBringsEachValueIntoItsRange) {
    // The sign is dropped first, then only a value above its limit wraps. So 360 stays a hue of
    // 360 but becomes 60 percent, -361 becomes 1 and 61, and 200 percent becomes 0 while 100
    // stays.
    struct WrapCase {
        int written;
        double hue;
        double percent;
    };
    const WrapCase cases[] = {
        {720, 0, 20},   {361, 1, 61},    {360, 360, 60}, {-90, 90, 90}, {-361, 1, 61},
        {-360, 360, 60}, {-100, 100, 100}, {150, 150, 50}, {200, 200, 0}, {100, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        ColourHSL hsl;
        // One number goes to all three so that each case tests both limits.
        hsl.set(c.written, c.written, c.written);
        EXPECT_EQ(hsl.h, c.hue);
        EXPECT_EQ(hsl.s, c.percent);
        EXPECT_EQ(hsl.l, c.percent);
    }
    ColourHSL fresh;
    EXPECT_EQ(fresh.h + fresh.s + fresh.l, 0);
}

} // namespace
