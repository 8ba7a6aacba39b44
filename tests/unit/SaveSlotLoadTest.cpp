// Loading a save slot: crafted slot files in a game folder of their own, refused as a whole when anything
// in them is wrong, and restored entity by entity through the real commands when they are sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Entity/NCamera.h"
#include "80.Obj/Sound/NMusic.h"
#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "80.Obj/Trackbar/NTrackbar.h"
#include "98.Managers/GameStateMgr/GameStateMgr.h"
#include "Resources/Font.h"
#include "support/ToneFile.h"
#include "unit/PictureSceneFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

// The five parts of a slot file; each test changes the part it is about.
struct Slot {
    std::string info = R"(<Info saveDate="26-12-26-17:00:00" />)";
    std::string parsers =
        R"(<parser scriptname="saved.txt" readlineno="3" script_type="1" parser_state="2" parsing_scenario="false" />)";
    std::string entities;
    std::string sysEntities = R"(<Backlog useTextbox="" m_backlog_line_record="true" />)";
    std::string settings = R"(<Settings clear.r="1" clear.g="2" clear.b="3" clear.a="255" imageDefaultQuality="1" />)"
                           R"(<EntityRelated curUseTextareaName="" textAutoWait="0" textAutoNewline="false" />)";
    std::string animations;
    std::string macros;
    std::string keyTriggers;
    std::string mouseTriggers;
    std::string variables;

    std::string xml() const {
        return "<?xml version=\"1.0\"?>\n" + info + "\n<Parsers>" + parsers + "</Parsers>\n<Entities>" + entities +
               "</Entities>\n<SysEntities>" + sysEntities + "</SysEntities>\n<SysVars>" + settings +
               "<Animations>" + animations + "</Animations><Macros>" + macros +
               "</Macros><InputTriggers><KeyTriggers>" + keyTriggers + "</KeyTriggers><MouseTriggers>" +
               mouseTriggers + "</MouseTriggers></InputTriggers><Variables>" + variables +
               "</Variables></SysVars>\n";
    }
};

// The element with one attribute's value replaced.
std::string with(std::string element, const std::string& attribute, const std::string& value) {
    const std::string key = " " + attribute + "=\"";
    const auto at = element.find(key);
    const auto end = element.find('"', at + key.size());
    return element.replace(at + key.size(), end - at - key.size(), value);
}

std::string layer(int number, const std::string& entities) {
    return "<layer number=\"" + std::to_string(number) + "\">" + entities + "</layer>";
}

const std::string kPicture = R"(incamera="true" shader-frag="" shader-frag-vars="" centerOrigin="false" )"
                             R"(rotation="0" scale.x="1" scale.y="1" r="255" g="255" b="255" a="255" )";

std::string background(const std::string& name, const std::string& extra = "") {
    return R"(<entity nType="3" name=")" + name + "\" " + kPicture +
           R"(xPos="0" yPos="0" imageFileName="sky.png" invertedVer="false" invertedHor="false" parent="" )" +
           extra + "/>";
}

// The main script of a saved game, saved after its third line: the fourth shows the sky as "next".
const wchar_t kSavedScript[] = L"bg first sky.png 0\nbg second sky.png 0\nbg third sky.png 0\nbg next sky.png 0\n";

class SaveSlotLoadTest : public PictureSceneTest {
protected:
    void SetUp() override {
        PictureSceneTest::SetUp();
        const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::filesystem::create_directories(path("Fonts"));
        std::filesystem::copy_file(font, path("Fonts/sans.ttf"));
        Core::fontPool = std::make_unique<ResourcePool<Font>>();
        Core::Entities()->pBacklog = std::make_shared<NBacklog>();
        Core::Entities()->pCamera = std::make_shared<NCamera>();
        writeScript("saved.txt", kSavedScript);
        writeScript("sub.txt", L"bg sub1 sky.png 0\nwait 5000\nbg sub2 sky.png 0\n");
        // The game running before the load: one picture and a parser on a script of its own.
        m_before = run(L"bg hero hero.png 0\n");
        m_log.emplace();
    }
    void TearDown() override {
        m_log.reset();
        Core::fontPool.reset();
        PictureSceneTest::TearDown();
    }
    Localisation localisation() const override {
        Localisation words;
        words.options = {{"noCamera", "nocam"}, {"repeat", "again"}, {"up.down", "up.down"},
                         {"left.right", "left.right"}, {"else", "else"}};
        words.types = {{"all", "all"}, {"cg", "cg"}, {"bg", "bgs"}};
        return words;
    }

    void load(const Slot& slot) {
        writeFile("SaveData/saveslot3.xml", slot.xml());
        GameStateMgr::loadSaveData(L"SaveData/saveslot3");
    }
    std::string log() {
        auto text = m_log->contents();
        m_log.reset();
        return text;
    }
    static std::shared_ptr<Parser> mainNow() { return ParserMgr::GetInstance()->MainParser(); }
    static bool engineNormal() { return Core::CoreVars()->engineState == EngineState::ENGINE_NORMAL; }

