// The player on a script that loops without ever waiting: the window stays live (it answers a close
// request and key triggers), and the memory stays flat although every turn of the loop is logged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "support/SampleGame.h"
#include "support/TempFolder.h"

using namespace kst::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto PROCESS_TIMEOUT = 90s;
constexpr char XDOTOOL[] = "/usr/bin/xdotool";

const char kLoopScript[] = "keyTrigger enter jump out\n"
                           "var turns = 0\n"
                           "bookmark spin\n"
                           "var turns += 1\n"
                           "jump spin\n"
                           "bookmark out\n"
                           "globalvar stopped_after = turns\n"
                           "saveGlobalVars\n";

// Resident memory of a process in KiB, 0 when it cannot be read.
long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    while (status >> field) {
        if (field == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

// A sanitizer build keeps freed memory aside for a while (hundreds of MB): kept small, what the
// measurement sees is what the player holds.
std::string sanitizerOptions() {
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = given ? given : "";
    return options + (options.empty() ? "" : ":") + "quarantine_size_mb=4:thread_local_quarantine_size_kb=64";
}

bool waitForFileContaining(const fs::path& path, const std::string& part, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (readTextFile(path).find(part) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

struct LoopEnd {
    const char* name;
    bool pressKeyFirst; // the trigger jumps out of the loop before the window is closed
};

void PrintTo(const LoopEnd& end, std::ostream* out) {
    *out << end.name;
}

class PlayerLoopTest : public ::testing::TestWithParam<LoopEnd> {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        m_windowTitle = copySampleGame(game());
        writeTextFile(game() / "Scripts" / "main.txt", kLoopScript);
        fs::create_directories(m_folder / "output");
        fs::create_directories(m_folder / "xdotool");
    }
    fs::path game() const { return m_folder / "game"; }

    // Runs xdotool on the player's window, found by its title once it is shown: a window that is named but
    // not yet mapped cannot take the focus.
    // A busy shared display now and then refuses a connection, and a window of the same title that another
    // test's player closes between the search and the focus is a bad window: xdotool then fails at once,
    // and is run again.
    bool xdotool(const std::vector<std::string>& commands) const {
        std::vector<std::string> arguments{"search", "--sync", "--onlyvisible", "--name", m_windowTitle};
        arguments.insert(arguments.end(), commands.begin(), commands.end());
        for (int attempt = 0; attempt < 10; ++attempt) {
            ChildProcess tool(XDOTOOL, arguments, {{}, {}, m_folder / "xdotool"});
            const auto exit = tool.waitFor(PROCESS_TIMEOUT);
            m_toolErrors = tool.standardError();
            if (exit && exit->exited && exit->code == 0) {
                return true;
            }
            if (m_toolErrors.find("Can't open display") == std::string::npos &&
                m_toolErrors.find("Failed creating new xdo instance") == std::string::npos &&
                m_toolErrors.find("BadWindow") == std::string::npos) {
                return false;
            }
            std::this_thread::sleep_for(300ms);
        }
        return false;
    }

    TempFolder m_folder{"kestrin-loop"};
    std::string m_windowTitle;
    mutable std::string m_toolErrors;
};

TEST_P(PlayerLoopTest, TheWindowStaysLiveAndTheMemoryFlat) {
    ChildProcess player(
        KESTRIN_PLAYER_PATH, {},
        {game(),
         {{"KESTRIN_DIALOGS", "no"}, {"ALSOFT_DRIVERS", "null"}, {"ASAN_OPTIONS", sanitizerOptions()}},
         m_folder / "output"});
    ASSERT_TRUE(player.started()) << "start error " << player.startError();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", "%1"})) << m_toolErrors << player.standardError();

    // Unbounded, the log's waiting lines grew by hundreds of MB a second here.
    std::this_thread::sleep_for(1s);
    const long before = residentKiB(player.pid());
    std::this_thread::sleep_for(2s);
    const long after = residentKiB(player.pid());
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 32 * 1024) << before << " KiB, then " << after << " KiB";
    EXPECT_TRUE(player.running()) << player.standardError();

    if (GetParam().pressKeyFirst) {
        // The player takes keys only while its window has the focus, which players of other tests
        // running on the same display may take away: the key is pressed again until it lands.
        bool stopped = false;
        for (int attempt = 0; attempt < 10 && !stopped; ++attempt) {
            ASSERT_TRUE(xdotool({"windowfocus", "--sync", "%1", "key", "--window", "%1", "Return"}))
                << m_toolErrors;
            stopped = waitForFileContaining(game() / "SaveData" / "global0.xml", "stopped_after", 3s);
        }
        EXPECT_TRUE(stopped) << "the key trigger did not end the loop";
    }

    ChildProcess close(KESTRIN_TOOL_close_window, {m_windowTitle, "60000"}, {{}, {}, {}});
    const auto closeExit = close.waitFor(PROCESS_TIMEOUT);
    ASSERT_TRUE(closeExit && closeExit->exited && closeExit->code == 0);
    const auto exit = player.waitFor(PROCESS_TIMEOUT);
    ASSERT_TRUE(exit.has_value()) << "the player did not answer the close request";
    EXPECT_TRUE(exit->exited) << "signal " << exit->signal;
    EXPECT_EQ(exit->code, 0) << player.standardError();
    EXPECT_EQ(lastLine(readTextFile(game() / "debug.txt")), "__CLOSE_LOG__");
}

INSTANTIATE_TEST_SUITE_P(Ends, PlayerLoopTest,
                         ::testing::Values(LoopEnd{"CloseRequestDuringTheLoop", false},
                                           LoopEnd{"KeyTriggerEndsTheLoop", true}),
                         [](const ::testing::TestParamInfo<LoopEnd>& info) { return info.param.name; });

} // namespace
