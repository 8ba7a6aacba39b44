// Loading a save slot: crafted slot files in a game folder of their own, refused as a whole when anything
// in them is wrong, and restored entity by entity through the real commands when they are sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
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
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Interface/DLL.h"
#include "Resources/Font.h"
#include "support/ToneFile.h"
#include "unit/PictureSceneFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

// The five parts of a slot file; each test changes the part it is about.
struct Slot {
    // One of the five top-level elements of a slot. A refusal case clears it, which leaves
    // Parsers, Entities, SysEntities and SysVars, and the load is then refused for having 4
    // top-level elements.
    std::string info = R"(<Info saveDate="26-12-26-17:00:00" />)";
    // The main script, saved after its third line. The first parser has to be of script_type 1;
    // sub-scripts (type 2) may only be appended after it, so tests that add one use += and tests
    // that break the main parser assign the whole string.
    std::string parsers =
        R"(<parser scriptname="saved.txt" readlineno="3" script_type="1" parser_state="2" parsing_scenario="false" />)";
    std::string entities;
    std::string sysEntities = R"(<Backlog useTextbox="" m_backlog_line_record="true" />)";
    // The three clear colour channels differ (1, 2, 3), so a test that reads the colour back would
    // notice two swapped channels. Settings and EntityRelated are separate sibling elements in one
    // string: a test that assigns this field has to supply both.
    std::string settings = R"(<Settings clear.r="1" clear.g="2" clear.b="3" clear.a="255" imageDefaultQuality="1" />)"
                           R"(<EntityRelated curUseTextareaName="" textAutoWait="0" textAutoNewline="false" />)";
    std::string animations;
    std::string macros;
    std::string keyTriggers;
    std::string mouseTriggers;
    std::string variables;

    // Pastes the parts in as raw text, side by side without a common root. Nothing is escaped: a
    // quote inside an attribute value has to be written as &quot; by the test, and a broken part
    // such as "<parser" spoils the whole file, which the first refusal case relies on. Parts left
    // empty still get their enclosing element.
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
    // The leading space makes the match start at a whole attribute name. Without it "xPos" would
    // also be found inside "base_xPos" or "skin_xPos" of a text box.
    const std::string key = " " + attribute + "=\"";
    // Precondition: the element already has the attribute, since the position found goes straight
    // into the arithmetic below. This helper replaces values and cannot add an attribute.
    const auto at = element.find(key);
    const auto end = element.find('"', at + key.size());
    // For xPos the key is 7 characters long (space, name, equals sign, quote). With the key at 40,
    // the value starts at 47 and the closing quote of "0" is at 48, so one character is replaced.
    // The element was passed by value, so the caller's string stays as it was and calls can be
    // nested.
    return element.replace(at + key.size(), end - at - key.size(), value);
}

// The number is the layer the entities come back in: hero, written under number 2 in everyKind, is
// expected in layer 2 after the load. A test for a bad number passes the result through `with`.
std::string layer(int number, const std::string& entities) {
    return "<layer number=\"" + std::to_string(number) + "\">" + entities + "</layer>";
}

// The neutral look: upright, unscaled, white, opaque, no shader. It ends in a space so that the
// next attribute can be appended directly; callers rely on that when they continue with xPos.
const std::string kPicture = R"(incamera="true" shader-frag="" shader-frag-vars="" centerOrigin="false" )"
                             R"(rotation="0" scale.x="1" scale.y="1" r="255" g="255" b="255" a="255" )";

// Spells out the attributes that the tests later change through `with` (position, rotation,
// colour, image, mirroring, shader, even nType), because `with` needs them to be present.
std::string background(const std::string& name, const std::string& extra = "") {
    return R"(<entity nType="3" name=")" + name + "\" " + kPicture +
           R"(xPos="0" yPos="0" imageFileName="sky.png" invertedVer="false" invertedHor="false" parent="" )" +
           extra + "/>";
}

// A text box of 20-pixel letters holding the given children (its text, its ruby).
std::string letterBox(const std::string& children) {
    // Has just the attributes that name the box and its font. The cases built on it are refusals
    // about the children, so the box itself must give no reason to refuse the slot.
    return layer(0, R"(<entity nType="4" name="msg" fontName="sans.ttf" fontSize="20">)" + children + "</entity>");
}

// A picture with one looping tween.
std::string loopingPicture(const std::string& cmd, int tweenType, const std::string& initVals) {
    // The loop line goes into a double-quoted attribute as it is, so it may hold single quotes but
    // no double ones. The initial values are one space-separated list, whose length has to fit the
    // kind of tween: two for a move, one for a rotation, four for alpha.
    return layer(0, "<entity nType=\"3\" name=\"b1\" " + kPicture +
                        R"(xPos="0" yPos="0" imageFileName="sky.png"><tweens-looping><tween cmd=")" + cmd +
                        "\" tweenType=\"" + std::to_string(tweenType) + "\" tweenInitVals=\"" + initVals +
                        "\" /></tweens-looping></entity>");
}

// The main script of a saved game, saved after its third line: the fourth shows the sky as "next".
const wchar_t kSavedScript[] = L"bg first sky.png 0\nbg second sky.png 0\nbg third sky.png 0\nbg next sky.png 0\n";

