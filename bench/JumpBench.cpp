// Jumps and assignments as a game loop makes them.
// - BM_JumpLoop: 100,000 turns of `globalvar n += 1` / `if (n < 100000) jump top` in a script of 10,000
//   lines whose label stands near its end, read with the log disabled, frame after frame as the player
//   reads a loop without a wait (it hands each frame back after 10,000 lines). The figure to watch is
//   jumps_per_second; the goal is at least 100,000. The label index answers each jump at once.
// - BM_LabelSearchByRescan: what one such jump costs when the text is read again from its first line
//   up to the label, as a search without the index does; for comparison.
// - BM_AssignmentWith1000Variables: one assignment while 1,000 variables are defined; every assignment
//   copies the whole table, so the figure grows with the table.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"

#include "../tests/support/TempFolder.h"
#include "BenchGame.h"

using namespace kst;

namespace {

constexpr int kScriptLines = 10000;
constexpr int kLoopTurns = 100000;

// Line 1 starts the counter and jumps down to the loop; the lines between are never read again.
const std::wstring& loopScript() {
    static const std::wstring script = [] {
        std::wstring text = L"globalvar n = 0\njump top\n";
        for (int line = 3; line <= kScriptLines - 4; ++line) {
            text += L"bg filler" + std::to_wstring(line) + L".png 1\n";
        }
        text += L"bookmark top\nglobalvar n += 1\nif (n < " + std::to_wstring(kLoopTurns) +
                L") jump top\nglobalvar done = 1\n";
        return text;
    }();
    return script;
}

class GameForBench {
public:
    GameForBench() {
        auto* vars = Core::CoreVars();
        vars->isApplication = false; // the read lines are tracked but never written
        vars->gameMode = true;
        if (!Core::SysVars()) {
            Core::InitPreviewNovelState();
        }
        Core::SysVars()->writeDirectory = m_saves.path().wstring() + L"/";
        CCommandMgr::GetInstance();
        LogMgr::GetInstance()->SetEnabled(false);
    }
    ~GameForBench() { ParserMgr::CloseInstance(); }

    static void clearVariables() {
        Core::SysVars()->variables = LineStateMap<VariableTable>(VariableTable{});
    }

private:
    bench::BenchGame m_game;
    test::TempFolder m_saves{"kestrin-jump-bench"};
};

void BM_JumpLoop(benchmark::State& state) {
    GameForBench game;
    for (auto _ : state) {
        state.PauseTiming();
        GameForBench::clearVariables();
        auto main = ParserMgr::GetInstance()->CreateMainParser(L"bench.txt", loopScript());
        state.ResumeTiming();
        do {
            main->ReadScript(-1);
        } while (main->yieldedToNextFrame());
        benchmark::DoNotOptimize(main->getCurLine());
    }
    if (Core::SysVars()->variables.getCurrent().count(L"done") == 0) {
        state.SkipWithError("the loop did not run to its end");
    }
    state.SetLabel("goal: jumps_per_second >= 100k");
    state.counters["jumps_per_second"] =
        benchmark::Counter(static_cast<double>(kLoopTurns) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The search as the text describes it: every line from the first, split into words, until the label.
int searchByRescan(std::wistringstream& stream, const std::wstring& labelWord, const std::wstring& name) {
    stream.clear();
    stream.seekg(0);
    std::wstring line;
    for (int lineNo = 1; std::getline(stream, line); ++lineNo) {
        TokenList words = NHelper::splitTokens(line, false);
        if (words.size() >= 2 && words[0] == labelWord && words[1] == name) {
            return lineNo;
        }
    }
    return -1;
}

void BM_LabelSearchByRescan(benchmark::State& state) {
    std::wistringstream stream(loopScript());
    for (auto _ : state) {
        benchmark::DoNotOptimize(searchByRescan(stream, L"bookmark", L"top"));
    }
    state.counters["jumps_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AssignmentWith1000Variables(benchmark::State& state) {
    GameForBench game;
    GameForBench::clearVariables();
    VariableTable table;
    for (int i = 0; i < 1000; ++i) {
        table[L"variable" + std::to_wstring(i)] = VarRecord{3, 0, std::to_wstring(i)};
    }
    Core::SysVars()->variables.push(table);
    ParserMgr::GetInstance()->CreateMainParser(L"bench.txt", L"");
    const TokenList assignment = {L"var", L"variable500", L"+=", L"1"};
    for (auto _ : state) {
        CmdHandlers::ExecuteVar(assignment);
    }
    state.counters["assignments_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_JumpLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LabelSearchByRescan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssignmentWith1000Variables)->Unit(benchmark::kMicrosecond);
