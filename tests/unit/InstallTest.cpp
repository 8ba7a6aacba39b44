// `cmake --install` of this build tree into a game folder, as an author updating the engine of a game
// does and as the play script lays out the sample: the engine's install writes only the launcher, the
// player and the engine, and the sample game comes only as the install component named "sample".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SampleGame.h"
#include "support/TempFolder.h"

using namespace kst::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using FileContents = std::map<fs::path, std::string>; // relative path -> bytes

// A game of an author's own where the sample has files of the same names, and files that only a game
// has (saves, its log, a picture of its own).
const FileContents kAuthorsGame = {
    {"Config/settings.xml", "<?xml version=\"1.0\"?>\n<Marrowind><Settings NovelTitle=\"Mine\" /></Marrowind>\n"},
    {"Config/commands.xml", "<?xml version=\"1.0\"?>\n<ScriptStrings />\n"},
    {"Scripts/main.txt", "\"My own first line.\n"},
    {"Images/sky.png", "not the sample's sky"},
    {"Images/hero.png", "a picture of my own"},
    {"Fonts/ipag.ttf", "a font of my own under the sample font's name"},
    {"SaveData/global0.xml", "<GlobalVars />\n"},
    {"debug.txt", "the last run's log\n"},
};

FileContents filesUnder(const fs::path& root) {
    FileContents files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root)] = readTextFile(entry.path());
        }
    }
    return files;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        fs::create_directories(output());
    }

    fs::path game() const { return m_folder / "game"; }
    fs::path output() const { return m_folder / "output"; }

    // Runs `cmake --install` of this build into the game folder, with the extra arguments given.
    void install(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments{"--install", KESTRIN_BUILD_DIR, "--prefix", game().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ChildProcess cmake(KESTRIN_CMAKE_COMMAND, arguments, {{}, {}, output()});
        ASSERT_TRUE(cmake.started()) << "start error " << cmake.startError();
        const auto exit = cmake.waitFor(120s);
        ASSERT_TRUE(exit && exit->exited && exit->code == 0) << cmake.standardOutput() << cmake.standardError();
    }

    void expectEngineInstalled() const {
        for (const fs::path& program : {fs::path("Kestrin"), fs::path("Dlls") / "Kestrin-I2"}) {
            EXPECT_TRUE(fs::is_regular_file(game() / program)) << program;
            EXPECT_NE(fs::status(game() / program).permissions() & fs::perms::owner_exec, fs::perms::none)
                << program;
        }
        EXPECT_TRUE(fs::exists(game() / "Dlls" / fs::path(KESTRIN_ENGINE_PATH).filename()));
    }

    TempFolder m_folder{"kestrin-install"};
};

TEST_F(InstallTest, InstallingTheEngineOverAGameLeavesEveryFileOfTheGameByteIdentical) {
    for (const auto& [path, content] : kAuthorsGame) {
        fs::create_directories((game() / path).parent_path());
        writeTextFile(game() / path, content);
    }

    install();

    expectEngineInstalled();
    FileContents after = filesUnder(game());
    for (const auto& [path, content] : kAuthorsGame) {
        ASSERT_EQ(after.count(path), 1u) << path << " was removed";
        EXPECT_EQ(after[path], content) << path << " was written over";
        after.erase(path);
    }
    // Nothing but the engine came in.
    for (const auto& [path, content] : after) {
        EXPECT_TRUE(path == "Kestrin" || *path.begin() == "Dlls") << path << " was added";
    }
}

TEST_F(InstallTest, TheSampleComponentLaysOutTheRepositorysSampleGameBesideTheEngine) {
    install();
    install({"--component", "sample"});

    expectEngineInstalled();
    const FileContents installed = filesUnder(game());
    for (const auto& [path, content] : filesUnder(sampleGameFolder())) {
        ASSERT_EQ(installed.count(path), 1u) << path << " is missing";
        EXPECT_EQ(installed.at(path), content) << path;
    }
    ASSERT_EQ(installed.count("Fonts/ipag.ttf"), 1u);
    EXPECT_EQ(installed.at("Fonts/ipag.ttf"), readTextFile(KESTRIN_SAMPLE_FONT));
}

} // namespace
