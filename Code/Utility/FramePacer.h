#pragma once
// The pacing rule of the frame loop: every call updates, but within each one-second window the k-th
// frame (counted from 0) is drawn only once more than 14·k whole milliseconds have passed, so at most
// 72 frames a second are drawn however often the host calls.
#include <chrono>

namespace kst {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    struct Figures {
        int updates = 0;
        int renders = 0;
    };

    // Starts a new window when at least 1000 ms have passed (the first call starts the first one).
    // Returns true when a window ended; `published` then holds its counts. Counts this update.
    bool beginUpdate(Clock::time_point now, Figures& published);
    // Whether a frame may be drawn now; `forced` draws whatever the pacing. An admitted frame counts.
    bool admitFrame(Clock::time_point now, bool forced);

    // The first moment at which admitFrame would admit a frame, or the end of the window, when the counts
    // start again; before the first update, the distant past.
    Clock::time_point nextFrameAt() const;

    const Figures& current() const { return m_counts; }

private:
    long long elapsedMs(Clock::time_point now) const;

    bool m_started = false;
    Clock::time_point m_windowStart;
    Figures m_counts;
};

} // namespace kst