// Every test starts with a small game already running, the picture "hero" and the parser m_before.
// A refused load is recognised by both still being there, an accepted one by both being replaced.
// The usual path is: change a Slot, pass it to load(), take the log once, then look at the
// entities and the parser.
class SaveSlotLoadTest : public PictureSceneTest {
protected:
    void SetUp() override {
        PictureSceneTest::SetUp();
        // The slots name the font sans.ttf in the game's own Fonts folder, so the system font is
        // copied there under that name. If it is not installed, copy_file throws and the test
        // fails instead of being skipped.
        const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::filesystem::create_directories(path("Fonts"));
        std::filesystem::copy_file(font, path("Fonts/sans.ttf"));
        // The loaded scenes contain text boxes, button labels, a backlog, a camera and a cursor,
        // so the font pool and these system entities are put in place before any load.
        Core::fontPool = std::make_unique<ResourcePool<Font>>();
        Core::Entities()->pBacklog = std::make_shared<NBacklog>();
        Core::Entities()->pCamera = std::make_shared<NCamera>();
        Core::Entities()->mouseCursor = std::make_shared<NSprite>(NType::SYS_MOUSE_CURSOR, L"__sysMouseCursor", -1);
        // Draws the picture's own texels unchanged. The tests look at which shader is attached and
        // with which variables, so it needs no visible effect.
        writeFile("Shaders/glow.frag", "uniform sampler2D texture;\nvoid main() { gl_FragColor = "
                                       "texture2D(texture, gl_TexCoord[0].xy); }\n");
        writeScript("saved.txt", kSavedScript);
        // One picture before the wait and one after it. Finding sub2 right after a load therefore
        // proves that the 5000 wait between them did not hold the script back.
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
    // Three words differ from their keys: "nocam", "again" and "bgs". Lines in a slot use the
    // game's words, as the loop line naming "bgs" does for the type bg, while the attributes of a
    // slot keep fixed names such as repeat="true". Music that loops after a load shows the two are
    // not mixed up.
    Localisation localisation() const override {
        Localisation words;
        words.options = {{"noCamera", "nocam"}, {"repeat", "again"}, {"up.down", "up.down"},
                         {"left.right", "left.right"}, {"else", "else"}};
        words.types = {{"all", "all"}, {"cg", "cg"}, {"bg", "bgs"}};
        return words;
    }

    // Always writes slot 3, replacing what an earlier call in the same test wrote. The loader is
    // given the path without an extension. The load runs within this call, so the caller can check
    // its result at once.
    void load(const Slot& slot) {
        writeFile("SaveData/saveslot3.xml", slot.xml());
        GameStateMgr::loadSaveData(L"SaveData/saveslot3");
    }
    // Can be called once for each m_log.emplace(): the contents are taken out first, then the log
    // is closed and the optional is left empty. Tests that need several searches keep the returned
    // text, and loops that read the log in each round emplace a new one first.
    std::string log() {
        auto text = m_log->contents();
        m_log.reset();
        return text;
    }
    // Asks the manager each time, since a load puts another parser in place and a pointer kept
    // from before would still name the old one.
    static std::shared_ptr<Parser> mainNow() { return ParserMgr::GetInstance()->MainParser(); }
    static bool engineNormal() { return Core::CoreVars()->engineState == EngineState::ENGINE_NORMAL; }

    // Held for the whole test, which keeps the old parser alive after a load has replaced it. A
    // new parser can therefore not be allocated at the same address, and comparing pointers
    // reliably tells the two apart.
    std::shared_ptr<Parser> m_before;
    // Optional so that one test can close a log and start another; SetUp opens the first one.
    std::optional<LogFile> m_log;
};

// The part of the message that a missing file and a faulty file have in common. The particular
// reason is checked separately.
const char kRefusal[] = "does not exist or has an error";

// ---- refusals: the game goes on as it was --------------------------------------------------------------

struct RefusalCase {
    const char* what;
    // Applied to a fresh default Slot, which loads successfully by itself. The one change is thus
    // the cause of the refusal.
    std::function<void(Slot&)> change;
    const char* reason; // a part of the logged reason
};

// Each entry changes one part of the slot and names a fragment of the logged reason. A new entry
// should keep everything else valid; otherwise another check may refuse the slot first and the
// expected reason is missing from the log.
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
         // An absolute path leaves the game folder without any ".." in it, so it needs a case of
         // its own. The file exists on a Linux system, so the refusal has to come from where it
         // lies and not from a failed read.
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
         // 99999999999 is beyond both the signed (2147483647) and the unsigned 32-bit range, so
         // the value must be rejected by its size rather than wrapped into some valid line number.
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
         // Zero is a well-formed number, so this case is about the permitted range and not about
         // parsing.
         s.entities = layer(0, R"(<entity nType="4" name="msg" fontName="sans.ttf" fontSize="0" />)");
     },
     "fontSize"},
    {"two characters in a letter",
     [](Slot& s) {
         s.entities = letterBox(R"(<text><line><letter char="ab" fontFilename="sans.ttf" fontSize="20" /></line></text>)");
     },
     "2 characters"},
    {"ruby past the letters",
     [](Slot& s) {
         // wordFinalIdx counts letters from 0. The box holds the single letter "a" at index 0, so
         // 1 is already past the end; with the two letters of "Hi" in everyKind the same 1 is the
         // last letter and is accepted.
         s.entities = letterBox(R"(<text><line><letter char="a" fontFilename="sans.ttf" fontSize="20" /></line></text>)"
                                R"(<ruby><rubyInfo wordFinalIdx="1"><rubyText /></rubyInfo></ruby>)");
     },
     "wordFinalIdx"},
    {"letter font missing",
     [](Slot& s) {
         // The box itself names sans.ttf, which exists. Letters carry a font of their own, so a
         // missing one has to be noticed at the letter.
         s.entities = letterBox(R"(<text><line><letter char="a" fontFilename="none.ttf" fontSize="20" /></line></text>)");
     },
     "font none.ttf cannot be loaded"},
    {"tween values short",
     [](Slot& s) {
         // The loop line is valid and a move needs two start values, x and y; the list holds one.
         // The neighbouring cases pass "0 0" so that the count is not what stops them.
         s.entities = loopingPicture("loop 1 move b1 100 0 1000", 2, "0.000000");
     },
     "tweenInitVals holds 1 values"},
    {"loop line runs Lua",
     [](Slot& s) {
         // The tween type and the two values fit a move, which leaves the command after "loop 1"
         // as the one thing wrong. Were the line run, it would leave a file called pwned, which
         // the test looks for.
         s.entities = loopingPicture("loop 1 lua os.execute('touch pwned')", 2, "0 0");
     },
     "no tween command"},
    {"loop type 3",
     [](Slot& s) {
         // The accepted slots in these tests use loop 1 and loop 2; here the command behind the
         // loop is a valid move and the loop number alone is wrong.
         s.entities = loopingPicture("loop 3 move b1 100 0 1000", 2, "0 0");
     },
     "no \"loop 1\""},
    {"loop line of a picture command",
     [](Slot& s) {
         // An ordinary script command is refused here just as Lua is: the line of a saved loop has
         // to be a tween command, whatever else the engine could run.
         s.entities = loopingPicture("loop 1 bg b2 sky.png 0", 2, "0 0");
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
    // The cases run one after another in the same game with no reset between them. A case that
    // disturbed the parser or the hero would therefore show up in the following cases as well.
    for (const auto& c : kRefusals) {
        SCOPED_TRACE(c.what);
        // log() closed the previous round's log, so each round needs a new one before it loads.
        m_log.emplace();
        Slot slot;
        c.change(slot);
        load(slot);
        const auto text = log();
        EXPECT_NE(text.find(kRefusal), std::string::npos);
        // Checking the reason as well as the refusal makes sure the slot was turned down for the
        // fault under test and not for some other one.
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        // The load must be refused before it begins to replace anything, hence no start message at
        // all.
        EXPECT_EQ(text.find("LOAD STARTED"), std::string::npos);
        EXPECT_EQ(mainNow(), m_before);
        EXPECT_NE(named(L"hero"), nullptr);
        EXPECT_TRUE(engineNormal());
        // Concerns the case whose loop line would run Lua; in the others this holds trivially.
        EXPECT_FALSE(std::filesystem::exists(path("pwned")));
    }
}

TEST_F(SaveSlotLoadTest, AMissingSlotFileChangesNothing) {
    // Calls the loader directly, because the load() helper would write the file first. Slot 9 is
    // one that this test does not write.
    GameStateMgr::loadSaveData(L"SaveData/saveslot9");
    EXPECT_NE(log().find(kRefusal), std::string::npos);
    EXPECT_EQ(mainNow(), m_before);
    EXPECT_NE(named(L"hero"), nullptr);
    EXPECT_TRUE(engineNormal());
}

TEST_F(SaveSlotLoadTest, ALoadWhileTheEngineIsBusyIsRefused) {
    // The slot is the valid default one, so the engine state is the only thing that can stop the
    // load.
    for (auto busy : {EngineState::ENGINE_LOADING, EngineState::ENGINE_SAVING}) {
        m_log.emplace();
        Core::CoreVars()->engineState = busy;
        load(Slot{});
        EXPECT_NE(log().find("WARNING. [loadSaveData] refused while the engine state is"), std::string::npos);
        EXPECT_EQ(mainNow(), m_before);
        // A refused load must leave the busy state alone: it belongs to the load or save in
        // progress, and resetting it would end that one's protection early.
        EXPECT_EQ(Core::CoreVars()->engineState, busy);
    }
    // Set back by hand, since the refusal left the engine in the last busy state.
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
    // The old game's picture has to be gone, not just covered by the loaded one.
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

// ---- each kind comes back --------------------------------------------------------------------------

// A scene of every kind the loader makes, as the writer keeps it.
Slot everyKind() {
    Slot slot;
    // The sky is mirrored left to right and the hero upside down. Each is checked for its own
    // axis, and the sky for the absence of the other, so exchanged axes would be noticed.
    const std::string sky = with(with(with(background("sky"), "invertedHor", "true"), "xPos", "0"), "yPos", "0");
    // Nearly every value differs from the neutral one and from its neighbour, so a value that is
    // skipped or put in the wrong place shows. The first number in shader-frag-vars, 500, is not
    // among the variables expected back; those are 0.5 and abc.
    const std::string hero = R"(<entity nType="2" name="hero" incamera="false" shader-frag="glow.frag" )"
                             R"(shader-frag-vars="500.000000 0.5 abc" centerOrigin="true" xPos="160" yPos="120" )"
                             R"(rotation="30" scale.x="0.5" scale.y="2" r="255" g="128" b="64" a="200" )"
                             R"(imageFileName="hero.png" invertedVer="true" invertedHor="false" parent="sky" />)";
    // Letters have a base position and a current one, (10, 44) and (17.5, 37) for "H", and the two
    // must not be exchanged. The skin's scale is written in percent, unlike the scale of the box.
    // The ruby "ha" hangs on wordFinalIdx 1, the letter "i".
    const std::string msg =
        R"(<entity nType="4" name="msg" incamera="true" shader-frag="" shader-frag-vars="" centerOrigin="false" )"
        R"(xPos="10" yPos="20" rotation="0" scale.x="1" scale.y="1" r="255" g="255" b="255" a="255" width="300" )"
        R"(height="100" fontName="sans.ttf" fontSize="20" textSpeed="50" textStyle="0" textShadow="2" )"
        R"(textShadow:r="9" textShadow:g="8" textShadow:b="7" textVertical="false" textLineSize="24" )"
        R"(textAlignment="0" text="Hi" skinFilename="g.png" skin_xPos="5" skin_yPos="6" skin_scale.x="100" )"
        R"(skin_scale.y="50" waitIconFilename="hero.png">)"
        R"(<text><line><letter char="H" fontFilename="sans.ttf" base_xPos="10" base_yPos="44" xPos="17.5" )"
        R"(yPos="37" fontSize="20" textStyle="0" r="255" g="255" b="255" a="255" /><letter char="i" )"
        R"(fontFilename="sans.ttf" base_xPos="25" base_yPos="44" xPos="28" yPos="37" fontSize="20" textStyle="0" )"
        R"(r="255" g="255" b="255" a="255" /></line></text><ruby><rubyInfo wordFinalIdx="1"><rubyText>)"
        R"(<letter char="h" fontFilename="sans.ttf" xPos="15" yPos="12" fontSize="10" textStyle="0" r="255" )"
        R"(g="255" b="255" a="255" /><letter char="a" fontFilename="sans.ttf" xPos="21" yPos="12" fontSize="10" )"
        R"(textStyle="0" r="255" g="255" b="255" a="255" /></rubyText></rubyInfo></ruby></entity>)";
    // The touch area is written top first, then left, while the rectangle it becomes takes left
    // first. With 20 and 10 the two cannot be confused. The touched and clicked sounds differ for
    // the same reason, and srcScriptName differs from the main script.
    const std::string button =
        R"(<entity nType="5" name="go" incamera="true" shader-frag="" shader-frag-vars="" centerOrigin="false" )"
        R"(xPos="40" yPos="50" rotation="0" scale.x="1" scale.y="1" r="255" g="255" b="255" a="255" )"
        R"(srcScriptName="menu.txt" triggerType="9" untouched_img="g.png" touched_img="g.png" clicked_img="g.png" )"
        R"(touched_sfx="t.wav" clicked_sfx="c.wav" touchArea:top="20" touchArea:left="10" touchArea:width="30" )"
        R"(touchArea:height="40" exec_line="bg clicked sky.png 0" exec_line_touch="bg touched sky.png 0" )"
        R"(btnText="Go on" btnTextFont="sans.ttf" btnTextFontSize="16" btnTextStyle="1" />)";
    // A save button has its slot number in place of an exec_line: triggerType 1 with slotNumber 2
    // is enough to give it its action.
    const std::string saveButton =
        R"(<entity nType="5" name="slot2" incamera="true" shader-frag="" shader-frag-vars="" centerOrigin="false" )"
        R"(xPos="0" yPos="0" rotation="0" scale.x="1" scale.y="1" r="255" g="255" b="255" a="255" )"
        R"(srcScriptName="saved.txt" triggerType="1" untouched_img="g.png" touched_img="g.png" clicked_img="g.png" )"
        R"(touched_sfx="" clicked_sfx="" touchArea:top="0" touchArea:left="0" touchArea:width="0" )"
        R"(touchArea:height="0" slotNumber="2" />)";
    // The bar refers to its variable by name. "loudness" is defined further down among the
    // variables with the value 70, inside the bar's range of 0 to 100.
    const std::string bar =
        R"(<entity nType="12" name="vol" incamera="true" shader-frag="" shader-frag-vars="" centerOrigin="false" )"
        R"(xPos="20" yPos="200" rotation="0" scale.x="1" scale.y="1" r="255" g="255" b="255" a="255" )"
        R"(imageFileName="g.png" width="200" varName="loudness" varMin="0" varMax="100" />)";
    const std::string music = R"(<entity nType="16" name="__bgm" incamera="true" shader-frag="" )"
                              R"(shader-frag-vars="" playFilename="song.wav" repeat="true" volume="60" />)";
    // The name has to be the same as useTextbox in the Backlog element below, which is how the
    // backlog finds its box again. It contains an asterisk, so it would not match itself if it
    // were taken as a pattern.
    const std::string backlogBox =
        R"(<entity nType="15" name="_*backlog_log" incamera="true" shader-frag="" shader-frag-vars="" )"
        R"(centerOrigin="false" xPos="0" yPos="0" rotation="0" scale.x="1" scale.y="1" r="255" g="255" b="255" )"
        R"(a="255" width="300" height="200" fontName="sans.ttf" fontSize="16" textSpeed="0" textStyle="0" )"
        R"(textShadow="1" textVertical="false" textLineSize="20" textAlignment="0" text="" )"
        R"(scroll_imagename="g.png" scroll_x="290" scroll_y="10" scroll_height="180" />)";
    // The sky lies in the lowest layer and comes first in the file, ahead of the hero that names
    // it as parent.
    slot.entities = layer(0, sky) + layer(2, hero + msg) + layer(5, button + saveButton + bar + music) +
                    layer(8, backlogBox);
    // Recording is off here, while the default slot has it on, so the test can tell a restored
    // flag from one that was left at the usual value.
    slot.sysEntities = R"(<Backlog useTextbox="_*backlog_log" scrollbarImage="g.png" scrollbar.x="290" )"
                       R"(scrollbar.y="10" scrollbar.height="180" m_backlog_line_record="false" />)";
    slot.sysEntities += R"(<Camera centerOrigin="true" xPos="170" yPos="130" rotation="5" scale.x="2" scale.y="2" />)"
                        R"(<MouseCursor imageFileName="g.png" />)";
    // Replaces both default elements. The text area it names is the box "msg" from the scene
    // above.
    slot.settings = R"(<Settings clear.r="1" clear.g="2" clear.b="3" clear.a="255" imageDefaultQuality="0" />)"
                    R"(<EntityRelated curUseTextareaName="msg" textAutoWait="1" textAutoNewline="true" />)";
    // Five tokens: the leading 1, then an image and a number twice. The test expects all five
    // back.
    slot.animations = R"(<animRes name="blink" tokens="1 sky.png 100 hero.png 100" />)";
    // The pattern is anchored at both ends, so it rewrites a line that is exactly "hello" and
    // leaves the others as they are.
    slot.macros = R"(<info regex="^hello$" result="bg hello sky.png 0" />)";
    slot.keyTriggers = R"(<KeyTrigger key="36" triggerLine="2" trigger_function="bg keyed sky.png 0" />)";
    slot.mouseTriggers = R"(<MouseTrigger key="1" triggerLine="2" trigger_function="bg clicked sky.png 0" />)";
    // A text value carries its quotes as part of the literal: &quot;Ann&quot; is read back as
    // "Ann" with the quotes still around it. Type 3 is the number, type 4 the text.
    slot.variables = R"(<var var_name="loudness" type="3" literal="70" range="1" />)"
                     R"(<var var_name="name" type="4" literal="&quot;Ann&quot;" range="1" />)";
    return slot;
}

TEST_F(SaveSlotLoadTest, EachKindComesBackAsSaved) {
    writeTone(path("BGM/song.wav"), 2.0);
    // A trigger of the running game on a key that the slot does not mention. After the load the
    // table must hold key 36 alone, which shows that triggers are replaced and not merged.
    sysVars().keyTriggers[99] = InputTrigger{1, L"bg old sky.png 0"};
    load(everyKind());
    // Closes the log; its text is not needed here. The second load further down runs without one.
    log();

    // pictures: mirror, parent, transform, colour, camera flag and shader
    auto& sky = stateOf(L"sky");
    EXPECT_TRUE(sky.isInverseLeftRight());
    EXPECT_FALSE(sky.isInverseUpDown());
    auto& hero = stateOf(L"hero");
    EXPECT_TRUE(hero.isInverseUpDown());
    EXPECT_EQ(hero.getParentName(), L"sky");
    EXPECT_EQ(hero.getPosition(), sf::Vector2f(160, 120));
    EXPECT_FLOAT_EQ(hero.getRotation(), 30.f);
    EXPECT_EQ(hero.getScale(), sf::Vector2f(0.5f, 2.f));
    // centerOrigin is set, so the origin is the middle of the picture in its own pixels. The scale
    // of 0.5 by 2 does not enter into it.
    EXPECT_EQ(hero.getOrigin(), sf::Vector2f(20, 15));
    EXPECT_EQ(named(L"hero")->getColor(), sf::Color(255, 128, 64, 200));
    EXPECT_FALSE(named(L"hero")->isInCamera());
    ASSERT_NE(named(L"hero")->getCurrentShaderEffect(), nullptr);
    EXPECT_EQ(named(L"hero")->getCurrentShaderEffect()->shaderName, L"glow.frag");
    EXPECT_EQ(named(L"hero")->getCurrentShaderEffect()->variables, (TokenList{L"0.5", L"abc"}));
    EXPECT_EQ(named(L"sky")->getCurrentShaderEffect(), nullptr);
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"hero"), 2);

    // the text box: its letters where they were, whole at once, and the ruby one letter per line
    auto box = std::dynamic_pointer_cast<NTextbox>(named(L"msg"));
    // The cast gives null for an entity of another class, so this also checks that the right kind
    // was made. ASSERT stops the test before the pointer is used.
    ASSERT_NE(box, nullptr);
    auto* text = box->getCurActiveSText();
    ASSERT_EQ(text->getLines().size(), 1u);
    ASSERT_EQ(text->getLines()[0].size(), 2u);
    EXPECT_EQ(text->getLines()[0][0]->getCharacter(), L'H');
    // 17.5 and 37 are exact in a float, so comparing with equality is sound here.
    EXPECT_EQ(text->getLines()[0][0]->getPosition(), sf::Vector2f(17.5f, 37.f));
    EXPECT_EQ(text->getLines()[0][1]->getBasePosition(), sf::Vector2f(25.f, 44.f));
    EXPECT_EQ(text->getTextShadow(), 2);
    EXPECT_EQ(text->getFace().getOutlineColor(), sf::Color(9, 8, 7, 255));
    EXPECT_EQ(text->getTextLineSize(), 24);
    EXPECT_FALSE(box->isFlowing());
    ASSERT_NE(text->getSkin(), nullptr);
    EXPECT_EQ(text->getSkinFilename(), L"g.png");
    // The slot stores 100 and 50 percent, which become the factors 1 and 0.5.
    EXPECT_EQ(text->getSkin()->getScale(), sf::Vector2f(1.f, 0.5f));
    EXPECT_EQ(text->getWaitIconFilename(), L"hero.png");
    // Ruby boxes are keyed by the index of the last letter they belong to, here 1.
    ASSERT_EQ(text->getRubyBoxes().count(1), 1u);
    const auto& ruby = text->getRubyBoxes().at(1)->getCurActiveSText()->getLines();
    ASSERT_EQ(ruby.size(), 2u);
    EXPECT_EQ(ruby[1].at(0)->getCharacter(), L'a');
    EXPECT_EQ(ruby[1].at(0)->getPosition(), sf::Vector2f(21.f, 12.f));

    // buttons: the action, the touch line, the touch rectangle and the sounds; a save button its slot
    auto go = std::dynamic_pointer_cast<NButton>(named(L"go"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->getButtonType(), BTN_TYPE_SCRIPT);
    EXPECT_EQ(*go->getCurActiveEntity()->onClick, L"bg clicked sky.png 0");
    // Trimmed before comparing, so spaces around the restored line do not matter; the click line
    // above has to match exactly.
    EXPECT_EQ(NHelper::trimSpaces(*go->getCurActiveEntity()->onTouch), L"bg touched sky.png 0");
    // Left, top, width, height: the stored top of 20 is the second value.
    EXPECT_EQ(go->getCurActiveEntity()->touchArea, sf::FloatRect(10, 20, 30, 40));
    EXPECT_EQ(*go->getCurActiveEntity()->sounds[1], L"c.wav");
    EXPECT_EQ(go->getScriptName(), L"menu.txt");
    auto label = go->getCurActiveEntity()->label;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getCurActiveSText()->getText(), L"Go on");
    EXPECT_EQ(label->getCurActiveSText()->getFace().getStyle(), 1u);
    EXPECT_EQ(label->getCurActiveSText()->getFace().getCharacterSize(), 16u);
    auto slot2 = std::dynamic_pointer_cast<NButton>(named(L"slot2"));
    ASSERT_NE(slot2, nullptr);
    EXPECT_EQ(slot2->getButtonType(), BTN_TYPE_SAVE);
    EXPECT_EQ(slot2->getSaveSlotNo(), 2);

    // the trackbar on its variable, the music at its stored volume
    auto bar = std::dynamic_pointer_cast<NTrackbar>(named(L"vol"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getTrackVarName(), L"loudness");
    EXPECT_EQ(bar->getValueRange(), std::make_pair(0, 100));
    // Looked up by kind, as the background music is a system entity.
    auto music = std::dynamic_pointer_cast<NMusic>(CmdHandlers::getEntityWithNType(NType::SYS_BACKGROUND_MUSIC));
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->getVolume(false), 60);
    EXPECT_TRUE(music->getLoop());

    // the backlog on its box, recording as saved
    auto backlog = Core::Entities()->pBacklog;
    ASSERT_NE(backlog->getTextbox(), nullptr);
    EXPECT_EQ(backlog->getTextbox()->getName(), L"_*backlog_log");
    // With recording off, a pushed line must leave the log empty. This tests the flag through its
    // effect.
    backlog->pushNewLine(L"not recorded", true);
    EXPECT_EQ(backlog->getLog(), L"");

    // the camera, the cursor and the system variables
    auto* camera = Core::Entities()->pCamera->getCurActiveEntity();
    EXPECT_EQ(camera->getPosition(), sf::Vector2f(170, 130));
    EXPECT_FLOAT_EQ(camera->getRotation(), 5.f);
    EXPECT_EQ(sysVars().mouseCursorImage.getCurrent(), L"g.png");
    EXPECT_EQ(SysVars::CurTextareaName(), L"msg");
    EXPECT_EQ(sysVars().textAutoWait.getCurrent(), 1);
    EXPECT_TRUE(sysVars().textAutoNewline.getCurrent());
    EXPECT_EQ(sysVars().animations.getCurrent().at(L"blink").size(), 5u);
    EXPECT_EQ(literalOf(L"loudness"), L"70");
    EXPECT_EQ(literalOf(L"name"), L"\"Ann\"");
    // Key 99, set before the load, is gone.
    EXPECT_EQ(sysVars().keyTriggers.size(), 1u);
    EXPECT_EQ(sysVars().keyTriggers.at(36).trigger_function, L"bg keyed sky.png 0");
    EXPECT_EQ(sysVars().mouseTriggers.at(1).triggerLine, 2);

    // the macro rewrites the lines read after the load
    writeScript("saved.txt", L"a\nb\nc\nhello\n");
    load(everyKind());
    mainNow()->ReadScript(-1);
    EXPECT_NE(named(L"hello"), nullptr);
}

