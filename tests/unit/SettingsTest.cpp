/*
 * Tests how loading the novel settings turns settings.xml into program state and what it writes
 * back to disk. A test writes a settings file into a temporary game folder, runs the load, then
 * checks three results: the state in Core, the file as it is now stored, and the text of the log
 * or of stderr. The fixture sets the base directory that file lookups start from and opens the log
 * inside the game folder. Reading the log closes it, so a test does that after its last load.
 * Further cases cover the save folder, the global variable file and the window icon.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include <SFML/Graphics/Image.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NWindow.h"
#include "NovelState.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "Utility/NHelper.h"
#include "support/SampleGame.h"
#include "support/TempFolder.h"
#include "unit/ArchiveMaker.h"

using namespace kst;
namespace fs = std::filesystem;

namespace {

// Gives each test a game folder with an empty Config folder, an open log, an empty main script and
// a preview novel state. No settings file exists until the test writes one.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KESTRIN_DIALOGS", "no", 1);
        fs::create_directories(m_game / "Config");
        NHelper::setBaseDirectory(m_game.wstring() + L"/");
        // The log file lies in the game folder, so that folder must exist first; creating Config
        // above makes both. A failed ASSERT here makes gtest skip the test body, while TearDown
        // still runs.
        ASSERT_TRUE(LogMgr::GetInstance()->Open((m_game / "debug.txt").wstring()));
        ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
        Core::InitPreviewNovelState();
    }
    // Runs before the members are destroyed, so the log file is closed while m_folder still
    // exists. Only the icon tests fill the texture pool; for the others the reset does nothing.
    void TearDown() override {
        Core::texturePool.reset();
        LogMgr::CloseInstance();
        ParserMgr::CloseInstance();
    }

    // Replaces the whole file, so attributes that an earlier load wrote back are gone again. The
    // arguments are pasted in as raw XML attributes without escaping: NovelTitle="Tale" gives
    // <Settings NovelTitle="Tale"/> and an empty GameSettings element.
    void writeSettings(const std::string& settingsAttributes, const std::string& gameAttributes = "") {
        test::writeTextFile(configSettings(), "<Marrowind><Settings " + settingsAttributes +
                                                  "/><GameSettings " + gameAttributes + "/></Marrowind>");
    }
    static bool load() { return NWindow::GetInstance()->loadNovelSettings(); }

    fs::path configSettings() const { return m_game / "Config" / "settings.xml"; }
    // An attribute of the file as it is now; "<missing>" when it is not there.
    std::string stored(const fs::path& file, const char* element, const char* name) const {
        // The test is for presence, not for content: an attribute that exists with an empty value
        // returns "", as displayFPS does after a first load. If the file does not parse, the
        // expectation fails and the empty document gives "<missing>".
        pugi::xml_document document;
        EXPECT_TRUE(document.load_file(file.c_str()));
        auto attribute = document.child("Marrowind").child(element).attribute(name);
        return attribute ? attribute.value() : "<missing>";
    }
    std::string storedSetting(const char* name) const { return stored(configSettings(), "Settings", name); }
    std::string logText() const {
        // Closing the log first brings the queued lines to the file. Lines logged after this call
        // are not in the returned text, so a test that searches more than once keeps the string.
        LogMgr::CloseInstance();
        return test::readTextFile(m_game / "debug.txt");
    }
    static VariableTable& variables() { return Core::SysVars()->variables.getCurrent(); }
    std::wstring base() const { return m_game.wstring() + L"/"; }

    // Must be declared before m_game, whose initializer uses it. The game sits one level below,
    // which leaves room for data homes, link targets and staging folders outside the game.
    test::TempFolder m_folder{"kestrin-settings"};
    // The last part of this path matters: a game without a project folder or title saves under the
    // name "game".
    fs::path m_game = m_folder / "game";
};

TEST_F(SettingsTest, MissingAttributesAreAddedWithTheirDefaultsAndWrittenBackWithTabs) {
    writeSettings(R"(NovelTitle="Tale" InitialScript="main.txt")");
    ASSERT_TRUE(load());

    // The project folder defaults to the title, so "Tale" appears here although the file never
    // named a folder.
    EXPECT_EQ(storedSetting("sysProjectFolder"), "Tale");
    EXPECT_EQ(storedSetting("writeDirectoryType"), "0");
    EXPECT_EQ(storedSetting("sysMemoryManagementType"), "0");
    EXPECT_EQ(storedSetting("displayFPS"), "");
    EXPECT_EQ(storedSetting("Icon"), "<missing>"); // added after the save
    EXPECT_EQ(storedSetting("InitialScript"), "main.txt");

    std::string text = test::readTextFile(configSettings());
    // rfind with position 0 can only match at the very start, so this is a "starts with" check. It
    // also shows that the save adds the XML declaration, which writeSettings leaves out.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<Marrowind>\n\t<Settings ", 0), 0u) << text;
    EXPECT_NE(text.find("\n\t<GameSettings />\n"), std::string::npos) << text;
    // Neither a temporary file nor a second settings file in the base directory may remain after
    // the write-back.
    EXPECT_FALSE(fs::exists(configSettings().string() + ".tmp"));
    EXPECT_FALSE(fs::exists(m_game / "settings.xml"));

    auto* sysVars = Core::SysVars();
    EXPECT_EQ(sysVars->projectFolder, L"Tale");
    EXPECT_EQ(sysVars->writeDirectory, base());
    EXPECT_EQ(sysVars->memoryManagementType, 0);
    EXPECT_EQ(sysVars->textSkipMethod, 0); // a plain read of a missing attribute
    EXPECT_FALSE(Core::CoreVars()->showFps);
    EXPECT_EQ(NHelper::settingsPath(), configSettings().wstring());
    EXPECT_NE(logText().find("file:" + configSettings().string() + " exists. fine. \n"), std::string::npos);
}

TEST_F(SettingsTest, RealGameSettingsBecomeSettingVariablesInFixedNotation) {
    writeSettings(R"(NovelTitle="Tale")",
                  R"(qv_sysMasterVolume="80" qv_sysBgmVolume="abc" qv_sysTextSpeed="-2.5")");
    ASSERT_TRUE(load());
    // All seven variables must exist whatever the file holds. A number gets six decimals, so "80"
    // becomes 80.000000; text that is no number and an absent attribute both become 0.000000.
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"qv_sysMasterVolume", L"80.000000"}, {L"qv_sysBgmVolume", L"0.000000"},
        {L"qv_sysSfxVolume", L"0.000000"},     {L"qv_sysVoiceVolume", L"0.000000"},
        {L"qv_sysTextSpeed", L"-2.500000"},    {L"qv_sysAutoSpeed", L"0.000000"},
        {L"qv_sysAutoWait", L"0.000000"},
    };
    for (const auto& [name, literal] : expected) {
        // ASSERT stops the test here, because at() below would throw for a name that is not in the
        // table.
        ASSERT_EQ(variables().count(name), 1u) << NHelper::ws2s(name);
        const VarRecord& record = variables().at(name);
        EXPECT_EQ(record.literal, literal) << NHelper::ws2s(name);
        EXPECT_EQ(record.type, static_cast<std::uint8_t>(VarType::NUMBER));
        EXPECT_EQ(record.range, static_cast<std::uint8_t>(VarRange::SETTING));
    }
    EXPECT_NE(logText().find("WARNING. settings attribute qv_sysBgmVolume is not a number: abc \n"),
              std::string::npos);
}

TEST_F(SettingsTest, SettingsAreReadIntoTheState) {
    // Values given in the file win over the defaults: the title is "Tale", yet the project folder
    // stays "TaleData" in the state and in the file.
    writeSettings(R"(NovelTitle="Tale" sysProjectFolder="TaleData" MsgboxScript="msgbox.txt" )"
                  R"(sysMemoryManagementType="3" displayFPS="true")",
                  R"(qv_sysTextSkipMethod="2" qv_sysVoicePlayType="1")");
    ASSERT_TRUE(load());
    auto* sysVars = Core::SysVars();
    EXPECT_EQ(sysVars->msgboxScript, L"msgbox.txt");
    EXPECT_EQ(sysVars->projectFolder, L"TaleData");
    EXPECT_EQ(sysVars->memoryManagementType, 3);
    EXPECT_EQ(sysVars->textSkipMethod, 2);
    EXPECT_EQ(sysVars->voicePlayType, 1);
    EXPECT_TRUE(Core::CoreVars()->showFps);
    EXPECT_EQ(storedSetting("sysProjectFolder"), "TaleData");
}

TEST_F(SettingsTest, FrameRateStaysShownWhenTheFileIsReadAgain) {
    writeSettings(R"(NovelTitle="Tale" displayFPS="true")");
    ASSERT_TRUE(load());
    // The second load reads "false", but showFps lies in CoreVars and must keep the true set by
    // the first load.
    writeSettings(R"(NovelTitle="Tale" displayFPS="false")");
    Core::pushNovelStateCopy(); // test play reads the file for its copy
    ASSERT_TRUE(load());
    EXPECT_TRUE(Core::CoreVars()->showFps);
}

TEST_F(SettingsTest, SettingsFileInTheBaseDirectoryIsFoundAndLaterSavesGoThere) {
    // Without the Config folder the first place to look has no file, so the load falls back to the
    // base directory.
    fs::remove_all(m_game / "Config");
    test::writeTextFile(m_game / "settings.xml", R"(<Marrowind><Settings NovelTitle="Tale"/></Marrowind>)");
    ASSERT_TRUE(load());
    EXPECT_EQ(NHelper::settingsPath(), (m_game / "settings.xml").wstring());
    EXPECT_EQ(stored(m_game / "settings.xml", "Settings", "sysProjectFolder"), "Tale");
    // GameSettings is made when the file has none: setting variables are written into it later.
    EXPECT_NE(test::readTextFile(m_game / "settings.xml").find("<GameSettings />"), std::string::npos);

    // Even once the other place holds a file, the one found first stays in use.
    fs::create_directories(m_game / "Config");
    test::writeTextFile(configSettings(), R"(<Marrowind><Settings NovelTitle="Other"/></Marrowind>)");
    ASSERT_TRUE(load());
    // "Tale" rather than "Other" shows which of the two files was read.
    EXPECT_EQ(Core::SysVars()->projectFolder, L"Tale");
}

TEST_F(SettingsTest, MissingSettingsFileFailsAndCreatesNothing) {
    // Messages shown to the player are read from stderr here. gtest allows one capture at a time,
    // and GetCapturedStderr ends it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load());
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(configSettings()));
    EXPECT_FALSE(fs::exists(m_game / "settings.xml"));
    // The first place is tried quietly; only the second is shown.
    EXPECT_EQ(shown.find("Config/settings.xml"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Xml file (" + (m_game / "settings.xml").string() + ") not found.\n"),
              std::string::npos)
        << shown;
    // A failed search leaves no path behind that a later save could use.
    EXPECT_EQ(NHelper::settingsPath(), L"");
}

TEST_F(SettingsTest, AFolderIsNoXmlFile) {
    // A game without a command file names the folder "Config/" itself.
    pugi::xml_document document;
    // Starts as true so that the false checked below must have been written by loadXmlFile.
    bool parsed = true;
    EXPECT_FALSE(NHelper::loadXmlFile(document, base() + L"Config/", true, &parsed));
    EXPECT_FALSE(parsed);
    EXPECT_NE(logText().find("Xml file (" + (m_game / "Config").string() + "/) not found.\n"),
              std::string::npos);
}

TEST_F(SettingsTest, BrokenSettingsFileFailsAndIsLeftByteIdentical) {
    // The same file one level up would load: a broken file is never passed over for another one.
    test::writeTextFile(m_game / "settings.xml", R"(<Marrowind><Settings NovelTitle="Tale"/></Marrowind>)");
    const std::pair<std::string, std::string> brokenFiles[] = {
        {"mismatched", R"(<Marrowind><Settings NovelTitle="Tale"></Marrowind>)"},
        {"empty", ""},
        {"cut short", "<Marrowind><Settings NovelTitle=\"Ta"},
        {"not XML", "NovelTitle=Tale\n"},
    };
    // Each round must reach GetCapturedStderr, or the next CaptureStderr would find a capture
    // still running. That is why load() is checked with EXPECT, which goes on after a failure, and
    // not with ASSERT.
    for (const auto& [kind, bytes] : brokenFiles) {
        test::writeTextFile(configSettings(), bytes);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load()) << kind;
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(test::readTextFile(configSettings()), bytes) << kind;
        EXPECT_FALSE(fs::exists(configSettings().string() + ".tmp")) << kind;
        EXPECT_NE(shown.find("ERROR. Xml file (" + configSettings().string() + ") could not be parsed: "),
                  std::string::npos)
            << kind << ": " << shown;
    }
    // A load would have added sysProjectFolder to this file, so its absence proves that the file
    // one level up was not used.
    EXPECT_EQ(stored(m_game / "settings.xml", "Settings", "sysProjectFolder"), "<missing>");
    std::string log = logText();
    EXPECT_NE(log.find("ERROR. Xml file (" + configSettings().string() + ") could not be parsed: "),
              std::string::npos);
    EXPECT_NE(log.find(" at offset "), std::string::npos) << log;
}

TEST_F(SettingsTest, FileBrokenAfterALoadIsNotSavedOver) {
    writeSettings(R"(NovelTitle="Tale")");
    pugi::xml_document earlier;
    ASSERT_TRUE(NHelper::loadSettingsXml(earlier));

    const std::string broken = "<Marrowind><Settings NovelTitle=\"Tale\"";
    test::writeTextFile(configSettings(), broken);
    pugi::xml_document later;
    EXPECT_FALSE(NHelper::loadSettingsXml(later));
    // The document "earlier" was parsed without error, yet it may not be saved either: after the
    // failed load the file on disk holds text that a save would destroy.
    EXPECT_FALSE(NHelper::saveSettingsXml(earlier));
    EXPECT_FALSE(NHelper::saveSettingsXml(later));
    EXPECT_EQ(test::readTextFile(configSettings()), broken);

    // Mended on disk, it loads and saves again.
    writeSettings(R"(NovelTitle="Tale")");
    ASSERT_TRUE(NHelper::loadSettingsXml(later));
    EXPECT_TRUE(NHelper::saveSettingsXml(later));
}

TEST_F(SettingsTest, WriteDirectoryInTheUserDataFolder) {
    auto dataHome = m_folder / "home" / "share"; // does not exist yet
    // The variable stays set in the process environment, so each test with writeDirectoryType="1"
    // sets its own value before it loads.
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    writeSettings(R"(NovelTitle="Tale" writeDirectoryType="1")");
    ASSERT_TRUE(load());
    // The load has to create the whole chain of missing folders, from "home" down to SaveData.
    EXPECT_TRUE(fs::is_directory(dataHome / "Tale" / "SaveData"));
    EXPECT_EQ(Core::SysVars()->writeDirectory, dataHome.wstring() + L"/Tale/");
    EXPECT_EQ(storedSetting("sysProjectFolder"), "Tale");
    EXPECT_EQ(storedSetting("writeDirectoryType"), "1");
}

TEST_F(SettingsTest, ProjectFolderNeverLeavesTheUserDataFolder) {
    auto dataHome = m_folder / "outer" / "data";
    fs::create_directories(dataHome);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // Each slash or backslash becomes an underscore, so "../escape" gives ".._escape" and keeps
    // its dots. A name that is only "." or ".." has its dots replaced too, because as a path it
    // would mean the data home itself or its parent.
    const std::pair<std::string, std::string> cases[] = {
        {"../escape", ".._escape"},
        {"..", "__"},
        {".", "_"},
        {"Fate/stay night", "Fate_stay night"},
        {"/etc/kestrin", "_etc_kestrin"},
        {"a\\..\\b", "a_.._b"},
    };
    for (const auto& [title, folder] : cases) {
        writeSettings("NovelTitle=\"" + title + "\" writeDirectoryType=\"1\"");
        ASSERT_TRUE(load()) << title;
        EXPECT_EQ(Core::SysVars()->writeDirectory, NHelper::s2ws((dataHome / folder).string() + "/"))
            << title;
        EXPECT_TRUE(fs::is_directory(dataHome / folder / "SaveData")) << title;
        // The setting itself is the game's; only the folder made from it is changed.
        EXPECT_EQ(storedSetting("sysProjectFolder"), title);
    }
    // An unchanged ".." or "../escape" would have left a folder here, beside "data".
    for (const auto& entry : fs::directory_iterator(m_folder / "outer")) {
        EXPECT_EQ(entry.path().filename(), "data");
    }
    // An unchanged "." would have put SaveData straight into the data home.
    EXPECT_FALSE(fs::exists(m_folder / "outer" / "data" / "SaveData"));
    EXPECT_NE(logText().find("WARNING. sysProjectFolder (../escape) is not a plain folder name"),
              std::string::npos);
}

// A game without a project folder or a title would share one save folder with every other such game.
TEST_F(SettingsTest, AGameWithoutAProjectFolderNameSavesUnderItsFolderName) {
    auto dataHome = m_folder / "data";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // With an empty title the default for sysProjectFolder is empty as well, so the name has to
    // come from the game folder.
    writeSettings(R"(NovelTitle="" writeDirectoryType="1")");
    ASSERT_TRUE(load());
    EXPECT_EQ(Core::SysVars()->writeDirectory, dataHome.wstring() + L"/game/");
    EXPECT_TRUE(fs::is_directory(dataHome / "game" / "SaveData"));
    EXPECT_FALSE(fs::exists(dataHome / "SaveData"));
    EXPECT_NE(logText().find("WARNING. sysProjectFolder and NovelTitle are empty; the save data goes to the "
                             "folder game"),
              std::string::npos);
}

// The write-back follows a symbolic link to the file it names, and the file stays as private as it was.
TEST_F(SettingsTest, ASymbolicLinkStaysALinkAndTheFileKeepsItsPermissions) {
    fs::path real = m_folder / "shared" / "settings.xml";
    fs::create_directories(real.parent_path());
    test::writeTextFile(real, R"(<Marrowind><Settings NovelTitle="Tale"/><GameSettings/></Marrowind>)");
    // Group may read and others get nothing. A file newly made with common default permissions
    // would differ, so a save that loses the old mode is noticed.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, configSettings());
    ASSERT_TRUE(load());
    // Renaming a new file over the link's own path would turn the link into a regular file.
    EXPECT_TRUE(fs::is_symlink(configSettings()));
    EXPECT_EQ(stored(real, "Settings", "sysProjectFolder"), "Tale");
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const auto& entry : fs::directory_iterator(m_game / "Config")) {
        EXPECT_EQ(entry.path().filename(), "settings.xml") << "left beside the link";
    }
}

TEST_F(SettingsTest, GlobalVariablesAreReadFromTheGlobalFile) {
    writeSettings(R"(NovelTitle="Tale")");
    fs::create_directories(m_game / "SaveData");
    // The file has two top-level elements, and only the var children of GlobalVars become
    // variables. The &quot; entities are decoded by the XML parser, so the literal of g_name keeps
    // its quotation marks.
    test::writeTextFile(m_game / "SaveData" / "global0.xml",
                        "<GlobalVars>"
                        "<var var_name=\"g_count\" type=\"3\" literal=\"5\" range=\"2\"/>"
                        "<!-- a comment is no variable -->"
                        "<var var_name=\"g_name\" type=\"4\" literal=\"&quot;Ann&quot;\" range=\"2\"/>"
                        "</GlobalVars><ReadTracker><Script name=\"main.txt\"/></ReadTracker>");
    ASSERT_TRUE(load());
    ASSERT_EQ(variables().count(L"g_count"), 1u);
    EXPECT_EQ(variables().at(L"g_count").literal, L"5");
    EXPECT_EQ(variables().at(L"g_count").type, 3);
    EXPECT_EQ(variables().at(L"g_count").range, 2);
    ASSERT_EQ(variables().count(L"g_name"), 1u);
    EXPECT_EQ(variables().at(L"g_name").literal, L"\"Ann\"");
    EXPECT_EQ(variables().at(L"g_name").type, 4);
    // An empty name would mean that a node without a var_name had been stored as a variable.
    EXPECT_EQ(variables().count(L""), 0u);
}

TEST_F(SettingsTest, MissingOrBrokenGlobalFileGivesNoGlobalVariables) {
    writeSettings(R"(NovelTitle="Tale")");
    ASSERT_TRUE(load());
    EXPECT_EQ(variables().size(), 7u); // the real game settings only
    std::string globalPath = m_game.string() + "/SaveData/global0.xml";

    fs::create_directories(m_game / "SaveData");
    // The closing GlobalVars tag is left out, so even the complete var element before it must not
    // be taken over.
    const std::string broken = "<GlobalVars><var var_name=\"g_count\" type=\"3\" literal=\"5\" range=\"2\"/>";
    test::writeTextFile(globalPath, broken);
    Core::pushNovelStateCopy();
    ASSERT_TRUE(load());
    EXPECT_EQ(variables().count(L"g_count"), 0u);
    EXPECT_EQ(test::readTextFile(globalPath), broken);
    EXPECT_NE(logText().find("(Core::Init) " + globalPath + " not found. This is fine. \n"),
              std::string::npos);
}

TEST_F(SettingsTest, MissingIconIsLoggedAndAPresentOneIsNot) {
    Core::texturePool = std::make_unique<ResourcePool<Texture>>();
    writeSettings(R"(NovelTitle="Tale" Icon="missing.png")");
    // A missing icon is only logged; the load still succeeds.
    ASSERT_TRUE(load());
    fs::create_directories(m_game / "Images");
    sf::Image icon;
    icon.create(16, 16, sf::Color::Red);
    ASSERT_TRUE(icon.saveToFile((m_game / "Images" / "icon.png").string()));
    writeSettings(R"(NovelTitle="Tale" Icon="icon.png")");
    ASSERT_TRUE(load());
    std::string log = logText();
    EXPECT_NE(log.find("ERROR. icon does not exist:missing.png \n"), std::string::npos) << log;
    // The log covers both loads and does hold the line for missing.png, so this search has to name
    // icon.png.
    EXPECT_EQ(log.find("icon does not exist:icon.png"), std::string::npos) << log;
}

// A packaged game ships its images in the archives only; its icon is one of them.
TEST_F(SettingsTest, AnIconFromTheImagesArchiveIsFound) {
    Core::texturePool = std::make_unique<ResourcePool<Texture>>();
    sf::Image icon;
    icon.create(16, 16, sf::Color::Blue);
    // Staging lies outside the game folder, so the archive is the only place in the game that
    // holds the image.
    fs::path staging = m_folder / "staging";
    fs::create_directories(staging / "Images");
    ASSERT_TRUE(icon.saveToFile((staging / "Images" / "icon.png").string()));
    ASSERT_TRUE(test::packArchive(m_game / "Data" / "data003.qvdat", staging, {"Images/icon.png"},
                                  test::ZipMethod::Deflate, test::archiveKey()));
    writeSettings(R"(NovelTitle="Tale" Icon="icon.png")");
    ASSERT_TRUE(load());
    std::string log = logText();
    EXPECT_EQ(log.find("icon does not exist"), std::string::npos) << log;
    // The absence of an error alone would not show where the icon came from; this line shows that
    // something was loaded from a stream.
    EXPECT_NE(log.find("LOAD METHOD SET: LOAD_FROM_STREAM"), std::string::npos) << log;
}

} // namespace
