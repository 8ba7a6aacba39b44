// The easing curves: linear and Penner's quadratic, exponential, circular, back, elastic and bounce
// triples. Several constants are single-precision literals on purpose: the curves' exact end values
// (bounce out ends at 1.0000000112 of its change) follow from them.
#include "98.Managers/TweenMgr/TweenMgr.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace kst {

namespace {

using Curve = double (*)(double t, double b, double c, double d);

// The float literals below widen to double with their rounding kept, so 1.70158f is not quite
// 1.70158. Adding or dropping an f suffix shifts the curves slightly.
constexpr double kPi = 3.14159265358979323846;
constexpr double kBackOvershoot = 1.70158f;
constexpr double kBackInOutFactor = 1.525f;
constexpr double kElasticPeriod = 0.3f;
constexpr double kElasticInOutPeriod = 0.45f;
// Bounce out is four parabolas of steepness 7.5625, which is 2.75 squared, so the first one
// reaches the full change exactly at 1/2.75 of the run. The First, Second and Third values are
// where one arc hands over to the next; the offsets are the times at which the later arcs are at
// their lowest.
constexpr double kBounceFirst = 1 / 2.75f;
constexpr double kBounceSecond = 2 / 2.75f;
constexpr double kBounceThird = 2.5 / 2.75;
constexpr double kBounceOffset1 = 1.5f / 2.75f;
constexpr double kBounceOffset2 = 2.25f / 2.75f;
constexpr double kBounceOffset3 = 2.625f / 2.75f;

// For b 10, c 20, d 200 and t 50 this gives 20 * 50 / 200 + 10 = 15.
double linear(double t, double b, double c, double d) {
    return c * t / d + b;
}

double quadIn(double t, double b, double c, double d) {
    const double u = t / d;
    return c * u * u + b;
}

// Rises fast and then settles: halfway through, u is 0.5 and the result is already b + 0.75c,
// where quadIn is at b + 0.25c.
double quadOut(double t, double b, double c, double d) {
    const double u = t / d;
    return -c * u * (u - 2) + b;
}

// Here u runs from 0 to 2, one unit for each half. Both formulas give b + c/2 at u = 1, so the
// halves join without a jump.
double quadInOut(double t, double b, double c, double d) {
    const double u = t / (d / 2);
    if (u < 1) {
        return c / 2 * u * u + b;
    }
    return -c / 2 * ((u - 1) * (u - 3) - 1) + b;
}

// The power is 2^-10 at t = 0, not zero, so without the special case the curve would start about
// 0.001c away from b.
double expoIn(double t, double b, double c, double d) {
    return t == 0 ? b : c * std::pow(2.0, 10 * (t / d - 1)) + b;
}

// The mirror case of expoIn: at t = d the formula stops at about 0.999c, so the end value is
// returned outright.
double expoOut(double t, double b, double c, double d) {
    return t == d ? b + c : c * (1 - std::pow(2.0, -10 * t / d)) + b;
}

double expoInOut(double t, double b, double c, double d) {
    if (t == 0) {
        return b;
    }
    if (t == d) {
        return b + c;
    }
    const double u = t / (d / 2);
    if (u < 1) {
        return c / 2 * std::pow(2.0, 10 * (u - 1)) + b;
    }
    return c / 2 * (2 - std::pow(2.0, -10 * (u - 1))) + b;
}

// The root needs u no greater than 1, beyond which it is NaN. easeValue keeps to that by answering
// for t > d itself.
double circIn(double t, double b, double c, double d) {
    const double u = t / d;
    return -c * (std::sqrt(1 - u * u) - 1) + b;
}

double circOut(double t, double b, double c, double d) {
    const double u = t / d - 1;
    return c * std::sqrt(1 - u * u) + b;
}

double circInOut(double t, double b, double c, double d) {
    const double u = t / (d / 2);
    if (u < 1) {
        return -c / 2 * (std::sqrt(1 - u * u) - 1) + b;
    }
    const double w = u - 2;
    return c / 2 * (std::sqrt(1 - w * w) + 1) + b;
}

// Moves backwards first: the bracket is negative while u is below s / (s + 1), about 0.63. At u =
// 0.5 the result is roughly b - 0.088c, so callers must cope with values outside the range from
// start to end.
double backIn(double t, double b, double c, double d) {
    const double s = kBackOvershoot;
    const double u = t / d;
    return c * u * u * ((s + 1) * u - s) + b;
}

// Here u runs from -1 to 0, which turns backIn round: halfway through, the value is about b +
// 1.088c, past the end, and it then comes back.
double backOut(double t, double b, double c, double d) {
    const double s = kBackOvershoot;
    const double u = t / d - 1;
    return c * (u * u * ((s + 1) * u + s) + 1) + b;
}

// Each half covers only c/2, and the larger s (about 2.59) makes up for it: at a quarter of the
// run the value is about b - 0.1c.
double backInOut(double t, double b, double c, double d) {
    const double s = kBackOvershoot * kBackInOutFactor;
    const double u = t / (d / 2);
    if (u < 1) {
        return c / 2 * (u * u * ((s + 1) * u - s)) + b;
    }
    const double w = u - 2;
    return c / 2 * (w * w * ((s + 1) * w + s) + 2) + b;
}

// A sine of period 0.3d under a growing power of two. The shift s is a quarter period, so at u = 0
// the sine is -1 and the formula lands on b + c. The power never reaches zero, hence the exact
// return at t = 0.
double elasticIn(double t, double b, double c, double d) {
    if (t == 0) {
        return b;
    }
    if (t / d == 1) {
        return b + c;
    }
    const double p = kElasticPeriod * d;
    const double s = p / 4;
    const double u = t / d - 1;
    return -c * std::pow(2.0, 10 * u) * std::sin((u * d - s) * 2 * kPi / p) + b;
}

double elasticOut(double t, double b, double c, double d) {
    if (t == 0) {
        return b;
    }
    if (t / d == 1) {
        return b + c;
    }
    const double p = kElasticPeriod * d;
    const double s = p / 4;
    const double u = t / d;
    return c * std::pow(2.0, -10 * u) * std::sin((u * d - s) * 2 * kPi / p) + c + b;
}

// With w = u - 1 running from -1 to 1, the swing grows up to the middle and dies away after it. At
// w = 0 the sine is -1 and both formulas give b + c/2.
double elasticInOut(double t, double b, double c, double d) {
    if (t == 0) {
        return b;
    }
    const double u = t / (d / 2);
    if (u == 2) {
        return b + c;
    }
    const double p = kElasticInOutPeriod * d;
    const double s = p / 4;
    const double w = u - 1;
    if (u < 1) {
        return -0.5 * c * std::pow(2.0, 10 * w) * std::sin((w * d - s) * 2 * kPi / p) + b;
    }
    return 0.5 * c * std::pow(2.0, -10 * w) * std::sin((w * d - s) * 2 * kPi / p) + c + b;
}

double bounceOut(double t, double b, double c, double d) {
    if (t > d) {
        return b + c;
    }
    double u = t / d;
    if (u < kBounceFirst) {
        return c * (7.5625 * u * u) + b;
    }
    if (u < kBounceSecond) {
        u -= kBounceOffset1;
        return c * (7.5625 * u * u + 0.75) + b;
    }
    if (u < kBounceThird) {
        u -= kBounceOffset2;
        return c * (7.5625 * u * u + 0.9375) + b;
    }
    u -= kBounceOffset3;
    return c * (7.5625 * u * u + 0.984375) + b;
}

// bounceOut run backwards and upside down. It is called with a start of 0 so that b is added just
// once, here.
double bounceIn(double t, double b, double c, double d) {
    if (t > d) {
        return b + c;
    }
    return c - bounceOut(d - t, 0, c, d) + b;
}

// Each half runs a whole bounce at double speed and half height; the second adds 0.5c because it
// starts where the first ends.
double bounceInOut(double t, double b, double c, double d) {
    if (t < d / 2) {
        return 0.5 * bounceIn(t * 2, 0, c, d) + b;
    }
    return 0.5 * bounceOut(t * 2 - d, 0, c, d) + 0.5 * c + b;
}

// Index = kind - 1.
constexpr std::array<Curve, 19> kCurves = {
    linear,     quadIn,       quadOut,   quadInOut, expoIn,      expoOut,   expoInOut,
    circIn,     circOut,      circInOut, backIn,    backOut,     backInOut, elasticIn,
    elasticOut, elasticInOut, bounceIn,  bounceOut, bounceInOut,
};

} // namespace

// The curves divide by d and several need t within it, so both cases are settled here before one
// is called. A negative t is passed on as it is.
double CTweenMgr::easeValue(int kind, double t, double b, double c, double d) {
    if (d <= 0) {
        return b + c;
    }
    // Past the duration every curve rests at its end: an exponential one would otherwise overshoot (or
    // fall short) on the late last step of a tween.
    if (t > d) {
        return b + c;
    }
    // Only the low byte of the kind counts, read as signed: 258 becomes 2 (quadIn), while 200
    // becomes -56 and falls back to linear.
    const int signedKind = static_cast<std::int8_t>(static_cast<std::uint8_t>(kind));
    const bool known = signedKind >= 1 && signedKind <= static_cast<int>(kCurves.size());
    return kCurves[known ? signedKind - 1 : 0](t, b, c, d);
}

} // namespace kst
