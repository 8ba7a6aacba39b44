// Cost of the per-line histories with many entries: push, current-state query and trim should each stay
// logarithmic in the number of entries.
#include <benchmark/benchmark.h>

#include "80.Obj/Entity/LineStateMap.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"

using namespace kst;

namespace {

// An editor-mode map with one entry on each of the lines 1..entries, the main parser after the last one.
LineStateMap<int> filledMap(int entries) {
    Core::CoreVars()->gameMode = false;
    auto main = ParserMgr::GetInstance()->CreateMainParser(L"bench.txt", L"");
    LineStateMap<int> map(0);
    for (int line = 1; line <= entries; ++line) {
        main->JumpToLine(line);
        map.push(line);
    }
    return map;
}

void BM_LineStateMapPush(benchmark::State& state) {
    auto entries = static_cast<int>(state.range(0));
    auto map = filledMap(entries);
    auto main = ParserMgr::GetInstance()->MainParser();
    int line = entries / 2;
    state.SetComplexityN(state.range(0));
    for (auto _ : state) {
        main->JumpToLine(line);
        map.push(line); // replaces an existing entry in the middle
        line = line % entries + 1;
    }
}

void BM_LineStateMapCurrent(benchmark::State& state) {
    auto map = filledMap(static_cast<int>(state.range(0)));
    state.SetComplexityN(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.getCurrent(true));
    }
}

void BM_LineStateMapTrimOne(benchmark::State& state) {
    auto entries = static_cast<int>(state.range(0));
    auto map = filledMap(entries);
    auto main = ParserMgr::GetInstance()->MainParser();
    state.SetComplexityN(state.range(0));
    for (auto _ : state) {
        // Step back one line and trim the entry after it, then put it back.
        main->JumpToLine(entries - 1);
        benchmark::DoNotOptimize(map.trim());
        main->JumpToLine(entries);
        map.push(entries);
    }
}

} // namespace

BENCHMARK(BM_LineStateMapPush)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oLogN);
BENCHMARK(BM_LineStateMapCurrent)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oLogN);
BENCHMARK(BM_LineStateMapTrimOne)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oLogN);
