// The crash reporter: a process that dies of a fatal signal leaves a report next to its log, and still
// dies of that signal (so a core dump and the exit status stay as they were).
#include <gtest/gtest.h>

#include <kestrin/platform/Platform.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "support/ChildProcess.h"
#include "support/SampleGame.h"
#include "support/TempFolder.h"

using namespace kst::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Starts a probe program as a child process, lets it crash in a chosen way, then checks how it
// ended and what its report says. Both parameterized suites go through runProbe, which waits for
// the child, keeps its standard error in m_stderr for the failure messages and returns its exit.
// The signal suite passes the log path and the folder itself, while the player suite passes only a
// working directory. The report is read as text, field by field, once the child is gone.
constexpr auto PROCESS_TIMEOUT = 60s;

// The value of a "Name: value" line of the report.
std::string reportField(const std::string& report, const std::string& name) {
    // The newline in the key ties the name to the start of a line, so the same words inside
    // another value do not match. A field on the very first line would not be found either, but
    // that line is the heading.
    const std::string key = "\n" + name + ": ";
    const std::size_t at = report.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + key.size();
    // If no newline follows, find gives npos, and npos - start is still larger than what is left,
    // so substr stops at the end of the report.
    return report.substr(start, report.find('\n', start) - start);
}

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_folder.path().empty()); }

    ChildExit runProbe(const std::vector<std::string>& arguments, const fs::path& workingDirectory) {
        fs::create_directories(m_folder / "output");
        ChildProcess probe(KESTRIN_TOOL_crash_probe, arguments,
                           {workingDirectory, {{"KESTRIN_DIALOGS", "no"}}, m_folder / "output"});
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(probe.started()) << "start error " << probe.startError();
        const auto exit = probe.waitFor(PROCESS_TIMEOUT);
        EXPECT_TRUE(exit.has_value()) << "the probe did not end";
        // Kept before returning, so that the callers can add the probe's own messages to their
        // failures.
        m_stderr = probe.standardError();
        return exit.value_or(ChildExit{});
    }

    TempFolder m_folder{"kestrin-crash"};
    std::string m_stderr;
};

// The text in how is both the argument that picks the crash and the name of the test, so it may
// hold only letters, digits and underscores.
struct Crash {
    const char* how;
    int signal;
    const char* signalName;
};

void PrintTo(const Crash& crash, std::ostream* out) {
    *out << crash.how;
}

class CrashReporterSignalTest : public CrashReporterTest, public ::testing::WithParamInterface<Crash> {};

TEST_P(CrashReporterSignalTest, WritesTheReportBesideTheLogAndDiesOfTheSameSignal) {
    const Crash& crash = GetParam();
    const fs::path log = m_folder / "debug.txt";
    const ChildExit exit =
        runProbe({"direct", crash.how, log.string(), m_folder.path().string()}, m_folder.path());

    EXPECT_TRUE(exit.signalled) << "exit code " << exit.code << "\n" << m_stderr;
    EXPECT_EQ(exit.signal, crash.signal) << m_stderr;

    const fs::path reportPath = m_folder / kst::platform::crashReportFileName();
    ASSERT_TRUE(fs::exists(reportPath)) << m_stderr;
    const std::string report = readTextFile(reportPath);
    // Searching backwards from position 0 can match only at 0, so this tests how the report
    // begins.
    EXPECT_EQ(report.rfind("Kestrin has encountered an error\n", 0), 0u) << report;
    EXPECT_NE(reportField(report, "Signal").find(crash.signalName), std::string::npos) << report;
    EXPECT_EQ(reportField(report, "Log file"), log.string()) << report;
    EXPECT_EQ(reportField(report, "Support e-mail"), "probe@kestrin.invalid") << report;
    EXPECT_EQ(reportField(report, "Support page"), "https://kestrin.invalid/probe") << report;
    // The frames name the program that crashed.
    const std::size_t backtrace = report.find("\nBacktrace:\n");
    ASSERT_NE(backtrace, std::string::npos) << report;
    // The search starts at the heading, so a mention of the program earlier in the report does not
    // count.
    EXPECT_NE(report.find("crash_probe", backtrace), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashReporterSignalTest,
                         ::testing::Values(Crash{"segv", SIGSEGV, "SIGSEGV"},
                                           // Only an alternate stack leaves room for the handler.
                                           Crash{"overflow", SIGSEGV, "SIGSEGV"},
                                           Crash{"bus", SIGBUS, "SIGBUS"}, Crash{"fpe", SIGFPE, "SIGFPE"},
                                           Crash{"ill", SIGILL, "SIGILL"},
                                           Crash{"abort", SIGABRT, "SIGABRT"}),
                         [](const ::testing::TestParamInfo<Crash>& info) {
                             return std::string(info.param.how);
                         });

class CrashReporterPlayerTest : public CrashReporterTest,
                                public ::testing::WithParamInterface<const char*> {};

// The player's start-up installs the reporter: from the game folder, and from inside its "Dlls" folder,
// where the log and so the report belong to the parent folder.
TEST_P(CrashReporterPlayerTest, ReportOfACrashedPlayerNamesDebugTxtBesideIt) {
    const fs::path game = m_folder / "game";
    // An empty parameter leaves the game folder itself; "Dlls" gives game/Dlls. Both cases expect
    // the report in game.
    const fs::path workingDirectory = game / GetParam();
    fs::create_directories(workingDirectory);

    const ChildExit exit = runProbe({"player", "segv"}, workingDirectory);
    EXPECT_TRUE(exit.signalled) << "exit code " << exit.code << "\n" << m_stderr;
    EXPECT_EQ(exit.signal, SIGSEGV);

    const fs::path reportPath = game / kst::platform::crashReportFileName();
    ASSERT_TRUE(fs::exists(reportPath)) << m_stderr;
    const std::string report = readTextFile(reportPath);
    EXPECT_EQ(report.rfind("Kestrin has encountered an error\n", 0), 0u) << report;
    const fs::path namedLog = reportField(report, "Log file");
    EXPECT_EQ(namedLog.filename(), "debug.txt") << report;
    // Both sides are resolved first, so a log named through "Dlls/.." equals game/debug.txt, even
    // if the file does not exist.
    EXPECT_EQ(fs::weakly_canonical(namedLog), fs::weakly_canonical(game / "debug.txt")) << report;
    EXPECT_FALSE(reportField(report, "Support e-mail").empty()) << report;
    EXPECT_FALSE(reportField(report, "Support page").empty()) << report;
}

INSTANTIATE_TEST_SUITE_P(WorkingDirectories, CrashReporterPlayerTest, ::testing::Values("", "Dlls"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest refuses an empty test name, so the empty parameter gets
                             // a word of its own.
                             return std::string(info.param).empty() ? std::string("GameFolder")
                                                                    : std::string(info.param);
                         });

} // namespace
