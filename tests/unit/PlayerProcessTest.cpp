// The player as a process: it plays a copy of the sample game until its window is closed, and fails
// with its own message when the engine gives it no window.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include <sys/stat.h>

#include <kestrin/platform/Platform.h>

#include "support/ChildProcess.h"
#include "support/SampleGame.h"
#include "support/TempFolder.h"

using namespace kst::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto PROCESS_TIMEOUT = 90s;
const std::string NO_WINDOW_TEXT = "Error creating render window!";

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class PlayerProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        m_windowTitle = copySampleGame(game());
        fs::create_directories(game() / "Dlls");
        fs::create_directories(output());
    }

    fs::path game() const { return m_folder / "game"; }
    fs::path output() const { return m_folder / "output"; }
    fs::path settings() const { return game() / "Config" / "settings.xml"; }

    ChildProcess::Options playerOptions(const fs::path& workingDirectory) const {
        return {workingDirectory, {{"KESTRIN_DIALOGS", "no"}, {"ALSOFT_DRIVERS", "null"}}, output()};
    }
    fs::path log() const { return game() / "debug.txt"; }

    // Runs a player that cannot start: it exits 1 after its one no-window box. Returns its stderr.
    static std::string expectFailedStart(const ChildProcess::Options& options) {
        ChildProcess player(KESTRIN_PLAYER_PATH, {}, options);
        EXPECT_TRUE(player.started()) << "start error " << player.startError();
        const auto exit = player.waitFor(PROCESS_TIMEOUT);
        const std::string errors = player.standardError();
        EXPECT_TRUE(exit.has_value()) << "the player did not exit";
        if (exit) {
            EXPECT_TRUE(exit->exited) << "signal " << exit->signal << "\n" << errors;
            EXPECT_EQ(exit->code, 1) << errors;
        }
        EXPECT_EQ(occurrences(errors, NO_WINDOW_TEXT), 1u) << errors;
        return errors;
    }

    // The player has made its window and read its first lines once the log says so.
    bool waitUntilStarted() const {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_TIMEOUT;
        while (readTextFile(log()).find("[DLL::CreateRenderWindow] COMPLETE") == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // A player of the sample game, up and running; ended by SIGTERM.
    void playOnceUntilTerminated() {
        fs::remove(log()); // the last run's log would tell of a start that has not happened yet
        ChildProcess player(KESTRIN_PLAYER_PATH, {}, playerOptions(game()));
        ASSERT_TRUE(player.started()) << "start error " << player.startError();
        ASSERT_TRUE(waitUntilStarted()) << player.standardError();
        player.signal(SIGTERM);
        const auto exit = player.waitFor(PROCESS_TIMEOUT);
        ASSERT_TRUE(exit && exit->exited) << player.standardError();
        m_lastStderr = player.standardError();
    }

    TempFolder m_folder{"kestrin-player"};
    std::string m_windowTitle;
    std::string m_lastStderr;
};

class PlayerClosingTest : public PlayerProcessTest, public ::testing::WithParamInterface<const char*> {};

// From the game folder, as the launcher starts it, and from inside "Dlls", where the engine takes the
// parent folder as the game: either way the log lands in the game folder.
TEST_P(PlayerClosingTest, ClosingTheWindowEndsTheGameWithExitZeroAndAClosedLog) {
    const fs::path workingDirectory = game() / GetParam();
    ChildProcess player(KESTRIN_PLAYER_PATH, {}, playerOptions(workingDirectory));
    ASSERT_TRUE(player.started()) << "start error " << player.startError();

    ChildProcess close(KESTRIN_TOOL_close_window, {m_windowTitle, "60000"}, {{}, {}, {}});
    const auto closeExit = close.waitFor(PROCESS_TIMEOUT);
    ASSERT_TRUE(closeExit && closeExit->exited);
    ASSERT_EQ(closeExit->code, 0) << "no window titled '" << m_windowTitle << "'\n" << player.standardError();

    const auto exit = player.waitFor(PROCESS_TIMEOUT);
    ASSERT_TRUE(exit.has_value()) << "the player kept running after its window was closed";
    EXPECT_TRUE(exit->exited) << "signal " << exit->signal;
    EXPECT_EQ(exit->code, 0) << player.standardError();
    EXPECT_EQ(player.standardError().find(NO_WINDOW_TEXT), std::string::npos);

    const std::string log = readTextFile(game() / "debug.txt");
    EXPECT_NE(log.find("[DLL::CreateRenderWindow] COMPLETE"), std::string::npos) << log;
    EXPECT_EQ(lastLine(log), "__CLOSE_LOG__") << log;
}

INSTANTIATE_TEST_SUITE_P(WorkingDirectories, PlayerClosingTest, ::testing::Values("", "Dlls"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).empty() ? std::string("GameFolder")
                                                                    : std::string(info.param);
                         });

