/*
 * Counts updates and renders in windows of at least a second and spreads the renders over each
 * window. beginUpdate has to come first, since it sets the window start that the other methods
 * measure from.
 */
#include "Utility/FramePacer.h"

#include <algorithm>

namespace kst {

namespace {
constexpr long long kWindowMs = 1000;
constexpr long long kMsPerFrame = 14;
} // namespace

long long FramePacer::elapsedMs(Clock::time_point now) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - m_windowStart).count();
}

bool FramePacer::beginUpdate(Clock::time_point now, Figures& published) {
    bool windowEnded = false;
    if (!m_started) {
        m_started = true;
        m_windowStart = now;
    } else if (elapsedMs(now) >= kWindowMs) {
        // The new window starts at the current time, so a late update does not shorten it.
        m_windowStart = now;
        published = m_counts;
        m_counts = Figures{};
        windowEnded = true;
    }
    ++m_counts.updates;
    return windowEnded;
}

bool FramePacer::admitFrame(Clock::time_point now, bool forced) {
    // After three renders, 42 ms is still too early and 43 ms is enough. Forced frames count too
    // and push the next unforced one back.
    if (!forced && elapsedMs(now) <= kMsPerFrame * m_counts.renders) {
        return false;
    }
    ++m_counts.renders;
    return true;
}

FramePacer::Clock::time_point FramePacer::nextFrameAt() const {
    if (!m_started) {
        return Clock::time_point{};
    }
    // The k-th frame needs more than 14·k whole milliseconds, that is at least 14·k + 1.
    const auto nextFrame = m_windowStart + std::chrono::milliseconds(kMsPerFrame * m_counts.renders + 1);
    // After 72 renders the next frame would fall at 1009 ms, but the window can end at 1000 ms and
    // reset the count, so the earlier time is returned.
    return std::min(nextFrame, m_windowStart + std::chrono::milliseconds(kWindowMs));
}

} // namespace kst
