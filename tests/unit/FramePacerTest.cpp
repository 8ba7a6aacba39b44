#include <gtest/gtest.h>

#include "Utility/FramePacer.h"

using namespace kst;
using Clock = FramePacer::Clock;
using std::chrono::milliseconds;

namespace {

struct Run {
    int drawn = 0;
    FramePacer::Figures published;
    bool windowEnded = false;
};

// Calls the pacer once per `stepMs` from t = 0 up to (not including) `untilMs`, then once at `untilMs`.
Run callEvery(int stepMs, int untilMs, bool forced = false) {
    FramePacer pacer;
    Run run;
    auto start = Clock::time_point{} + std::chrono::hours(1);
    for (int t = 0; t < untilMs; t += stepMs) {
        auto now = start + milliseconds(t);
        pacer.beginUpdate(now, run.published);
        run.drawn += pacer.admitFrame(now, forced) ? 1 : 0;
    }
    run.windowEnded = pacer.beginUpdate(start + milliseconds(untilMs), run.published);
    return run;
}

TEST(FramePacerTest, DrawsAtMostSeventyTwoFramesASecond) {
    struct Case {
        int stepMs;
        int expectedDrawn;
    };
    // Called every millisecond: frame k needs more than 14k ms, so frames land at 1, 15, ..., 995.
    for (auto c : {Case{1, 72}, Case{2, 72}, Case{20, 49}, Case{1000, 0}}) {
        auto run = callEvery(c.stepMs, 1000);
        EXPECT_EQ(run.drawn, c.expectedDrawn) << "step " << c.stepMs;
        EXPECT_TRUE(run.windowEnded);
        EXPECT_EQ(run.published.renders, c.expectedDrawn);
        EXPECT_EQ(run.published.updates, (1000 + c.stepMs - 1) / c.stepMs);
    }
}

TEST(FramePacerTest, ForcedFramesIgnoreThePacing) {
    auto run = callEvery(1, 1000, /*forced=*/true);
    EXPECT_EQ(run.drawn, 1000);
    EXPECT_EQ(run.published.renders, 1000);
}

TEST(FramePacerTest, NewWindowRestartsTheCounts) {
    FramePacer pacer;
    FramePacer::Figures published;
    auto start = Clock::time_point{} + std::chrono::hours(1);
    pacer.beginUpdate(start, published);
    EXPECT_TRUE(pacer.admitFrame(start + milliseconds(5), false));
    EXPECT_FALSE(pacer.beginUpdate(start + milliseconds(999), published));
    EXPECT_TRUE(pacer.beginUpdate(start + milliseconds(1000), published));
    EXPECT_EQ(published.updates, 2);
    EXPECT_EQ(published.renders, 1);
    EXPECT_EQ(pacer.current().updates, 1);
    EXPECT_EQ(pacer.current().renders, 0);
    // The first frame of the new window needs at least one whole millisecond.
    EXPECT_FALSE(pacer.admitFrame(start + milliseconds(1000), false));
    EXPECT_TRUE(pacer.admitFrame(start + milliseconds(1001), false));
}

} // namespace