struct BrokenStart {
    const char* name;
    const char* settingsFrom; // text of the sample's settings file to replace; empty: remove the file
    const char* settingsTo;
    const char* engineMessage; // what the engine reported before the player's own box
};

void PrintTo(const BrokenStart& start, std::ostream* out) {
    *out << start.name;
}

class PlayerBrokenStartTest : public PlayerProcessTest, public ::testing::WithParamInterface<BrokenStart> {};

TEST_P(PlayerBrokenStartTest, ShowsOneNoWindowBoxAfterTheEngineMessageAndExitsOne) {
    const BrokenStart& start = GetParam();
    if (std::string(start.settingsFrom).empty()) {
        fs::remove(settings());
    } else {
        ASSERT_TRUE(replaceInFile(settings(), start.settingsFrom, start.settingsTo));
    }

    const std::string errors = expectFailedStart(playerOptions(game()));
    const std::size_t engineAt = errors.find(start.engineMessage);
    ASSERT_NE(engineAt, std::string::npos) << errors;
    EXPECT_LT(engineAt, errors.find(NO_WINDOW_TEXT)) << errors;
}

INSTANTIATE_TEST_SUITE_P(Settings, PlayerBrokenStartTest,
                         ::testing::Values(BrokenStart{"NoSettingsFile", "", "", "not found"},
                                           BrokenStart{"UnknownApplicationSize", "ApplicationSize=\"Window\"",
                                                       "ApplicationSize=\"Huge\"",
                                                       "NovleConfig.xml ApplicationSize incorrect"},
                                           BrokenStart{"WindowModeOutOfRange", "qv_sysWindowMode=\"1\"",
                                                       "qv_sysWindowMode=\"7\"", "FAILED CHECK"}),
                         [](const ::testing::TestParamInfo<BrokenStart>& info) { return info.param.name; });

struct MissingDisplay {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* logged; // the line that names the display
};

void PrintTo(const MissingDisplay& display, std::ostream* out) {
    *out << display.name;
}

class PlayerWithoutDisplayTest : public PlayerProcessTest,
                                 public ::testing::WithParamInterface<MissingDisplay> {};

// Without a display the window library would abort the process: the engine asks first and says why, and
// the player's box, which nobody could see, goes to stderr. KESTRIN_DIALOGS is unset: stderr is where a
// box goes without a display.
TEST_P(PlayerWithoutDisplayTest, ExitsOneWithTheReasonAndNoCrashReport) {
    ChildProcess::Options options{game(), GetParam().environment, output(), {"KESTRIN_DIALOGS", "DISPLAY"}};
    options.environment["ALSOFT_DRIVERS"] = "null";
    expectFailedStart(options);
    EXPECT_NE(readTextFile(log()).find(GetParam().logged), std::string::npos) << readTextFile(log());
    EXPECT_FALSE(fs::exists(game() / kst::platform::crashReportFileName()));
}

INSTANTIATE_TEST_SUITE_P(
    Displays, PlayerWithoutDisplayTest,
    ::testing::Values(
        MissingDisplay{"Unset", {}, "ERROR: no X display to open a window on: DISPLAY is not set"},
        MissingDisplay{"Unreachable", {{"DISPLAY", ":1999"}}, "ERROR: the X display :1999 cannot be opened"}),
    [](const ::testing::TestParamInfo<MissingDisplay>& info) { return info.param.name; });

