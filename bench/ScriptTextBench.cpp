// The editor hands the engine its whole script on every edit: setNovelScriptText on a 10,000-line
// script, with the log disabled.
// - BM_EditAboveTheShownLine: the editor shows line 9,000 and the user changes line 8,999; the scene is
//   kept for the lines that agree and only the rest is read again. The figure to watch is edit_ms; the
//   goal is under one frame, goal_ms (14 ms).
// - BM_CompleteReset: the first line changes, so the scene is built again from line 1 up to the shown
//   line 10,000; reported as ms_per_1000_lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "Interface/DLL.h"

using namespace kst;

namespace {

constexpr int kScriptLines = 10000;
constexpr int kShownLine = 9000;
constexpr double kFrameMs = 14.0;

// Commands that do nothing visible and remarks, with one line that an edit changes.
std::wstring editorScript(int changedLine, const std::wstring& changedText) {
    std::wstring text;
    for (int line = 1; line <= kScriptLines; ++line) {
        if (line == changedLine) {
            text += changedText;
        } else {
            text += (line % 2 == 0) ? L"imageQuality cg 1" : L"// a remark between commands";
        }
        text += L"\n";
    }
    return text;
}

void prepareEditor(const std::wstring& text) {
    auto* vars = Core::CoreVars();
    vars->isApplication = false;
    vars->gameMode = false;
    if (!Core::SysVars()) {
        Core::InitPreviewNovelState();
    }
    CCommandMgr::GetInstance();
    LogMgr::GetInstance()->SetEnabled(false);
    ParserMgr::GetInstance()->CreateMainParser(L"main.txt", text);
}

// The mean milliseconds of one call; the two texts take turns, so that every call is a real edit.
double meanEditMs(benchmark::State& state, const std::wstring (&texts)[2], int line) {
    double totalMs = 0.0;
    int turn = 1;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DLL::GetInstance()->setNovelScriptText(L"main.txt", texts[turn], line, true);
        totalMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        turn = 1 - turn;
    }
    return totalMs / static_cast<double>(state.iterations());
}

void BM_EditAboveTheShownLine(benchmark::State& state) {
    const std::wstring texts[2] = {editorScript(kShownLine - 1, L"// the user's line, first version"),
                                   editorScript(kShownLine - 1, L"// the user's line, second version")};
    prepareEditor(texts[0]);
    DLL::GetInstance()->setNovelScriptText(L"main.txt", texts[0], kShownLine, false);
    const double editMs = meanEditMs(state, texts, kShownLine);
    if (ParserMgr::GetInstance()->MainParser()->getCurLine() != kShownLine) {
        state.SkipWithError("the editor does not show the line");
    }
    state.counters["edit_ms"] = editMs;
    state.counters["goal_ms"] = kFrameMs;
}

void BM_CompleteReset(benchmark::State& state) {
    const std::wstring texts[2] = {editorScript(1, L"// first line, first version"),
                                   editorScript(1, L"// first line, second version")};
    prepareEditor(texts[0]);
    const double perCallMs = meanEditMs(state, texts, kScriptLines);
    state.counters["reset_ms"] = perCallMs;
    state.counters["ms_per_1000_lines"] = perCallMs * 1000.0 / kScriptLines;
}

} // namespace

BENCHMARK(BM_EditAboveTheShownLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompleteReset)->Unit(benchmark::kMillisecond);
