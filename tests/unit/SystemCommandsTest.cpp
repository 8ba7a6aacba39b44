// The commands that talk to the engine: timers, the clear colour, ending the game, the voice play type,
// memory housekeeping, `open`, and the save-slot commands up to the game-state manager.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <SFML/Graphics/Image.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "97.CmdHandlers/SaveSlots.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "unit/MsgBoxScriptFixture.h"

using namespace kst;

namespace {

// The XML starts right after the opening parenthesis because a declaration must be the first thing
// in a document. There is no voice play type attribute here, which the voicePlayType test relies
// on.
const char kSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Marrowind><Settings lang="eng" CommandFile="commands.xml" /><GameSettings /></Marrowind>
)";

// Renames two options, so scripts here write `box` for msgboxSelect and `again` for repeat. The
// three questions have different texts, which lets a test tell which one was asked.
const char kCommandFile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ScriptStrings><Keywords><CmdOptions>
  <option name="msgboxSelect" custom="box"/>
  <option name="repeat" custom="again"/>
</CmdOptions></Keywords>
<DisplayStrings>
  <string name="Msg_saveOverwrite" custom="Overwrite?"/>
  <string name="Msg_loadConfirm" custom="Load?"/>
  <string name="Msg_saveDelete" custom="Delete?"/>
</DisplayStrings></ScriptStrings>
)";

class SystemCommandsTest : public test::MsgBoxScriptTest {
protected:
    SystemCommandsTest() : MsgBoxScriptTest(kSettings, kCommandFile) {}

    void SetUp() override {
        MsgBoxScriptTest::SetUp();
        // Saves go below the game folder, where slotFileExists() and thumbnailSize() look for
        // them.
        sysVars().writeDirectory = game.base();
    }

    // Creates the main parser on the first line only. Later lines share it, so a parser count of 1
    // means that no message box script is open.
    static void run(const std::wstring& line) {
        auto* parsers = ParserMgr::GetInstance();
        if (parsers->getParserCount() == 0) {
            parsers->CreateMainParser(L"main.txt", L"");
        }
        Services::TriggerParseExec(line);
    }
    // Makes a slot count as existing without a real save. The files hold placeholder text, and
    // saveSlotChanged() is needed because an earlier "does not exist" answer would still be
    // cached.
    void slotFiles(int slot) const {
        game.looseFile("SaveData/saveslot" + std::to_string(slot) + ".png", "png");
        game.looseFile("SaveData/saveslot" + std::to_string(slot) + ".xml", "<Info/>");
        CmdHandlers::saveSlotChanged(slot);
    }
    // Asks the disk itself, not the cache behind CmdHandlers::saveSlotExists().
    bool slotFileExists(int slot, const char* extension) const {
        return std::filesystem::exists(game.root() /
                                       ("SaveData/saveslot" + std::to_string(slot) + extension));
    }
    // The size of the slot's thumbnail; (0, 0) when it cannot be read.
    sf::Vector2u thumbnailSize(int slot) const {
        sf::Image image;
        const auto file = game.root() / ("SaveData/saveslot" + std::to_string(slot) + ".png");
        // The placeholder written by slotFiles() does not decode as a picture and gives (0, 0), so
        // a real size proves that a save replaced it.
        return image.loadFromFile(file.string()) ? image.getSize() : sf::Vector2u(0, 0);
    }
    // A box that shows "qv_msg_str" through `bg`, and waits.
    void answeringBox() { boxScript(L"bg box.png 1\nwait box\nbg box-done.png 1\n"); }
};

// ---- timers --------------------------------------------------------------------------------------------