class PlayerSignalTest : public PlayerProcessTest, public ::testing::WithParamInterface<int> {};

// A kill, Ctrl-C or a closed terminal end the game like closing its window: the read lines are kept and
// the log is closed.
TEST_P(PlayerSignalTest, EndsTheGameWithTheEngineShutDownInOrder) {
    ChildProcess player(KESTRIN_PLAYER_PATH, {}, playerOptions(game()));
    ASSERT_TRUE(player.started()) << "start error " << player.startError();
    ASSERT_TRUE(waitUntilStarted()) << player.standardError();

    player.signal(GetParam());
    const auto exit = player.waitFor(PROCESS_TIMEOUT);
    ASSERT_TRUE(exit.has_value()) << "the player kept running";
    EXPECT_TRUE(exit->exited) << "signal " << exit->signal;
    EXPECT_EQ(exit->code, 0) << player.standardError();

    const std::string logText = readTextFile(log());
    EXPECT_NE(logText.find("[Parser::SaveCurReadlineTracker] SAVED"), std::string::npos) << logText;
    EXPECT_EQ(lastLine(logText), "__CLOSE_LOG__") << logText;
    EXPECT_NE(readTextFile(game() / "SaveData" / "global0.xml").find("<ReadTracker>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayerSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "TERM"
                                                : info.param == SIGINT ? "INT"
                                                                       : "HUP");
                         });

// The second player in a game folder would truncate the first one's log and share its settings' temporary
// file: it says so and leaves, and the first plays on undisturbed.
TEST_F(PlayerProcessTest, ASecondPlayerInTheSameFolderLeavesTheFirstAlone) {
    ChildProcess first(KESTRIN_PLAYER_PATH, {}, playerOptions(game()));
    ASSERT_TRUE(first.started()) << "start error " << first.startError();
    ASSERT_TRUE(waitUntilStarted()) << first.standardError();
    const std::string firstLog = readTextFile(log());

    const fs::path secondOutput = m_folder / "second";
    fs::create_directories(secondOutput);
    ChildProcess::Options options = playerOptions(game());
    options.outputFolder = secondOutput;
    ChildProcess second(KESTRIN_PLAYER_PATH, {}, options);
    ASSERT_TRUE(second.started());
    const auto secondExit = second.waitFor(PROCESS_TIMEOUT);
    ASSERT_TRUE(secondExit && secondExit->exited);
    EXPECT_EQ(secondExit->code, 1);
    EXPECT_NE(second.standardError().find("Kestrin is already running the game in " +
                                          fs::canonical(game()).string()),
              std::string::npos)
        << second.standardError();

    EXPECT_TRUE(first.running());
    EXPECT_EQ(readTextFile(log()).compare(0, firstLog.size(), firstLog), 0) << "the first log was rewritten";
    first.signal(SIGTERM);
    const auto firstExit = first.waitFor(PROCESS_TIMEOUT);
    ASSERT_TRUE(firstExit && firstExit->exited);
    EXPECT_EQ(firstExit->code, 0);
    EXPECT_EQ(lastLine(readTextFile(log())), "__CLOSE_LOG__");
}

// A game installed read-only: once its settings file holds the settings, a start writes nothing and so
// raises no error about a file it could not write.
TEST_F(PlayerProcessTest, AReadOnlyConfigFolderIsNotWrittenToWhenNothingChanged) {
    playOnceUntilTerminated(); // brings the file to what the engine writes back
    struct stat before {};
    ASSERT_EQ(stat(settings().c_str(), &before), 0);
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(game() / "Config", readOnly);

    playOnceUntilTerminated();
    fs::permissions(game() / "Config", readOnly | fs::perms::owner_write);

    struct stat after {};
    ASSERT_EQ(stat(settings().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the settings file was replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(m_lastStderr.find("could not be saved"), std::string::npos) << m_lastStderr;
}

} // namespace