TEST_F(SaveSlotLoadTest, VariablesOfTheFileAreWrittenInPlaceAndOthersKeepTheirValues) {
    auto& table = sysVars().variables.getCurrent();
    table[L"kept"] = VarRecord{3, 1, L"5"};
    // A number that the slot overwrites with text, so its type has to change from 3 to 4 along
    // with its literal. "kept" and "global" are absent from the file and must survive the load.
    table[L"score"] = VarRecord{3, 1, L"1"};
    table[L"global"] = VarRecord{3, 2, L"9"};
    Slot slot;
    slot.variables = R"(<var var_name="score" type="4" literal="&quot;ten&quot;" range="1" />)";
    load(slot);
    EXPECT_EQ(literalOf(L"kept"), L"5");
    EXPECT_EQ(literalOf(L"score"), L"\"ten\"");
    EXPECT_EQ(variable(L"score")->type, 4);
    EXPECT_EQ(literalOf(L"global"), L"9");
}

TEST_F(SaveSlotLoadTest, ALoopingMoveStartsAgainFromItsStartForItsOwnEntityOnly) {
    Slot slot;
    // The picture was saved at (70, 5), somewhere along its way, while the move began at (10, 20).
    // After the load the tween has to start from the second pair, not from where the picture
    // stood.
    const std::string looping =
        "<entity nType=\"3\" name=\"b1\" " + kPicture +
        R"(xPos="70" yPos="5" imageFileName="sky.png"><tweens-looping><tween cmd="loop 1 move b., bgs 100 0 1000" )"
        R"(tweenType="2" tweenInitVals="10.000000 20.000000" /></tweens-looping></entity>)";
    slot.entities = layer(0, looping + background("b2"));
    load(slot);
    auto& tweens = named(L"b1")->getTweens();
    // The line names b1 twice, once by the pattern "b." and once by its type, yet it must have a
    // single tween.
    ASSERT_EQ(tweens.size(), 1u);
    const Tween& tween = tweens.begin()->second;
    EXPECT_EQ(tween.getType(), TweenType::Move);
    EXPECT_EQ(tween.getLoopType(), 1);
    EXPECT_EQ(tween.getInitVals(false), (Tween::Values{10.f, 20.f}));
    // (100, 0) is where the top-left corner goes; the window-filling picture turns about its centre
    EXPECT_EQ(tween.getDestVals(), (Tween::Values{100.f + kWidth / 2, 0.f + kHeight / 2}));
    // the loop line names b2 too, by pattern and by type: it is still b1's tween alone
    EXPECT_FALSE(named(L"b2")->hasTweens());
}