TEST_F(SystemCommandsTest, TimersAreRecordedReplacedAndEnded) {
    run(L"timer blink 500 bg a.png 1");
    run(L"timer pulse 200 again bg b.png 1");
    // Reusing a name removes the old timer and appends the new one: blink moves from index 0 to 1,
    // behind pulse, and its duration goes from 500 to 300.
    run(L"timer blink 300 bg c.png 1");
    // A reference, so the checks after timerEnd see the shortened list.
    const auto& timers = sysVars().scriptTimers;
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0].name, L"pulse");
    EXPECT_TRUE(timers[0].repeat);
    // The `again` keyword is taken as the repeat flag and does not stay in the command.
    EXPECT_EQ(timers[0].command, L"bg b.png 1");
    EXPECT_EQ(timers[1].name, L"blink");
    EXPECT_FALSE(timers[1].repeat);
    EXPECT_EQ(timers[1].durationMs, 300);
    EXPECT_EQ(timers[1].command, L"bg c.png 1");
    run(L"timerEnd pulse");
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].name, L"blink");
}

TEST_F(SystemCommandsTest, ATimerWithAnEntitysNameIsRefused) {
    // Timers and entities share one set of names here: a character called hero blocks a timer of
    // that name.
    Core::Entities()->entityLayers[0].push_back(std::make_shared<NEntity>(NType::CHARACTER, L"hero"));
    game.openLog();
    run(L"timer hero 100 bg a.png 1");
    EXPECT_TRUE(sysVars().scriptTimers.empty());
    EXPECT_NE(game.closeLog().find("ERROR. (ExecuteTimer) name:'hero' is being used by a "),
              std::string::npos);
}

// The box is the script's own: while it is up, a timer that falls due must not run lines behind it.
TEST_F(SystemCommandsTest, ATimerDueWhileTheQuestionIsShownFiresOnceItIsAnswered) {
    answeringBox();
    // The slot must be occupied, or the save would go ahead without a question.
    slotFiles(2);
    // With a duration of 0 the timer is due at the first update, so only the open box can hold it
    // back.
    run(L"timer ping 0 bg ping.png 1");
    run(L"save 2 160 120");
    ASSERT_EQ(question(), L"\"Overwrite?\"");
    game.openLog();
    for (int frames = 0; frames < 3; ++frames) {
        CObjMgr::GetInstance()->UpdateEntities();
    }
    // Still listed and not fired after three updates: the timer is postponed, not lost.
    ASSERT_EQ(sysVars().scriptTimers.size(), 1u);
    EXPECT_FALSE(sysVars().scriptTimers[0].fired);

    answer(L"no");
    frame(); // the box reads on to its end
    CObjMgr::GetInstance()->UpdateEntities();
    // A timer without repeat leaves the list once it has fired, and the log shows that it fired
    // exactly once.
    EXPECT_TRUE(sysVars().scriptTimers.empty());
    EXPECT_EQ(test::occurrences(game.closeLog(), "exec timer func. name:ping"), 1u);
}

// ---- engine settings -----------------------------------------------------------------------------------

TEST_F(SystemCommandsTest, ClearRGBReadsHexAndDecimalAlike) {
    run(L"clearRGB #102030");
    // Taken by value, since the commands below change the current colour.
    const sf::Color hex = sysVars().clearColour.getCurrent();
    // Black in between proves that the decimal form really sets the colour. Hex 10, 20 and 30 are
    // 16, 32 and 48.
    run(L"clearRGB 0 0 0");
    run(L"clearRGB 16 32 48");
    EXPECT_EQ(hex, sf::Color(16, 32, 48, 255));
    EXPECT_EQ(sysVars().clearColour.getCurrent(), hex);
}

TEST_F(SystemCommandsTest, EndGameEndsOnlyThePlayersGame) {
    game.openLog();
    editorMode();
    Core::CoreVars()->gameMode = true; // the editor's test play
    run(L"endGame");
    // The game mode flag alone does not let endGame through: in the editor the command is only
    // logged.
    EXPECT_FALSE(Core::CoreVars()->gameOver);
    gameMode();
    run(L"endGame");
    EXPECT_TRUE(Core::CoreVars()->gameOver);
    // Ending the game also stops the current parser.
    EXPECT_EQ(ParserMgr::GetInstance()->CurParser()->getParserState(), ParserState::PARSE_STOP);
    const auto text = game.closeLog();
    EXPECT_NE(text.find("[ExecuteEndGame] EDITOR MODE) IGNORING CMD: endGame. \n"), std::string::npos);
    EXPECT_NE(text.find("[ExecuteEndGame] APPLICATION MODE) endGame. \n"), std::string::npos);
}

