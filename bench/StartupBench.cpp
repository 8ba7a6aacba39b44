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
// Player: by default the player of this build, copied into "Dlls" of a fresh copy of the repo's sample
// game for every run. With KESTRIN_GAME_DIR naming an installed game folder (scripts/play.sh makes
// ./game), a fresh copy of that folder and its own player and engine are used instead.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../tests/support/TempFolder.h"
#include "PlayerGame.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto START_TIMEOUT = 60s;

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
        bool framed = false;
        while (!framed && std::chrono::steady_clock::now() - start < START_TIMEOUT && player.running()) {
            framed = kst::bench::logHolds(log, kst::bench::kFirstFrameLine);
            if (!framed) {
                player.waitFor(0ms);
                std::this_thread::sleep_for(500us);
            }
        }
        const auto end = std::chrono::steady_clock::now();
        player.signal(SIGTERM);
        player.waitFor(10s);
        if (!framed) {
            state.SkipWithError("the player showed no first frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

BENCHMARK(BM_StartupToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace
