// Dispatch throughput of the read loop: a 100,000-line script of lines that do nothing visible (a
// registered no-op command and a remark), read frame after frame as the player reads (10,000 lines a frame),
// with the log disabled and with it writing to a file. The figure to watch is lines_per_second; the goal is
// at least 200,000 lines a second with the log disabled.
#include <benchmark/benchmark.h>

#include <string>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "BenchGame.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"

using namespace kst;

namespace {

constexpr int kScriptLines = 100000;

// `imageQuality` is matched and does nothing; it sits late in the dispatch order, so each of its lines
// walks most of the matchers.
const std::wstring& dispatchScript() {
    static const std::wstring script = [] {
        std::wstring text;
        for (int line = 0; line < kScriptLines; ++line) {
            text += (line % 2 == 0) ? L"imageQuality cg 1\n" : L"// a remark between commands\n";
        }
        return text;
    }();
    return script;
}

void prepareGame() {
    auto* vars = Core::CoreVars();
    vars->isApplication = true;
    vars->gameMode = true;
    if (!Core::SysVars()) {
        Core::InitPreviewNovelState();
    }
    CCommandMgr::GetInstance();
}

void readWholeScript(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto main = ParserMgr::GetInstance()->CreateMainParser(L"bench.txt", dispatchScript());
        state.ResumeTiming();
        do {
            main->ReadScript(-1);
        } while (main->yieldedToNextFrame());
        benchmark::DoNotOptimize(main->getCurLine());
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(kScriptLines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_DispatchLogDisabled(benchmark::State& state) {
    bench::BenchGame game;
    prepareGame();
    LogMgr::GetInstance()->SetEnabled(false);
    readWholeScript(state);
    ParserMgr::CloseInstance();
    state.SetLabel("goal: lines_per_second >= 200k");
}

void BM_DispatchLogEnabled(benchmark::State& state) {
    bench::BenchGame game;
    prepareGame();
    LogMgr::GetInstance()->Open((game.root() / "debug.txt").wstring());
    readWholeScript(state);
    ParserMgr::CloseInstance();
    LogMgr::CloseInstance(); // writes what is still queued
}

} // namespace

BENCHMARK(BM_DispatchLogDisabled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DispatchLogEnabled)->Unit(benchmark::kMillisecond)->UseRealTime();
