// The player's start: the base directory, the log of the start, the title, the first script and the
// game state, and the settings that stop the start.
#include "StartupFixture.h"

#include <cstdlib>

#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Resources/Font.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"

using namespace kst;
using namespace kst::test;

namespace {

class StartupTest : public StartupFixture {
protected:
    // The positions of the texts in the log, each searched after the one before; npos when missing.
    static void expectInOrder(const std::string& log, const std::vector<std::string>& texts) {
        std::size_t from = 0;
        for (const auto& text : texts) {
            std::size_t at = log.find(text, from);
            EXPECT_NE(at, std::string::npos) << "not found after offset " << from << ": " << text;
            if (at != std::string::npos) {
                from = at + text.size();
            }
        }
    }
};

struct BaseDirectoryCase {
    const char* name;
    const char* game;  // the game folder inside the temporary folder
    const char* start; // where the program starts, inside the game folder
    const wchar_t* baseDirectory;
};

std::ostream& operator<<(std::ostream& out, const BaseDirectoryCase& c) {
    return out << c.name;
}

class BaseDirectoryTest : public StartupTest, public ::testing::WithParamInterface<BaseDirectoryCase> {};

TEST_P(BaseDirectoryTest, GameFilesAreFoundFromWhereThePlayerStarts) {
    const auto& c = GetParam();
    makeGame(gameOf(640, 480), {{"qv_sysWindowMode", "1"}}, c.game, c.start);
    ASSERT_NE(CreateRenderWindow_Simple(nullptr, nullptr), 0u);
    EXPECT_EQ(NHelper::baseDirectory(), c.baseDirectory);
    // The settings, the script and the log all come from the game folder.
    EXPECT_EQ(ParserMgr::GetInstance()->MainParser()->getScriptText(), NHelper::s2ws(kScript));
    EXPECT_EQ(storedGameSetting("qv_win_width"), "640");
    EXPECT_NE(logText().find("DLL VERSION: 7.1.0"), std::string::npos);
}

const BaseDirectoryCase kBaseDirectoryCases[] = {
    {"GameFolder", "Tale", "", L""},
    {"DllsFolder", "Tale", "Dlls", L"../"},
    // Only the last folder counts: a game that merely lies somewhere below a "Dlls" is its own base.
    {"DllsInAFolderName", "MyDlls/Tale", "", L""},
    {"DllsFurtherUp", "Dlls/Tale", "", L""},
};

INSTANTIATE_TEST_SUITE_P(Folders, BaseDirectoryTest, ::testing::ValuesIn(kBaseDirectoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, LogsTheStartInOrder) {
    makeGame(gameOf(640, 480), {{"qv_sysWindowMode", "1"}});
    ASSERT_NE(CreateRenderWindow_Simple(nullptr, nullptr), 0u);
    expectInOrder(logText(), {"\nDLL VERSION: 7.1.0\n", "\nDirectory: ", "Engine Usage: application \n",
                              "\nOpenGL VERSION: ", "Renderer: ", "GLSL version: ", "OpenGL depth_bits:",
                              "Max Texture size:", "[DLL::InitNovelSettings] COMPLETE\n",
                              "[DLL::CreateRenderWindow] COMPLETE\n\n"});
}

TEST_F(StartupTest, TheGameStartsOnItsInitialScriptWithTitleStateAndPools) {
    makeGame(gameOf(640, 480), {{"qv_sysWindowMode", "1"}});
    KstWindowHandle handle = CreateRenderWindow_Simple(nullptr, nullptr);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(Core::pRenderWindow);
    EXPECT_EQ(handle, Core::pRenderWindow->getSystemHandle());

    auto* vars = Core::CoreVars();
    EXPECT_EQ(vars->windowTitle, L"Tale -Kestrin ");
    EXPECT_EQ(vars->renderWindowHandle, handle);
    EXPECT_TRUE(vars->isApplication);
    EXPECT_TRUE(vars->gameMode);
    EXPECT_FALSE(vars->gameOver);
    EXPECT_NE(Core::SysVars(), nullptr);
    EXPECT_TRUE(Core::texturePool);
    EXPECT_TRUE(Core::fontPool);

    auto main = ParserMgr::GetInstance()->MainParser();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->getScriptName(), L"main.txt");
    EXPECT_EQ(main->getScriptText(), NHelper::s2ws(kScript));
    // The player starts reading at once.
    EXPECT_GE(main->getCurLine(), 1);

    auto settings = Core::pRenderWindow->getSettings();
    EXPECT_TRUE(settings.majorVersion > 2 || (settings.majorVersion == 2 && settings.minorVersion >= 1));
    UpdateRenderWindow();
    EXPECT_FALSE(getGameOver());
}

TEST_F(StartupTest, DisableDebugLogWritesNoLog) {
    auto settings = gameOf(640, 480);
    settings["disableDebugLog"] = "true";
    makeGame(settings, {{"qv_sysWindowMode", "1"}});
    ASSERT_NE(CreateRenderWindow_Simple(nullptr, nullptr), 0u);
    LogMgr::CloseInstance();
    EXPECT_FALSE(std::filesystem::exists(m_game / "debug.txt"));
}

struct RefusalCase {
    const char* name;
    Attributes settings;
    const char* logged; // in the log, when the log is open by then; empty for nothing to check
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

class StartupRefusalTest : public StartupTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StartupRefusalTest, RefusesWithoutAWindow) {
    const auto& c = GetParam();
    makeGame(c.settings, {{"qv_sysWindowMode", "1"}});
    EXPECT_EQ(CreateRenderWindow_Simple(nullptr, nullptr), 0u);
    EXPECT_FALSE(Core::pRenderWindow);
    EXPECT_EQ(Core::SysVars(), nullptr);
    if (*c.logged) {
        EXPECT_NE(logText().find(c.logged), std::string::npos);
    }
}

Attributes with(Attributes attributes, const std::string& name, const char* value) {
    if (value) {
        attributes[name] = value;
    } else {
        attributes.erase(name);
    }
    return attributes;
}

const RefusalCase kRefusalCases[] = {
    {"UnknownApplicationSize", with(gameOf(640, 480), "ApplicationSize", "Huge"), ""},
    {"MissingApplicationSize", with(gameOf(640, 480), "ApplicationSize", nullptr), ""},
    {"ZeroWidth", with(gameOf(640, 480), "Width", "0"), "invalid render size width:0 height:480"},
    {"MissingHeight", with(gameOf(640, 480), "Height", nullptr), "invalid render size width:640 height:0"},
    {"NegativeWidth", with(gameOf(640, 480), "Width", "-5"), "invalid render size width:-5"},
    // Past what X or one texture allows: the window would stall its creation or hang it.
    {"WidthPastTheLargestTexture", with(gameOf(640, 480), "Width", "40000"),
     "invalid render size width:40000 height:480"},
    {"HeightPastX", with(gameOf(640, 480), "Height", "99999999"),
     "invalid render size width:640 height:99999999"},
};

INSTANTIATE_TEST_SUITE_P(Settings, StartupRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, NoSettingsFileNoWindow) {
    makeGame(gameOf(640, 480), {});
    std::filesystem::remove(settingsPath());
    EXPECT_EQ(CreateRenderWindow_Simple(nullptr, nullptr), 0u);
    EXPECT_FALSE(Core::pRenderWindow);
}

// Mesa reports the version it is told to; the start must refuse a context below 2.1.
TEST_F(StartupTest, RefusesOpenGLBelowTwoPointOne) {
    ASSERT_EQ(setenv("MESA_GL_VERSION_OVERRIDE", "2.0", 1), 0);
    makeGame(gameOf(640, 480), {{"qv_sysWindowMode", "1"}});
    EXPECT_EQ(CreateRenderWindow_Simple(nullptr, nullptr), 0u);
    EXPECT_EQ(Core::SysVars(), nullptr);
    std::string log = logText();
    EXPECT_NE(log.find("\nOpenGL VERSION: 2.0\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR: Kestrin requires OpenGL Version 2.1 and up. Current version: 2.0."),
              std::string::npos);
    EXPECT_EQ(log.find("[DLL::CreateRenderWindow] COMPLETE"), std::string::npos);
}

} // namespace