TEST_F(SaveSlotLoadTest, MusicWithoutAStoredVolumeKeepsTheVolumeOfItsCommand) {
    writeTone(path("BGM/song.wav"), 1.0);
    Slot slot;
    // There is neither a volume nor an incamera attribute, so the load has to accept a music
    // element without them. The expected 100 comes from the play command alone.
    slot.entities = layer(0, R"(<entity nType="16" name="__bgm" playFilename="song.wav" repeat="false" />)");
    load(slot);
    auto music = std::dynamic_pointer_cast<NMusic>(CmdHandlers::getEntityWithNType(NType::SYS_BACKGROUND_MUSIC));
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->getVolume(false), 100);
    EXPECT_FALSE(music->getLoop());
}

TEST_F(SaveSlotLoadTest, RestoresActOnTheEntityFoundNeverOnWhatItsNameMatches) {
    Slot slot;
    // "b." as a pattern also matches "bx", which is made first
    const std::string dotted = with(with(background("b."), "invertedHor", "true"), "shader-frag", "glow.frag");
    slot.entities = layer(0, background("bx") + dotted);
    load(slot);
    EXPECT_TRUE(stateOf(L"b.").isInverseLeftRight());
    EXPECT_NE(named(L"b.")->getCurrentShaderEffect(), nullptr);
    EXPECT_FALSE(stateOf(L"bx").isInverseLeftRight());
    EXPECT_EQ(named(L"bx")->getCurrentShaderEffect(), nullptr);
}

