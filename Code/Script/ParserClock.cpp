/*
 * Gives the parser's waits their time, from the replacement function if one is set and otherwise
 * from the steady clock.
 */
#include "Script/ParserClock.h"

#include <utility>

namespace kst::ParserClock {

namespace {
std::function<TimePoint()>& source() {
    static std::function<TimePoint()> replacement;
    return replacement;
}
} // namespace

TimePoint now() {
    auto& replacement = source();
    return replacement ? replacement() : Clock::now();
}

void setSource(std::function<TimePoint()> replacement) {
    source() = std::move(replacement);
}

} // namespace kst::ParserClock
