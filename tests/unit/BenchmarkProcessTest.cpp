// The benchmark binary as a developer runs it: from whatever folder they are in, with a display present.
// It runs every benchmark to its end and prints its figures; no benchmark depends on the working folder or
// opens a dialog (a dialog on a desktop waits for a click that never comes).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

using namespace kst::test;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(BenchmarkProcessTest, RunsFromAnyFolderToItsEndAndPrintsEveryFigureWithoutADialog) {
#ifndef KESTRIN_BENCH_PATH
    GTEST_SKIP() << "the benchmarks are not built in this tree";
#else
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "needs a display";
    }
    TempFolder workingFolder("kestrin-bench-anywhere");
    TempFolder output("kestrin-bench-output");
    // With KESTRIN_DIALOGS set a box does not wait: it writes "[caption] text" to stderr, where it shows.
    const ChildProcess::Options options{
        workingFolder.path(),
        {{"KESTRIN_DIALOGS", "no"}, {"ALSOFT_DRIVERS", "null"}, {"KESTRIN_BENCH_QUICK", "1"}},
        output.path()};

    ChildProcess list(KESTRIN_BENCH_PATH, {"--benchmark_list_tests"}, options);
    ASSERT_TRUE(list.waitFor(60s).has_value());
    const std::vector<std::string> benchmarks = linesOf(list.standardOutput());
    ASSERT_FALSE(benchmarks.empty());

    // Short runs: the figures need not be steady here, only there.
    ChildProcess run(KESTRIN_BENCH_PATH, {"--benchmark_min_time=0.01"}, options);
    // Just under the test's own time limit: a loaded machine runs the whole set slowly.
    const auto exit = run.waitFor(280s);
    ASSERT_TRUE(exit.has_value()) << "the benchmarks did not finish\n" << run.standardOutput();
    const std::string figures = run.standardOutput();
    const std::string errors = run.standardError();
    EXPECT_TRUE(exit->exited && exit->code == 0) << errors;

    for (const std::string& line : linesOf(errors)) {
        EXPECT_NE(line.rfind('[', 0), 0u) << "a message box: " << line;
    }
    EXPECT_EQ(figures.find("ERROR OCCURRED"), std::string::npos) << figures;
    const std::vector<std::string> printed = linesOf(figures);
    for (const std::string& benchmark : benchmarks) {
        bool found = false;
        for (const std::string& line : printed) {
            found = found || line.rfind(benchmark, 0) == 0;
        }
        EXPECT_TRUE(found) << benchmark << " printed no figures\n" << figures;
    }
#endif
}

} // namespace