struct LoopCase {
    const char* what;
    std::string cmd;
    // The number stored in the slot, which must equal the TweenType of the restored tween.
    int tweenType;
    std::string initVals;
    Tween::Values expectedStart; // the tween's start values after the load
    sf::Color colour;            // the picture's colour once it is back at the start
};

TEST_F(SaveSlotLoadTest, ALoopingTweenOfEachKindStartsAgainFromItsSavedStart) {
    // The start values vary in number with the kind: one angle, two percentages, three HSL values,
    // four channels, none for a shader. For HSL, hue 240 at full saturation and half lightness is
    // pure blue, so the picture must be (0, 0, 255) again.
    const std::vector<LoopCase> cases = {
        {"rotate", "loop 2 rotate b1 90 1000", 3, "15.000000", {15.f}, sf::Color::White},
        {"zoom", "loop 1 zoom b1 200% 200% 1000", 4, "50.000000 150.000000", {50.f, 150.f}, sf::Color::White},
        // the channels alpha leaves alone stay as they are
        {"alpha", "loop 2 alpha b1 0 100000", 0, "-2.000000 -2.000000 -2.000000 40.000000", {-2.f, -2.f, -2.f, 40.f},
         sf::Color(255, 255, 255, 40)},
        {"hsl: back through the colour wheel", "loop 1 hsl b1 120 50 50 1000", 1, "240.000000 100.000000 50.000000",
         {240.f, 100.f, 50.f}, sf::Color(0, 0, 255)},
        {"shader: nothing to go back to", "loop 1 shaderEffect b1 glow.frag 500", 5, "", {}, sf::Color::White},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.emplace();
        Slot slot;
        slot.entities = loopingPicture(c.cmd, c.tweenType, c.initVals);
        load(slot);
        // The engine logs this text from a branch no kind of tween should come to, so its absence
        // shows that every kind listed is handled.
        EXPECT_EQ(log().find("SHOULD NOT HAVE BEEN REACHED"), std::string::npos);
        auto& tweens = named(L"b1")->getTweens();
        ASSERT_EQ(tweens.size(), 1u);
        const Tween& tween = tweens.begin()->second;
        EXPECT_EQ(static_cast<int>(tween.getType()), c.tweenType);
        // The cases use loop 1 and loop 2; any number above 0 means the tween still loops.
        EXPECT_GT(tween.getLoopType(), 0);
        EXPECT_EQ(tween.getInitVals(false), c.expectedStart);
        const sf::Color colour = named(L"b1")->getColor();
        // Red, green and blue must match exactly. Alpha is compared apart, with a tolerance of 1,
        // because a tween that has just started may have moved it already: from 40 to 0 over
        // 100000 it changes by one step every 2500.
        EXPECT_EQ(sf::Color(colour.r, colour.g, colour.b), sf::Color(c.colour.r, c.colour.g, c.colour.b));
        EXPECT_NEAR(colour.a, c.colour.a, 1);
    }
}

