#include "Utility/FramePacer.h"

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
        m_windowStart = now;
        published = m_counts;
        m_counts = Figures{};
        windowEnded = true;
    }
    ++m_counts.updates;
    return windowEnded;
}

bool FramePacer::admitFrame(Clock::time_point now, bool forced) {
    if (!forced && elapsedMs(now) <= kMsPerFrame * m_counts.renders) {
        return false;
    }
    ++m_counts.renders;
    return true;
}

} // namespace kst