TEST_F(SystemCommandsTest, VoicePlayTypeRewritesTheSettingsOnlyOnAChange) {
    const auto settings = game.root() / "Config/settings.xml";
    // The first change writes the attribute into settings.xml; setting the same value again must
    // leave the file alone.
    run(L"voicePlayType 2");
    EXPECT_EQ(sysVars().voicePlayType, 2);
    EXPECT_NE(test::readBinaryFile(settings).find("qv_sysVoicePlayType=\"2\""), std::string::npos);
    game.looseFile("Config/settings.xml", kSettings); // a rewrite would bring the attribute back
    run(L"voicePlayType 2");
    EXPECT_EQ(test::readBinaryFile(settings).find("qv_sysVoicePlayType"), std::string::npos);
}

TEST_F(SystemCommandsTest, ReleaseUnusedMemoryDropsOnlyUnshownPicturesUnlessMemoryIsKept) {
    for (const char* name : {"shown.png", "gone.png"}) {
        sf::Image image;
        image.create(4, 4, sf::Color::Red);
        std::filesystem::create_directories(game.root() / "Images");
        ASSERT_TRUE(image.saveToFile((game.root() / "Images" / name).string()));
    }
    // The pool is created for this test alone and reset before it ends.
    Core::texturePool = std::make_unique<ResourcePool<Texture>>();
    std::shared_ptr<Texture> shown;
    std::shared_ptr<Texture> gone;
    ASSERT_TRUE(Core::texturePool->getNewResource(shown, L"Images/shown.png", false));
    ASSERT_TRUE(Core::texturePool->getNewResource(gone, L"Images/gone.png", false));
    // From here on only the pool holds gone.png, while `shown` still has a user outside it.
    gone.reset();

    game.openLog();
    // Type 1 keeps everything, so both entries survive the command; type 0 lets it release.
    sysVars().memoryManagementType = 1;
    run(L"releaseUnusedMemory");
    EXPECT_EQ(Core::texturePool->size(), 2u);
    sysVars().memoryManagementType = 0;
    run(L"releaseUnusedMemory");
    EXPECT_EQ(Core::texturePool->size(), 1u);
    std::shared_ptr<Texture> again;
    ASSERT_TRUE(Core::texturePool->getNewResource(again, L"Images/shown.png", false));
    EXPECT_EQ(again, shown); // the shown picture kept its entry
    const auto text = game.closeLog();
    // The local handles go before the pool, so no texture outlives it.
    shown.reset();
    again.reset();
    Core::texturePool.reset();

    // Two commands ran but only one header was logged: with memory kept, the command does not get
    // that far.
    EXPECT_EQ(test::occurrences(text, "\nReleaseUnusedMemory.\n"), 1u);
    const auto textures = text.find("Current texture pool:\n");
    const auto streams = text.find("\nCurrent stream pool:\n");
    ASSERT_NE(textures, std::string::npos);
    ASSERT_NE(streams, std::string::npos);
    EXPECT_LT(textures, streams);
    // One release pass covers two pools, textures first and then streams, and each reports its
    // state afterwards.
    EXPECT_EQ(test::occurrences(text, "After release:\n"), 2u);
}

// ---- open ----------------------------------------------------------------------------------------------

