// The sample game played in the real player under the display: a player reads through it with the left
// click, Return or space, and closing the window ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SampleGame.h"
#include "support/TempFolder.h"
#include "support/Xdotool.h"

using namespace kst::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Logged by `continueRead` each time it resumes the reading (a click during typing only finishes the
// text and logs nothing).
const std::string READ_ON_LINE = "ExecuteContinueGame::TRIGGER READSCRIPT:-1";

struct ReadOnInput {
    const char* name;
    std::vector<std::string> xdotool; // the action; "WINDOW" stands for the player's window
};

const std::vector<ReadOnInput> kReadOnInputs = {
    {"LeftClick", {"click", "--window", "WINDOW", "1"}},
    {"Return", {"key", "--window", "WINDOW", "Return"}},
    {"Space", {"key", "--window", "WINDOW", "space"}},
};

class SampleGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0' || !runXdotool({"version"})) {
            GTEST_SKIP() << "needs a display and xdotool";
        }
        ASSERT_FALSE(m_folder.path().empty());
        m_windowTitle = copySampleGame(game());
        fs::create_directories(output());
    }

    fs::path game() const { return m_folder / "game"; }
    fs::path output() const { return m_folder / "output"; }
    // Whether the log holds a read-on line that no earlier input accounted for. Every such line is then
    // accounted for, so that the next input has to read on by itself.
    bool loggedNewReadOn() {
        const std::string log = readTextFile(game() / "debug.txt");
        if (log.find(READ_ON_LINE, m_logSeen) == std::string::npos) {
            return false;
        }
        m_logSeen = log.rfind(READ_ON_LINE) + READ_ON_LINE.size();
        return true;
    }

    // Tests running at the same time share the display and take the focus from each other, and the
    // engine takes input only while its window has the focus: the window is focused before each try, and
    // an input that read nothing on (it came without the focus, or finished a typing text) is sent again.
    bool readsOn(const std::string& window, std::vector<std::string> action) {
        for (std::string& word : action) {
            if (word == "WINDOW") {
                word = window;
            }
        }
        for (int attempt = 0; attempt < 10; ++attempt) {
            runXdotool({"windowraise", window, "windowfocus", "--sync", window});
            runXdotool(action);
            const auto deadline = std::chrono::steady_clock::now() + 2s;
            while (std::chrono::steady_clock::now() < deadline) {
                if (loggedNewReadOn()) {
                    return true;
                }
                std::this_thread::sleep_for(20ms);
            }
        }
        return false;
    }

    TempFolder m_folder{"kestrin-sample"};
    std::string m_windowTitle;
    std::size_t m_logSeen = 0;
};

TEST_F(SampleGameTest, LeftClickReturnAndSpaceEachReadOnAndClosingTheWindowEndsTheGame) {
    ChildProcess player(KESTRIN_PLAYER_PATH, {},
                        {game(), {{"KESTRIN_DIALOGS", "no"}, {"ALSOFT_DRIVERS", "null"}}, output()});
    ASSERT_TRUE(player.started()) << "start error " << player.startError();
    const auto window = findWindow(m_windowTitle, 60s);
    ASSERT_TRUE(window) << "no window titled '" << m_windowTitle << "'\n" << player.standardError();

    for (const ReadOnInput& input : kReadOnInputs) {
        SCOPED_TRACE(input.name);
        EXPECT_TRUE(readsOn(*window, input.xdotool)) << readTextFile(game() / "debug.txt");
    }

    ChildProcess close(KESTRIN_TOOL_close_window, {m_windowTitle, "60000"}, {{}, {}, {}});
    const auto closeExit = close.waitFor(90s);
    ASSERT_TRUE(closeExit && closeExit->exited && closeExit->code == 0);
    const auto exit = player.waitFor(90s);
    ASSERT_TRUE(exit.has_value()) << "the player kept running after its window was closed";
    EXPECT_TRUE(exit->exited && exit->code == 0) << player.standardError();
}

} // namespace