TEST_F(SaveSlotLoadTest, SlotLinesThatWouldRunLuaAreDropped) {
    Slot slot;
    // The custom raw string delimiter is needed because the Lua call ends in a parenthesis
    // followed by a quote, which would end a plain raw string. Key 37 beside it holds a harmless
    // line and has to survive.
    slot.keyTriggers = R"~(<KeyTrigger key="36" triggerLine="2" trigger_function="lua os.execute('touch pwned')" />)~"
                       R"(<KeyTrigger key="37" triggerLine="2" trigger_function="bg keyed sky.png 0" />)";
    // The Lua command is hidden behind a loop and a leading dot, so looking at the first word of
    // the line would not be enough.
    slot.mouseTriggers = R"~(<MouseTrigger key="1" triggerLine="2" trigger_function="loop 1 .lua x()" />)~";
    slot.entities = layer(
        0, R"~(<entity nType="5" name="go" xPos="0" yPos="0" r="255" g="255" b="255" a="255" scale.x="1" )~"
           R"~(scale.y="1" triggerType="9" untouched_img="g.png" touched_img="g.png" clicked_img="g.png" )~"
           R"~(exec_line="lua os.execute('touch pwned')" />)~");
    // This one cannot act at load time: it turns into a Lua line once the script reads "hello". It
    // is therefore dropped later and under a message of its own.
    slot.macros = R"~(<info regex="^hello$" result="lua os.execute('touch pwned')" />)~";
    // The fourth line, read first after the load, triggers the macro. The fifth shows that reading
    // carries on once the rewritten line has been dropped.
    writeScript("saved.txt", L"a\nb\nc\nhello\nbg after sky.png 0\n");
    load(slot);
    mainNow()->ReadScript(-1);
    const auto text = log();
    // The key trigger, the mouse trigger and the button's line make three; the macro is not
    // counted here. Unlike a loop line with Lua, which gets the whole slot refused, these are
    // dropped one by one and the load goes on.
    EXPECT_EQ(test::occurrences(text, "would run Lua: dropped"), 3u);
    EXPECT_NE(text.find("a macro from a save slot made a Lua line: dropped"), std::string::npos);
    EXPECT_EQ(sysVars().keyTriggers.count(36), 0u);
    EXPECT_EQ(sysVars().keyTriggers.count(37), 1u);
    EXPECT_TRUE(sysVars().mouseTriggers.empty());
    auto go = std::dynamic_pointer_cast<NButton>(named(L"go"));
    ASSERT_NE(go, nullptr);
    // The button is still made, but without an action.
    EXPECT_EQ(go->getButtonType(), BTN_TYPE_NONE);
    EXPECT_NE(named(L"after"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path("pwned")));
}

