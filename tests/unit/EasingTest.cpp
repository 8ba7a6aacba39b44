// The easing curves as a table of (kind, t, b, c, d) -> value, with the engine's rules around them.
#include <gtest/gtest.h>

#include <cmath>

#include "98.Managers/TweenMgr/TweenMgr.h"

using namespace kst;

namespace {

double ease(int kind, double t, double b, double c, double d) {
    return CTweenMgr::easeValue(kind, t, b, c, d);
}

struct EaseCase {
    int kind;
    double t;
    double b;
    double c;
    double d;
    double expected;
    double tolerance;
};

TEST(EasingTest, CurvesGiveTheirValues) {
    const EaseCase cases[] = {
        // no duration: the end value, whatever the kind
        {1, 0, 10, 90, 0, 100, 0},
        {5, 0, 10, 90, -5, 100, 0},
        {42, 300, 10, 90, 0, 100, 0},
        // kinds outside 1-19 are linear
        {0, 250, 0, 100, 1000, 25, 1e-12},
        {20, 250, 0, 100, 1000, 25, 1e-12},
        {-3, 250, 0, 100, 1000, 25, 1e-12},
        // in-out kinds are half-way at half the duration
        {4, 500, 10, 100, 1000, 60, 1e-9},
        {7, 500, 10, 100, 1000, 60, 1e-9},
        {10, 500, 10, 100, 1000, 60, 1e-9},
        {13, 500, 10, 100, 1000, 60, 1e-9},
        {16, 500, 10, 100, 1000, 60, 1e-9},
        {19, 500, 10, 100, 1000, 60, 1e-6},
        // back in dips below its start first
        {11, 500, 0, 100, 1000, -8.7698, 1e-4},
        // bounce out's last offset is a single-precision value
        {18, 1000, 0, 100, 1000, 100.00000112, 1e-7},
        {16, 1000, 0, 100, 1000, 100, 0},
        {2, 500, 0, 100, 1000, 25, 1e-9},
        {3, 500, 0, 100, 1000, 75, 1e-9},
        {5, 1000, 0, 100, 1000, 100, 1e-9},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ease(c.kind, c.t, c.b, c.c, c.d), c.expected, c.tolerance)
            << "kind " << c.kind << " at t " << c.t << " of " << c.d;
    }
}

TEST(EasingTest, EveryKindStartsAtItsStartAndRestsAtItsEndPastTheDuration) {
    for (int kind = 1; kind <= 19; ++kind) {
        // Bounce in and in-out start from bounce out's end, which is a hair beyond its change.
        const double startTolerance = (kind == 17 || kind == 19) ? 1e-6 * 100 : 0.0;
        EXPECT_NEAR(ease(kind, 0, 20, 100, 1000), 20, startTolerance) << "kind " << kind;
        // The last step comes late; even the exponential kinds must not overshoot or fall short then.
        EXPECT_EQ(ease(kind, 1001, 20, 100, 1000), 120) << "kind " << kind;
        EXPECT_EQ(ease(kind, 1500, 20, 100, 1000), 120) << "kind " << kind;
        EXPECT_EQ(ease(kind, 1100, 20, -100, 1000), -80) << "kind " << kind;
    }
}

TEST(EasingTest, OvershootingKindsLeaveTheRangeBeforeTheEnd) {
    double highest = 0;
    for (int t = 0; t <= 1000; t += 10) {
        highest = std::max(highest, ease(12, t, 0, 100, 1000));
    }
    EXPECT_GT(highest, 100);
}

} // namespace
