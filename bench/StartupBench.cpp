// Time from the start of the player's process to its first frame, on the sample game, under the current
// DISPLAY (median of the repetitions).
//
// What is measured: from posix_spawn of "Dlls/Kestrin-I2" (started as the launcher starts it, with the
// game folder as working directory) until the log file holds "[DLL::CreateRenderWindow] COMPLETE". The
// engine writes that line once the window exists, the OpenGL check has passed, the window has been cleared
// and the game state and main script are set up; the player's loop presents the first frame right after
// it (its first UpdateRenderWindow call renders at once). The log is written by the log's worker thread,
// so the figure includes that thread's delay of about a millisecond. The log file is polled every 0.5 ms.
//
// BM_MinimalWindowStartup is the floor, run first: from posix_spawn of a process that opens a window of
// the game's size and context settings until it has presented one full-window picture. Goal, printed
// beside the player's figure: within 10 % of the floor's median.
//
// Player: by default the player of this build, copied into "Dlls" of a fresh copy of the repo's sample
// game for every run. With KESTRIN_GAME_DIR naming an installed game folder (scripts/play.sh makes
// ./game), a fresh copy of that folder and its own player and engine are used instead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "../tests/support/TempFolder.h"
#include "PlayerGame.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto START_TIMEOUT = 60s;
constexpr double kStartupGoal = 1.1;

// The floor's start-up times in seconds, one per repetition.
std::vector<double>& minimalStartups() {
    static std::vector<double> times;
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Seconds from `start` until `ready` holds, polled every 0.5 ms; the process is ended afterwards. A
// negative figure: it never got ready.
double secondsUntilReady(kst::test::ChildProcess& process, std::chrono::steady_clock::time_point start,
                         const std::function<bool()>& ready) {
    bool isReady = false;
    while (!isReady && std::chrono::steady_clock::now() - start < START_TIMEOUT && process.running()) {
        isReady = ready();
        if (!isReady) {
            process.waitFor(0ms);
            std::this_thread::sleep_for(500us);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    process.signal(SIGTERM);
    process.waitFor(10s);
    return isReady ? std::chrono::duration<double>(end - start).count() : -1.0;
}

void BM_MinimalWindowStartup(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        kst::test::TempFolder folder("kestrin-minimal-startup-bench");
        const fs::path marker = folder / "presented";
        const auto start = std::chrono::steady_clock::now();
        kst::test::ChildProcess window(KESTRIN_MINIMAL_WINDOW_PATH, {marker.string()},
                                       {folder.path(), {}, {}});
        const double seconds = secondsUntilReady(window, start, [&] { return fs::exists(marker); });
        if (seconds < 0.0) {
            state.SkipWithError("the minimal window presented nothing");
            break;
        }
        minimalStartups().push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_MinimalWindowStartup)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_StartupToFirstFrame(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        kst::test::TempFolder folder("kestrin-startup-bench");
        const fs::path game = folder / "game";
        kst::bench::layOutGame(game);
        const fs::path log = game / "debug.txt";

        const auto start = std::chrono::steady_clock::now();
        kst::test::ChildProcess player("Dlls/Kestrin-I2", {},
                                       {game, {{"KESTRIN_DIALOGS", "no"}, {"ALSOFT_DRIVERS", "null"}}, {}});
        if (!player.started()) {
            state.SkipWithError("the player could not be started");
            break;
        }
        const double seconds = secondsUntilReady(
            player, start, [&] { return kst::bench::logHolds(log, kst::bench::kFirstFrameLine); });
        if (seconds < 0.0) {
            state.SkipWithError("the player showed no first frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
    if (!minimalStartups().empty()) {
        state.counters["goal_ms_at_most"] = 1000.0 * kStartupGoal * median(minimalStartups());
    }
}

BENCHMARK(BM_StartupToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace
