#pragma once
// The clock that the parser's waits measure with. The engine reads the steady clock; a test replaces the
// source to move time by hand and see a wait end in exactly the frame it should.
#include <chrono>
#include <functional>

namespace kst::ParserClock {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

TimePoint now();
// An empty source puts the steady clock back.
void setSource(std::function<TimePoint()> source);

} // namespace kst::ParserClock