class OpenTest : public SystemCommandsTest {
protected:
    void SetUp() override {
        SystemCommandsTest::SetUp();
        // A stand-in xdg-open that records each argument it gets, one per line.
        const auto bin = game.root().parent_path() / "bin";
        std::filesystem::create_directories(bin);
        m_record = game.root().parent_path() / "opened.txt";
        const auto tool = bin / "xdg-open";
        // Each call appends its argument count and first argument. A line starting with "1|"
        // therefore shows that the target arrived as one argument, not split up.
        std::ofstream(tool) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << m_record.string()
                            << "'\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        // Putting the directory first makes the lookup find this script before any installed
        // xdg-open.
        const std::string path = bin.string() + ":" + std::getenv("PATH");
        setenv("PATH", path.c_str(), 1);
        game.looseFile("Docs/manual.txt", "manual");
        std::filesystem::create_directories(game.root() / "Docs/folder");
        game.looseFile("../outside.txt", "outside");
        // The link's name lies inside the game folder but its target lies outside, so a check of
        // the path text alone would accept it.
        std::filesystem::create_symlink(game.root().parent_path() / "outside.txt",
                                        game.root() / "Docs/link.txt");
    }
    // Every recorded call once the expected number has arrived (each start is detached).
    std::multiset<std::string> opened(std::size_t expected) const {
        // A multiset, because detached processes finish in no fixed order and the same line may be
        // expected twice.
        std::multiset<std::string> lines;
        // Waits up to 200 times 20 ms, about 4 seconds. On a timeout the lines found so far are
        // returned, so the comparison fails and shows what is missing.
        for (int tries = 0; tries < 200; ++tries) {
            // Each pass reads the whole file again; without clearing, earlier lines would be
            // counted twice.
            lines.clear();
            std::ifstream file(m_record);
            for (std::string line; std::getline(file, line);) {
                lines.insert(line);
            }
            if (lines.size() >= expected) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }
    std::filesystem::path m_record;
};

TEST_F(OpenTest, AddressesAndGameFilesOpenAndEverythingElseIsRefused) {
    game.openLog();
    // Game files are opened by their resolved path, so the expected text must be canonical too.
    const std::string manual = std::filesystem::canonical(game.root() / "Docs/manual.txt").string();
    const std::vector<std::pair<std::wstring, std::string>> accepted = {
        {L"http://example.org/a?b=c", "1|http://example.org/a?b=c"},
        {L"https://example.org", "1|https://example.org"},
        {L"mailto:someone@example.org", "1|mailto:someone@example.org"},
        {L"www.example.org", "1|http://www.example.org"},
        {L"\"https://example.org/quoted\"", "1|https://example.org/quoted"},
        {L"Docs/manual.txt", "1|" + manual},
        {L"Docs/folder/../manual.txt", "1|" + manual},
    };
    // In order: a leading dash that a tool could take for an option, a control character, two
    // other schemes, an absolute path, two ways out of the folder, a link leading out, a missing
    // file and a directory.
    const std::vector<std::wstring> refused = {
        L"-help",
        L"https://a\x01b",
        L"file:///etc/passwd",
        L"javascript:alert(1)",
        L"/etc/passwd",
        L"../outside.txt",
        L"Docs/../../outside.txt",
        L"Docs/link.txt",
        L"Docs/missing.txt",
        L"Docs/folder",
    };
    // The refused targets run first, so a call wrongly started for one has time to reach the
    // record before it is compared.
    for (const auto& target : refused) {
        run(L"open " + target);
    }
    std::multiset<std::string> expected;
    for (const auto& [target, recorded] : accepted) {
        run(L"open " + target);
        expected.insert(recorded);
    }
    EXPECT_EQ(opened(expected.size()), expected);
    const auto text = game.closeLog();
    // One warning for each refused target also means that no accepted one was warned about.
    EXPECT_EQ(test::occurrences(text, "WARNING. [ExecuteOpen] target refused: "), refused.size());
    EXPECT_NE(text.find("target refused: Docs/link.txt"), std::string::npos);
}

// ---- save slots ----------------------------------------------------------------------------------------

struct SlotCase {
    const char* name;
    std::vector<std::pair<const wchar_t*, VarRecord>> variables;
    // The slot as written in the script, followed by the index expected from it; -1 stands for a
    // token that is not a number.
    const wchar_t* token;
    int slot;
};

// The value is kept as literal text; the type field is what marks it as a number.
VarRecord number(const wchar_t* literal) {
    return VarRecord{static_cast<std::uint8_t>(VarType::NUMBER), 0, literal};
}

TEST_F(SystemCommandsTest, SlotNumbersCountOnTheCurrentPage) {
    // The same 6 as a quoted string: its type keeps it from counting as slots per page.
    const VarRecord text{static_cast<std::uint8_t>(VarType::STRING), 0, L"\"6\""};
    // With all three page variables numeric, the index is page times slots per page plus the
    // token: 2 * 6 + 3 = 15. If one is absent or not a number, paging is ignored and 3 stays 3.
    const std::vector<SlotCase> cases = {
        {"no pages", {}, L"3", 3},
        {"page 2 of 6 slots",
         {{L"qv_slotPageCur", number(L"2")},
          {L"qv_slotPageMax", number(L"5")},
          {L"qv_slotsPerPage", number(L"6")}},
         L"3",
         15},
        {"slots per page as a string",
         {{L"qv_slotPageCur", number(L"2")}, {L"qv_slotPageMax", number(L"5")}, {L"qv_slotsPerPage", text}},
         L"3",
         3},
        {"no page count", {{L"qv_slotPageCur", number(L"2")}, {L"qv_slotsPerPage", number(L"6")}}, L"3", 3},
        {"not a number", {}, L"three", -1},
    };
    for (const auto& c : cases) {
        auto& table = sysVars().variables.getCurrent();
        // Variables of the previous case must not leak in, or "no page count" would find the page
        // maximum set earlier.
        table.clear();
        for (const auto& [name, record] : c.variables) {
            table[name] = record;
        }
        EXPECT_EQ(CmdHandlers::getSaveSlotIndex(c.token), c.slot) << c.name;
    }
}

TEST_F(SystemCommandsTest, SlotExistenceIsCachedUntilTheSlotChanges) {
    // This first query is what puts the "does not exist" answer into the cache.
    EXPECT_FALSE(CmdHandlers::saveSlotExists(4));
    game.looseFile("SaveData/saveslot4.png", "png");
    game.looseFile("SaveData/saveslot4.xml", "<Info/>");
    EXPECT_FALSE(CmdHandlers::saveSlotExists(4)); // nobody said the slot changed
    CmdHandlers::saveSlotChanged(4);
    EXPECT_TRUE(CmdHandlers::saveSlotExists(4));
    // Only the picture goes; the XML stays, so the slot is incomplete rather than empty.
    std::filesystem::remove(game.root() / "SaveData/saveslot4.png");
    CmdHandlers::saveSlotChanged(4);
    EXPECT_FALSE(CmdHandlers::saveSlotExists(4)); // both files are needed
}

TEST_F(SystemCommandsTest, SaveIntoAFreeSlotSavesAtOnceAndAQuickSaveNeverAsks) {
    answeringBox();
    // Slot 0 is the quick slot. It is occupied on purpose: a normal save would ask here, a quick
    // save must not.
    slotFiles(0);
    game.openLog();
    run(L"save 3 160 120");
    run(L"quickSave 80 60");
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1); // no box was opened
    const auto text = game.closeLog();
    EXPECT_EQ(test::occurrences(text, "SAVE COMPLETE \n"), 2u);
    EXPECT_NE(text.find("[Execute] TRIGGER_QUICKSAVE \n"), std::string::npos);
    EXPECT_EQ(thumbnailSize(3), sf::Vector2u(160, 120));
    EXPECT_EQ(thumbnailSize(0), sf::Vector2u(80, 60)); // the quick slot's old files are replaced
    EXPECT_TRUE(CmdHandlers::saveSlotExists(3));
}

