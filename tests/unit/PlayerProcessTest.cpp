// The player as a process: it plays a copy of the sample game until its window is closed, and fails
// with its own message when the engine gives it no window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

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

    TempFolder m_folder{"kestrin-player"};
    std::string m_windowTitle;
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

    ChildProcess player(KESTRIN_PLAYER_PATH, {}, playerOptions(game()));
    ASSERT_TRUE(player.started()) << "start error " << player.startError();
    const auto exit = player.waitFor(PROCESS_TIMEOUT);
    ASSERT_TRUE(exit.has_value()) << "the player did not exit";

    const std::string errors = player.standardError();
    EXPECT_TRUE(exit->exited) << "signal " << exit->signal << "\n" << errors;
    EXPECT_EQ(exit->code, 1) << errors;
    EXPECT_EQ(occurrences(errors, NO_WINDOW_TEXT), 1u) << errors;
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

} // namespace
