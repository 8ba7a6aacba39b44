// The log under a burst: 200,000 lines from two threads. Reports how many lines per second reach the
// file and how long LogMgr::Close waits for the lines still queued when the writers are done.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "../tests/support/ChildProcess.h"
#include "../tests/support/TempFolder.h"
#include "98.Managers/LogMgr/LogMgr.h"

using namespace kst;

namespace {

constexpr int kLinesPerThread = 100000;
using Clock = std::chrono::steady_clock;

void writeLines(wchar_t writer) {
    const std::wstring name(1, writer);
    auto* log = LogMgr::GetInstance();
    for (int line = 0; line < kLinesPerThread; ++line) {
        log->Print(L"%s %i\n", name, line);
    }
}

// Every line of both writers is in the file, each writer's lines in the order it wrote them.
bool allWrittenInOrder(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line); // the header and its empty line
    std::getline(lines, line);
    int next[2] = {0, 0};
    while (std::getline(lines, line) && line != "__CLOSE_LOG__") {
        const int writer = line[0] == 'A' ? 0 : 1;
        if (line.substr(2) != std::to_string(next[writer])) {
            return false;
        }
        ++next[writer];
    }
    return line == "__CLOSE_LOG__" && next[0] == kLinesPerThread && next[1] == kLinesPerThread;
}

void BM_LogTwoWriterThreads(benchmark::State& state) {
    double linesPerSecond = 0;
    double closeWaitMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::TempFolder folder("kestrin-logbench");
        const auto path = folder / "debug.txt";
        if (!LogMgr::GetInstance()->Open(path.wstring())) {
            state.SkipWithError("the log file did not open");
            break;
        }
        state.ResumeTiming();

        const auto start = Clock::now();
        std::thread first(writeLines, L'A');
        std::thread second(writeLines, L'B');
        first.join();
        second.join();
        const auto closing = Clock::now();
        LogMgr::CloseInstance();
        const auto closed = Clock::now();

        state.PauseTiming();
        linesPerSecond = 2.0 * kLinesPerThread / std::chrono::duration<double>(closed - start).count();
        closeWaitMs = std::chrono::duration<double, std::milli>(closed - closing).count();
        if (!allWrittenInOrder(test::ChildProcess::readFile(path))) {
            state.SkipWithError("lines are missing or out of order");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["lines_per_second"] = linesPerSecond;
    state.counters["close_wait_ms"] = closeWaitMs;
}

} // namespace

BENCHMARK(BM_LogTwoWriterThreads)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