TEST_F(SaveSlotLoadTest, SavedSubScriptsRunToTheirEndAndOnlyTheMainParserRemains) {
    Slot slot;
    slot.parsers += R"(<parser scriptname="sub.txt" readlineno="0" script_type="2" parser_state="6" />)";
    load(slot);
    // The sub-script is run to its end inside the load itself, so its parser is already gone when
    // load() returns.
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1);
    EXPECT_NE(named(L"sub1"), nullptr);
    EXPECT_NE(named(L"sub2"), nullptr); // its wait did not hold while loading
    EXPECT_EQ(mainNow()->getParserState(), ParserState::PARSE_FIN);
}

TEST_F(SaveSlotLoadTest, ASubScriptThatReadsNoFurtherEndsTheSubScriptStepWithAWarning) {
    Core::CoreVars()->gameOver = true; // the game is ending: no parser reads another line
    Slot slot;
    slot.parsers += R"(<parser scriptname="sub.txt" readlineno="0" script_type="2" parser_state="6" />)";
    // Must return although the sub-script cannot advance: the loader notices that no line was read
    // and gives up this step instead of repeating it for ever.
    load(slot);
    Core::CoreVars()->gameOver = false;
    EXPECT_NE(log().find("WARNING. [loadSaveData] sub-script sub.txt reads no further at line 0: 2 parsers left"),
              std::string::npos);
    EXPECT_TRUE(engineNormal());
}

// ---- edge cases ----------------------------------------------------------------------------------

std::string button(const std::string& name, int type, const std::string& extra) {
    // Holds what all the buttons share; `extra` adds what the type needs, such as a slotNumber or
    // an exec_line, and may be empty to test a button that lacks it.
    return R"(<entity nType="5" name=")" + name + R"(" xPos="0" yPos="0" r="255" g="255" b="255" a="255" )"
           R"(scale.x="1" scale.y="1" untouched_img="g.png" touched_img="g.png" clicked_img="g.png" triggerType=")" +
           std::to_string(type) + "\" " + extra + " />";
}

struct ButtonCase {
    const char* what;
    std::string element;
    ButtonType type;
    // -1 means that the slot number is not checked for this case.
    int slot;
};

