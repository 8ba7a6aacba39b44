// The launcher as the user starts it: in a game folder, as a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/ChildProcess.h"
#include "support/SampleGame.h"
#include "support/TempFolder.h"

using namespace kst::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto PROCESS_TIMEOUT = 30s;

// A player stand-in that notes how it was started and then stays until the test releases it: a launcher
// that waited for it would never exit.
const char* const RECORDING_PLAYER = R"(#!/bin/sh
{ echo "$#"; pwd -P; } > started.tmp && mv started.tmp started.txt
while [ ! -e release ]; do sleep 0.02; done
echo done > finished.txt
)";

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        fs::create_directories(game());
        fs::create_directories(output());
    }

    fs::path game() const { return m_folder / "game"; }
    fs::path output() const { return m_folder / "output"; }
    fs::path player() const { return game() / "Dlls" / "Kestrin-I2"; }

    void installFile(const fs::path& path, const std::string& content, fs::perms permissions) {
        fs::create_directories(path.parent_path());
        writeTextFile(path, content);
        fs::permissions(path, permissions);
    }

    // Started from the build folder with the game folder as its working directory, the way a desktop
    // shortcut does: the player must be found in the working directory, not beside the launcher.
    ChildExit runLauncher(const std::string& launcher = KESTRIN_LAUNCHER_PATH,
                          const std::vector<std::string>& arguments = {}) {
        ChildProcess process(launcher, arguments, {game(), {{"KESTRIN_DIALOGS", "no"}}, output()});
        EXPECT_TRUE(process.started()) << "start error " << process.startError();
        const auto exit = process.waitFor(PROCESS_TIMEOUT);
        EXPECT_TRUE(exit.has_value()) << "the launcher did not exit";
        m_stderr = process.standardError();
        return exit.value_or(ChildExit{});
    }

    static bool waitForFile(const fs::path& path) {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_TIMEOUT;
        while (!fs::exists(path)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    TempFolder m_folder{"kestrin-launcher"};
    std::string m_stderr;
};

TEST_F(LauncherTest, StartsThePlayerFromDllsInTheGameFolderWithoutArgumentsAndDoesNotWait) {
    installFile(player(), RECORDING_PLAYER, fs::perms::owner_all);

    const ChildExit exit = runLauncher(KESTRIN_LAUNCHER_PATH, {"--ignored", "arguments"});
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 0);

    ASSERT_TRUE(waitForFile(game() / "started.txt")) << "the player was not started";
    EXPECT_EQ(readTextFile(game() / "started.txt"), "0\n" + fs::canonical(game()).string() + "\n");
    EXPECT_FALSE(fs::exists(game() / "finished.txt"));

    writeTextFile(game() / "release", "");
    EXPECT_TRUE(waitForFile(game() / "finished.txt"));
}

TEST_F(LauncherTest, WithoutThePlayerShowsTheMissingPathAndFails) {
    fs::create_directories(game() / "Dlls");

    const ChildExit exit = runLauncher();
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 1);
    EXPECT_NE(m_stderr.find("Kestrin ERROR"), std::string::npos) << m_stderr;
    EXPECT_NE(m_stderr.find("Dlls/Kestrin-I2 does not exist!"), std::string::npos) << m_stderr;
}

struct UnstartablePlayer {
    const char* name;
    const char* content;
    fs::perms permissions;
};

void PrintTo(const UnstartablePlayer& player, std::ostream* out) {
    *out << player.name;
}

class LauncherUnstartablePlayerTest : public LauncherTest,
                                      public ::testing::WithParamInterface<UnstartablePlayer> {};

// The file is there but no process comes of it: that is a failed start, not a success, and the user sees
// it in a box rather than on a stderr that nobody reads.
TEST_P(LauncherUnstartablePlayerTest, FailsWithABoxWithoutClaimingThePlayerIsMissing) {
    installFile(player(), GetParam().content, GetParam().permissions);

    const ChildExit exit = runLauncher();
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 1);
    EXPECT_NE(m_stderr.find("[Kestrin ERROR] Dlls/Kestrin-I2 could not be started."), std::string::npos)
        << m_stderr;
    EXPECT_EQ(m_stderr.find("does not exist!"), std::string::npos) << m_stderr;
    EXPECT_FALSE(fs::exists(game() / "started.txt"));
}

INSTANTIATE_TEST_SUITE_P(Players, LauncherUnstartablePlayerTest,
                         ::testing::Values(UnstartablePlayer{"NotExecutable", RECORDING_PLAYER,
                                                             fs::perms::owner_read | fs::perms::owner_write},
                                           UnstartablePlayer{"NotAProgram",
                                                             "\x7f"
                                                             "ELF but nothing else\n",
                                                             fs::perms::owner_all},
                                           UnstartablePlayer{"MissingInterpreter", "#!/nonexistent/shell\n",
                                                             fs::perms::owner_all}),
                         [](const ::testing::TestParamInfo<UnstartablePlayer>& info) {
                             return info.param.name;
                         });

// A launcher stored under the player's name (copied over the player in "Dlls", say) would start itself
// again and again; here a real player stands in "Dlls", so a faulty copy would start it and exit 0.
TEST_F(LauncherTest, CopyNamedLikeThePlayerStartsNothing) {
    installFile(player(), RECORDING_PLAYER, fs::perms::owner_all);
    writeTextFile(game() / "release", ""); // a wrongly started player ends at once
    const fs::path copy = game() / "Kestrin-I2";
    fs::copy_file(KESTRIN_LAUNCHER_PATH, copy);

    const ChildExit exit = runLauncher(copy.string());
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 1);
    EXPECT_EQ(m_stderr.find("does not exist!"), std::string::npos) << m_stderr;
}

// The whole chain of the play command: launcher, player and engine laid out as the install does it.
TEST_F(LauncherTest, StartsTheInstalledSampleGameUntilItsWindowIsClosed) {
    const std::string windowTitle = copySampleGame(game());
    fs::create_directories(player().parent_path());
    fs::copy_file(KESTRIN_PLAYER_PATH, player());
    fs::copy_file(KESTRIN_ENGINE_PATH, game() / "Dlls" / fs::path(KESTRIN_ENGINE_PATH).filename());

    ChildProcess launcher(KESTRIN_LAUNCHER_PATH, {},
                          {game(), {{"KESTRIN_DIALOGS", "no"}, {"ALSOFT_DRIVERS", "null"}}, output()});
    const auto launcherExit = launcher.waitFor(PROCESS_TIMEOUT);
    ASSERT_TRUE(launcherExit && launcherExit->exited);
    EXPECT_EQ(launcherExit->code, 0);

    ChildProcess close(KESTRIN_TOOL_close_window, {windowTitle, "60000"}, {{}, {}, {}});
    const auto closeExit = close.waitFor(90s);
    ASSERT_TRUE(closeExit && closeExit->exited);
    ASSERT_EQ(closeExit->code, 0) << "no player window appeared";

    // The player is not our child: its end shows in the log it closes.
    const fs::path log = game() / "debug.txt";
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_TIMEOUT;
    while (lastLine(readTextFile(log)) != "__CLOSE_LOG__" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(lastLine(readTextFile(log)), "__CLOSE_LOG__");
}

} // namespace