TEST_F(SystemCommandsTest, AnExistingSlotIsAskedAboutAndNoChangesNothing) {
    answeringBox();
    slotFiles(2);
    game.openLog();
    run(L"save 2 160 120");
    EXPECT_EQ(question(), L"\"Overwrite?\"");
    answer(L"no");
    run(L"savedelete 2");
    EXPECT_EQ(question(), L"\"Delete?\"");
    answer(L"no");
    EXPECT_TRUE(slotFileExists(2, ".png"));
    EXPECT_TRUE(slotFileExists(2, ".xml"));
    // Closes the log before the save that is answered with yes, so it covers only the two
    // refusals.
    EXPECT_EQ(game.closeLog().find("SAVE STARTED"), std::string::npos);
    run(L"save 2 160 120");
    answer(L"yes");
    // The placeholder picture gave (0, 0), so this size shows that the yes really overwrote the
    // slot.
    EXPECT_EQ(thumbnailSize(2), sf::Vector2u(160, 120));
}

TEST_F(SystemCommandsTest, SaveDeleteYesRemovesBothFiles) {
    answeringBox();
    slotFiles(5);
    run(L"savedelete 5");
    answer(L"yes");
    EXPECT_FALSE(slotFileExists(5, ".png"));
    EXPECT_FALSE(slotFileExists(5, ".xml"));
    // The test does not call saveSlotChanged() after the deletion, so the command itself must have
    // refreshed the cached answer.
    EXPECT_FALSE(CmdHandlers::saveSlotExists(5));
}