TEST_F(SaveSlotLoadTest, AButtonGetsTheActionItsTypeAndLineGive) {
    // Types 1 and 2 take their slot from slotNumber, whereas "savedelete 6" gets its 6 from the
    // saved line. The last two have nothing to build an action from, and the button must come back
    // without one instead of failing the load.
    const std::vector<ButtonCase> cases = {
        {"save button", button("b", 1, R"(slotNumber="4")"), BTN_TYPE_SAVE, 4},
        {"load button", button("b", 2, R"(slotNumber="5")"), BTN_TYPE_LOAD, 5},
        {"saved action line", button("b", 3, R"(exec_line="savedelete 6")"), BTN_TYPE_SAVEDELETE, 6},
        {"script line", button("b", 9, R"(exec_line="bg x sky.png 0")"), BTN_TYPE_SCRIPT, -1},
        {"voice replay without its name part", button("b", 7, ""), BTN_TYPE_NONE, -1},
        {"no stored action", button("b", 6, ""), BTN_TYPE_NONE, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Slot slot;
        slot.entities = layer(0, c.element);
        load(slot);
        auto restored = std::dynamic_pointer_cast<NButton>(named(L"b"));
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->getButtonType(), c.type);
        if (c.slot >= 0) {
            EXPECT_EQ(restored->getSaveSlotNo(), c.slot);
        }
    }
}

TEST_F(SaveSlotLoadTest, AKindWithoutACommandIsReportedAndAnEntityOfItsNameStillGetsItsState) {
    Slot slot;
    // Two elements share the name p1. The first makes the picture at x 0; the second has a kind
    // the loader cannot make, but its x of 33 is then applied to the picture found under that
    // name.
    slot.entities = layer(0, background("p1") + with(with(with(background("p1"), "nType", "10"), "xPos", "33"),
                                                     "shader-frag", ""));
    load(slot);
    EXPECT_NE(log().find("WARNING: (Core::loadSaveData) ntype:10 not loaded"), std::string::npos);
    EXPECT_FLOAT_EQ(stateOf(L"p1").getPosition().x, 33.f);
}

TEST_F(SaveSlotLoadTest, WithoutASavedCameraTheFreshCameraStays) {
    Slot slot;
    // Moves the running camera away, so that keeping it by mistake would be seen in the position.
    Core::Entities()->pCamera->getCurActiveEntity()->setPosition(5, 5);
    load(slot);
    auto fresh = std::make_shared<NCamera>();
    // The reference camera gets its origin centred before the comparison, so that both positions
    // are measured from the same point.
    CTweenMgr::GetInstance()->centreOrigin(fresh.get());
    EXPECT_EQ(Core::Entities()->pCamera->getCurActiveEntity()->getPosition(),
              fresh->getCurActiveEntity()->getPosition());
}

// ---- the parser that asked ----------------------------------------------------------------------

TEST_F(SaveSlotLoadTest, TheParserThatAskedReadsNoFurtherUntilTheLoadAndReadsOnWhenItIsRefused) {
    writeFile("SaveData/saveslot3.png", "png");
    writeFile("SaveData/saveslot3.xml", Slot{}.xml());
    // Called once both files of the slot are on disk, so that the engine's view of slot 3 includes
    // them when the script asks for it.
    CmdHandlers::saveSlotChanged(3);
    auto asking = run(L"load 3\nbg skipped sky.png 0\n");
    EXPECT_EQ(named(L"skipped"), nullptr); // stopped at the load line
    // The load line merely requests the load; it is carried out here, outside the parser that
    // asked. That parser can thus be replaced without still being in the middle of reading.
    Core::RunLineFunctions();
    EXPECT_NE(mainNow(), asking);
    EXPECT_EQ(mainNow()->getScriptName(), L"saved.txt");
    EXPECT_EQ(named(L"skipped"), nullptr);

    // Well-formed, but with one top-level element in place of five, so this load is refused.
    writeFile("SaveData/saveslot3.xml", "<Info/>");
    asking = run(L"load 3\nbg readOn sky.png 0\n");
    Core::RunLineFunctions();
    EXPECT_EQ(mainNow(), asking);
    // After the refusal the same parser is still the main one, and this call lets it go on past
    // its load line to "readOn".
    ParserMgr::GetInstance()->AutoContScript_ifNeeded();
    EXPECT_NE(named(L"readOn"), nullptr);
}

TEST_F(SaveSlotLoadTest, AfterTheMessageBoxAnswersYesNeitherItNorTheAskingScriptReadsOn) {
    writeFile("SaveData/saveslot3.png", "png");
    writeFile("SaveData/saveslot3.xml", Slot{}.xml());
    CmdHandlers::saveSlotChanged(3);
    // Stands in for the player: the message box script answers yes by itself.
    writeScript("msgbox.txt", L"bg asked sky.png 0\ndialogResult yes\n");
    sysVars().msgboxScript = L"msgbox.txt";
    run(L"load 3\nbg skipped sky.png 0\n");
    // Plays a few frames in the order continue, then run the requested functions, since the answer
    // and the load need not fall in the same frame. The limit of four ends the loop if the load
    // never comes, and the check below then fails.
    for (int frame = 0; frame < 4 && mainNow()->getScriptName() != L"saved.txt"; ++frame) {
        ParserMgr::GetInstance()->AutoContScript_ifNeeded();
        Core::RunLineFunctions();
    }
    EXPECT_EQ(mainNow()->getScriptName(), L"saved.txt");
    EXPECT_EQ(named(L"skipped"), nullptr);
    // Neither the message box nor the script that asked may leave its parser behind.
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1);
}

// ---- the editor's test play -----------------------------------------------------------------------

TEST_F(SaveSlotLoadTest, ALoadInTestPlayKeepsTheEditorsMainParserForTheEndOfTestPlay) {
    // Not the standalone application, but in game mode: this is the editor while a test play runs.
    Core::CoreVars()->isApplication = false;
    Core::CoreVars()->gameMode = true;
    auto editors = mainNow();
    // Recorded before the first load, along with the pushed copy of the state, so that the end of
    // test play has something to return to.
    Core::SysVars()->testPlayReturn.scriptName = editors->getScriptName();
    Core::pushNovelStateCopy();
    load(Slot{});
    ASSERT_EQ(mainNow()->getScriptName(), L"saved.txt");
    load(Slot{}); // a second load keeps the editor's parser, not the first load's
    // Ends the test play. The editor's own parser object has to be the main one again, not a new
    // parser on the same script, and no parser of either load may remain.
    DLL::GetInstance()->setGameMode(false);
    EXPECT_EQ(mainNow(), editors);
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1);
}

} // namespace
