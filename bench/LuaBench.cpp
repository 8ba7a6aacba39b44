// The Lua bridge, with the log disabled.
// - BM_KsGetVarCalls: a Lua loop of ksGetVar calls while 200 variables are defined. The figure to watch
//   is calls_per_second; the goal is at least 500,000 (a call from Lua into C alone costs about 40 ns).
// - BM_LuaLineOnAFreshState: one `lua` line of one statement, loaded, run and followed by the full
//   collection that every chunk ends with; the goal is at most 20 µs (goal_us).
// - BM_LuaLineWithMuchLiveData: the same line while about 45 MB of small Lua tables are alive (live_MB);
//   reported, not held to a goal: nearly all of it is the full collection walking the live data.
#include <benchmark/benchmark.h>

#include <string>

#include <lua.hpp>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"

#include "BenchGame.h"

using namespace kst;

namespace {

constexpr int kVariables = 200;
constexpr int kCallsPerChunk = 100000;
constexpr double kLineGoalUs = 20.0;

class LuaGame {
public:
    LuaGame() {
        auto* vars = Core::CoreVars();
        vars->isApplication = false;
        vars->gameMode = true;
        if (!Core::SysVars()) {
            Core::InitPreviewNovelState();
        }
        LogMgr::GetInstance()->SetEnabled(false);
        CExternScriptMgr::GetInstance()->ResetLuaState();
    }
    ~LuaGame() { CExternScriptMgr::GetInstance()->ResetLuaState(); }
    LuaGame(const LuaGame&) = delete;
    LuaGame& operator=(const LuaGame&) = delete;

private:
    bench::BenchGame m_game;
};

void defineVariables() {
    Core::SysVars()->variables = LineStateMap<VariableTable>(VariableTable{});
    for (int index = 0; index < kVariables; ++index) {
        CmdHandlers::ExecuteVar({L"var", L"v" + std::to_wstring(index), L"=", std::to_wstring(index)});
    }
}

double liveMegabytes() {
    lua_State* L = CExternScriptMgr::GetInstance()->state();
    return (lua_gc(L, LUA_GCCOUNT, 0) * 1024.0 + lua_gc(L, LUA_GCCOUNTB, 0)) / (1024.0 * 1024.0);
}

void BM_KsGetVarCalls(benchmark::State& state) {
    LuaGame game;
    defineVariables();
    auto* lua = CExternScriptMgr::GetInstance();
    const std::wstring chunk = L"local get = ksGetVar for i = 1, " + std::to_wstring(kCallsPerChunk) +
                               L" do got = get(\"v150\") end";
    for (auto _ : state) {
        lua->Load(chunk, L"bench");
    }
    lua_State* L = lua->state();
    lua_getglobal(L, "got");
    if (lua_type(L, -1) != LUA_TSTRING || std::string(lua_tostring(L, -1)) != "150") {
        state.SkipWithError("ksGetVar did not answer 150");
    }
    lua_pop(L, 1);
    state.SetLabel("goal: calls_per_second >= 500k");
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(kCallsPerChunk) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KsGetVarCalls)->Unit(benchmark::kMillisecond);

void runOneStatementLines(benchmark::State& state) {
    const TokenList tokens{L"lua", L"x", L"=", L"1"};
    const std::wstring line = L"lua x = 1";
    for (auto _ : state) {
        CmdHandlers::ExecuteLua(tokens, line);
    }
}

void BM_LuaLineOnAFreshState(benchmark::State& state) {
    LuaGame game;
    runOneStatementLines(state);
    state.SetLabel("goal: <= 20 us per line");
    state.counters["goal_us"] = kLineGoalUs;
}
BENCHMARK(BM_LuaLineOnAFreshState)->Unit(benchmark::kMicrosecond);

void BM_LuaLineWithMuchLiveData(benchmark::State& state) {
    LuaGame game;
    CExternScriptMgr::GetInstance()->Load(
        L"keep = {} for i = 1, 300000 do keep[i] = {i, i * 2, name = \"n\"} end", L"bench");
    const double live = liveMegabytes();
    runOneStatementLines(state);
    state.SetLabel("reported, no goal");
    state.counters["live_MB"] = live;
}
BENCHMARK(BM_LuaLineWithMuchLiveData)->Unit(benchmark::kMillisecond);

} // namespace