TEST_F(SystemCommandsTest, LoadAsksOnlyForAnExistingSlotAndLoadsBetweenFrames) {
    answeringBox();
    slotFiles(1);
    game.openLog();
    // Slot 7 has no files, so there is nothing to confirm and no box opens.
    run(L"load 7");
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1); // a missing slot: nothing asked
    run(L"load 1");
    EXPECT_EQ(question(), L"\"Load?\"");
    answer(L"yes");
    // Asks nothing and leads to slot 0, as the second refusal below shows.
    run(L"quickLoad");
    auto text = game.closeLog();
    EXPECT_EQ(text.find("[loadSaveData]"), std::string::npos); // not inside the read
    game.openLog();
    // The loads requested above are carried out here, between script reads, and both in the same
    // frame.
    frame();
    text = game.closeLog();
    // The slot files of this test are no real slots: both loads are refused as a whole.
    for (const char* slot : {"saveslot1", "saveslot0"}) {
        const std::string refusal = "[loadSaveData] WARNING. savefile:" + NHelper::ws2s(game.base()) +
                                    "SaveData/" + slot + ".xml does not exist or has an error \n";
        EXPECT_NE(text.find(refusal), std::string::npos) << slot;
    }
}

TEST_F(SystemCommandsTest, ThumbnailSizesOutsideTheTextureLimitsAreRefused) {
    game.openLog();
    // A zero width, a negative height and a width above the limit. Each is refused with a log line
    // before any save starts.
    for (const wchar_t* line : {L"save 3 0 120", L"save 3 160 -1", L"quickSave 999999 60"}) {
        run(line);
    }
    const auto text = game.closeLog();
    EXPECT_EQ(text.find("SAVE STARTED"), std::string::npos);
    EXPECT_EQ(test::occurrences(text, "thumbnail size"), 3u);
}

TEST_F(SystemCommandsTest, SaveCommandsDoNothingInTheEditor) {
    editorMode();
    game.openLog();
    run(L"save 3 160 120");
    run(L"quickLoad");
    // Gives a postponed load its chance to run; without a frame, its absence from the log would
    // prove nothing.
    frame();
    const auto text = game.closeLog();
    EXPECT_EQ(text.find("GameStateMgr"), std::string::npos);
    EXPECT_EQ(text.find("SAVE STARTED"), std::string::npos);
}

} // namespace