    std::shared_ptr<Parser> m_before;
    std::optional<LogFile> m_log;
};

const char kRefusal[] = "does not exist or has an error";

// ---- refusals: the game goes on as it was --------------------------------------------------------------

struct RefusalCase {
    const char* what;
    std::function<void(Slot&)> change;
    const char* reason; // a part of the logged reason
};

const std::vector<RefusalCase> kRefusals = {
    {"not well-formed", [](Slot& s) { s.parsers = "<parser"; }, "not well-formed"},
    {"four top-level elements", [](Slot& s) { s.info.clear(); }, "4 top-level elements"},
    {"no parser", [](Slot& s) { s.parsers.clear(); }, "no parser"},
    {"first parser a sub-script",
     [](Slot& s) { s.parsers = R"(<parser scriptname="saved.txt" readlineno="2" script_type="2" parser_state="2" />)"; },
     "the first parser is the main script"},
    {"second parser a message box",
     [](Slot& s) { s.parsers += R"(<parser scriptname="sub.txt" readlineno="0" script_type="5" parser_state="2" />)"; },
     "later parsers are sub-scripts"},
    {"script outside the game",
     [](Slot& s) { s.parsers = R"(<parser scriptname="../x.txt" readlineno="0" script_type="1" parser_state="2" />)"; },
     "outside the game"},
    {"absolute script path",
     [](Slot& s) {
         s.parsers = R"(<parser scriptname="/etc/passwd" readlineno="0" script_type="1" parser_state="2" />)";
     },
     "outside the game"},
    {"missing script",
     [](Slot& s) { s.parsers = R"(<parser scriptname="gone.txt" readlineno="0" script_type="1" parser_state="2" />)"; },
     "cannot be read"},
    {"parser state 4",
     [](Slot& s) { s.parsers = R"(<parser scriptname="saved.txt" readlineno="0" script_type="1" parser_state="4" />)"; },
     "no parser state"},
    {"read line past the int range",
     [](Slot& s) {
         s.parsers = R"(<parser scriptname="saved.txt" readlineno="99999999999" script_type="1" parser_state="2" />)";
     },
     "readlineno"},
    {"unknown nType", [](Slot& s) { s.entities = layer(0, R"(<entity nType="99" name="x" />)"); }, "nType"},
    {"position not a number",
     [](Slot& s) { s.entities = layer(0, with(background("b1"), "xPos", "abc")); },
     "xPos"},
    {"position infinite",
     [](Slot& s) { s.entities = layer(0, with(background("b1"), "xPos", "1e999")); },
     "xPos"},
    {"rotation nan", [](Slot& s) { s.entities = layer(0, with(background("b1"), "rotation", "nan")); },
     "rotation"},
    {"colour above 255", [](Slot& s) { s.entities = layer(0, with(background("b1"), "r", "256")); },
     "attribute r"},
    {"layer out of range", [](Slot& s) { s.entities = with(layer(0, ""), "number", "99999999999"); },
     "number"},
    {"image outside the game",
     [](Slot& s) { s.entities = layer(0, with(background("b1"), "imageFileName", "../../x.png")); },
     "outside the game"},
    {"font size 0",
     [](Slot& s) {
         s.entities = layer(0, R"(<entity nType="4" name="msg" fontName="sans.ttf" fontSize="0" />)");
     },
     "fontSize"},
    {"two characters in a letter",
     [](Slot& s) {
         s.entities = layer(0, R"(<entity nType="4" name="msg" fontName="sans.ttf" fontSize="20"><text><line>)"
                               R"(<letter char="ab" fontFilename="sans.ttf" fontSize="20" /></line></text></entity>)");
     },
     "2 characters"},
    {"ruby past the letters",
     [](Slot& s) {
         s.entities = layer(0, R"(<entity nType="4" name="msg" fontName="sans.ttf" fontSize="20"><text><line>)"
                               R"(<letter char="a" fontFilename="sans.ttf" fontSize="20" /></line></text>)"
                               R"(<ruby><rubyInfo wordFinalIdx="1"><rubyText /></rubyInfo></ruby></entity>)");
     },
     "wordFinalIdx"},
    {"letter font missing",
     [](Slot& s) {
         s.entities = layer(0, R"(<entity nType="4" name="msg" fontName="sans.ttf" fontSize="20"><text><line>)"
                               R"(<letter char="a" fontFilename="none.ttf" fontSize="20" /></line></text></entity>)");
     },
     "font none.ttf cannot be loaded"},
    {"tween values short",
     [](Slot& s) {
         s.entities = layer(0, "<entity nType=\"3\" name=\"b1\" " + kPicture +
                                   R"(xPos="0" yPos="0" imageFileName="sky.png"><tweens-looping><tween )"
                                   R"(cmd="loop 1 move b1 100 0 1000" tweenType="2" tweenInitVals="0.000000" />)"
                                   R"(</tweens-looping></entity>)");
     },
     "tweenInitVals holds 1 values"},
    {"loop line runs Lua",
     [](Slot& s) {
         s.entities = layer(0, "<entity nType=\"3\" name=\"b1\" " + kPicture +
                                   R"(xPos="0" yPos="0" imageFileName="sky.png"><tweens-looping><tween )"
                                   R"~(cmd="loop 1 lua os.execute('touch pwned')" tweenType="2" )~"
                                   R"(tweenInitVals="0 0" /></tweens-looping></entity>)");
     },
     "no tween command"},
    {"loop type 3",
     [](Slot& s) {
         s.entities = layer(0, "<entity nType=\"3\" name=\"b1\" " + kPicture +
                                   R"(xPos="0" yPos="0" imageFileName="sky.png"><tweens-looping><tween )"
                                   R"(cmd="loop 3 move b1 100 0 1000" tweenType="2" tweenInitVals="0 0" />)"
                                   R"(</tweens-looping></entity>)");
     },
     "no \"loop 1\""},
    {"loop line of a picture command",
     [](Slot& s) {
         s.entities = layer(0, "<entity nType=\"3\" name=\"b1\" " + kPicture +
                                   R"(xPos="0" yPos="0" imageFileName="sky.png"><tweens-looping><tween )"
                                   R"(cmd="loop 1 bg b2 sky.png 0" tweenType="2" tweenInitVals="0 0" />)"
                                   R"(</tweens-looping></entity>)");
     },
     "no tween command"},
    {"setting variable",
     [](Slot& s) { s.variables = R"(<var var_name="sysVolume" type="3" literal="5" range="3" />)"; }, "no datavar"},
    {"variable type 7",
     [](Slot& s) { s.variables = R"(<var var_name="v" type="7" literal="5" range="1" />)"; }, "has type 7"},
    {"number variable holding text",
     [](Slot& s) { s.variables = R"(<var var_name="v" type="3" literal="abc" range="1" />)"; }, "holds 'abc'"},
    {"macro that does not compile",
     [](Slot& s) { s.macros = R"(<info regex="([" result="x" />)"; }, "does not compile"},
    {"mouse cursor outside the game",
     [](Slot& s) { s.sysEntities += R"(<MouseCursor imageFileName="../cursor.png" />)"; }, "outside the game"},
};

TEST_F(SaveSlotLoadTest, AFaultySlotIsRefusedAndTheGameGoesOn) {
    for (const auto& c : kRefusals) {
        SCOPED_TRACE(c.what);
        m_log.emplace();
        Slot slot;
        c.change(slot);
        load(slot);
        const auto text = log();
        EXPECT_NE(text.find(kRefusal), std::string::npos);
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(text.find("LOAD STARTED"), std::string::npos);
        EXPECT_EQ(mainNow(), m_before);
        EXPECT_NE(named(L"hero"), nullptr);
        EXPECT_TRUE(engineNormal());
        EXPECT_FALSE(std::filesystem::exists(path("pwned")));
    }
}

TEST_F(SaveSlotLoadTest, AMissingSlotFileChangesNothing) {
    GameStateMgr::loadSaveData(L"SaveData/saveslot9");
    EXPECT_NE(log().find(kRefusal), std::string::npos);
    EXPECT_EQ(mainNow(), m_before);
    EXPECT_NE(named(L"hero"), nullptr);
    EXPECT_TRUE(engineNormal());
}

TEST_F(SaveSlotLoadTest, ALoadWhileTheEngineIsBusyIsRefused) {
    for (auto busy : {EngineState::ENGINE_LOADING, EngineState::ENGINE_SAVING}) {
        m_log.emplace();
        Core::CoreVars()->engineState = busy;
        load(Slot{});
        EXPECT_NE(log().find("WARNING. [loadSaveData] refused while the engine state is"), std::string::npos);
        EXPECT_EQ(mainNow(), m_before);
        EXPECT_EQ(Core::CoreVars()->engineState, busy);
    }
    Core::CoreVars()->engineState = EngineState::ENGINE_NORMAL;
}

// ---- a sound slot ----------------------------------------------------------------------------------

TEST_F(SaveSlotLoadTest, TheSavedGameReplacesTheRunningOneAndReadsOnAfterTheSavedLine) {
    Slot slot;
    slot.entities = layer(0, background("b1"));
    load(slot);
    const auto text = log();
    EXPECT_NE(text.find("LOAD STARTED"), std::string::npos);
    EXPECT_NE(text.find("LOAD COMPLETE"), std::string::npos);
    EXPECT_NE(text.find("[execLoad]"), std::string::npos);
    EXPECT_TRUE(engineNormal());
    EXPECT_EQ(named(L"hero"), nullptr);
    EXPECT_NE(named(L"b1"), nullptr);
    auto main = mainNow();
    ASSERT_NE(main, m_before);
    EXPECT_EQ(main->getScriptName(), L"saved.txt");
    EXPECT_EQ(main->getCurLine(), 3); // line 3 was read last: the next read is line 4
    EXPECT_EQ(Core::SysVars()->clearColour.getCurrent(), sf::Color(1, 2, 3, 255));
    main->ReadScript(-1);
    EXPECT_NE(named(L"next"), nullptr);
    EXPECT_EQ(named(L"third"), nullptr);
}

} // namespace
