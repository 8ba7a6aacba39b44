#pragma once
// A game folder under the temporary folder with a settings file and a main script, made the current
// directory for the test, as the player finds its game. Every test runs in its own process, so each
// start-up is the process's first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/VideoMode.hpp>

#include <kestrin/platform/Platform.h>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Interface/EngineExports.h"
#include "support/TempFolder.h"

namespace kst::test {

using Attributes = std::map<std::string, std::string>;

inline std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The Settings of a game with the given resolution (its view size), with the sample's command file.
inline Attributes gameOf(int width, int height) {
    return {{"NovelTitle", "Tale"},
            {"InitialScript", "main.txt"},
            {"ApplicationSize", "Window"},
            {"lang", "eng"},
            {"CommandFile", "commands.xml"},
            {"Width", std::to_string(width)},
            {"Height", std::to_string(height)}};
}

class StartupFixture : public ::testing::Test {
protected:
    static constexpr const char* kScript = "\"Hello.\"\n~\n";

    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        m_game = m_folder.path();
        m_previousDirectory = platform::currentDirectory();
    }

    void TearDown() override {
        CloseCore();
        DestroyRenderWindow();
        platform::setCurrentDirectory(m_previousDirectory);
    }

    // The game lies in `game` (a sub-folder of the temporary folder when given); the test starts in
    // `start`, relative to the game folder.
    void makeGame(const Attributes& settings, const Attributes& gameSettings, const std::string& game = "",
                  const std::string& start = "") {
        if (!game.empty()) {
            m_game = m_folder.path() / game;
        }
        std::filesystem::create_directories(m_game / "Config");
        std::filesystem::create_directories(m_game / "Scripts");
        std::ofstream(m_game / "Scripts" / "main.txt", std::ios::binary) << kScript;
        std::filesystem::copy_file(std::filesystem::path(KESTRIN_SOURCE_DIR) / "sample" / "Config" /
                                       "commands.xml",
                                   m_game / "Config" / "commands.xml");

        pugi::xml_document document;
        auto root = document.append_child("Marrowind");
        auto settingsNode = root.append_child("Settings");
        for (const auto& [name, value] : settings) {
            settingsNode.append_attribute(name.c_str()) = value.c_str();
        }
        auto gameNode = root.append_child("GameSettings");
        for (const auto& [name, value] : gameSettings) {
            gameNode.append_attribute(name.c_str()) = value.c_str();
        }
        ASSERT_TRUE(document.save_file(settingsPath().c_str(), "\t"));

        auto startFolder = m_game / start;
        std::filesystem::create_directories(startFolder);
        ASSERT_TRUE(platform::setCurrentDirectory(startFolder.string()));
    }

    std::filesystem::path settingsPath() const { return m_game / "Config" / "settings.xml"; }
    std::string settingsText() const { return readWholeFile(settingsPath()); }

    // A GameSettings attribute as the file holds it now; "<missing>" when it is not there.
    std::string storedGameSetting(const char* name) const {
        pugi::xml_document document;
        document.load_file(settingsPath().c_str());
        auto attribute = document.child("Marrowind").child("GameSettings").attribute(name);
        return attribute ? attribute.as_string() : "<missing>";
    }

    // The log as written so far; closing it writes the lines still queued.
    std::string logText() const {
        LogMgr::CloseInstance();
        return readWholeFile(m_game / "debug.txt");
    }

    static platform::Rect clientRect() {
        auto rect = platform::windowClientRect(Core::pRenderWindow->getSystemHandle());
        return rect ? *rect : platform::Rect{-1, -1, -1, -1};
    }

    // The expectations of the window tests are for the test command's 1280 × 1024 screen.
    static bool onTestScreen() {
        auto desktop = sf::VideoMode::getDesktopMode();
        return desktop.width == 1280 && desktop.height == 1024;
    }

    TempFolder m_folder{"kestrin-startup"};
    std::filesystem::path m_game;
    std::string m_previousDirectory;
};

// Checks a viewport against its expected fractions of the window.
inline void expectViewport(const sf::FloatRect& actual, const sf::FloatRect& expected) {
    constexpr float kTolerance = 1e-4f;
    EXPECT_NEAR(actual.left, expected.left, kTolerance);
    EXPECT_NEAR(actual.top, expected.top, kTolerance);
    EXPECT_NEAR(actual.width, expected.width, kTolerance);
    EXPECT_NEAR(actual.height, expected.height, kTolerance);
}

} // namespace kst::test

namespace kst::platform {

inline bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

inline std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    return out << "{" << rect.left << ", " << rect.top << ", " << rect.width << "x" << rect.height << "}";
}

} // namespace kst::platform
