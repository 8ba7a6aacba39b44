// Saving into a slot against a real window: the state file of a scene with every kind of entity, its
// stability from one save to the next, the thumbnail, the cases that leave parts out, and the failures
// that must leave the old slot whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "80.Obj/Sprite/NSprite.h"
#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "unit/SaveSceneFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

// Names come in document order with duplicates kept, so comparing the list checks order and
// completeness at once. An empty node gives an empty list, so a missing element shows up as a
// failed comparison and not as a crash.
std::vector<std::string> childNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (auto child : node.children()) {
        names.emplace_back(child.name());
    }
    return names;
}

// As strict as childNames: an attribute that is added, dropped or moved changes the list and fails
// the comparison.
std::vector<std::string> attributeNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (auto attribute : node.attributes()) {
        names.emplace_back(attribute.name());
    }
    return names;
}

// The head of every entity's attribute list. A voice has these and nothing more, which the edge
// cases below check.
const std::vector<std::string> kCommon = {"nType", "name", "incamera", "shader-frag", "shader-frag-vars"};
// Follows kCommon for the kinds that are drawn. The sound entities (sysBGM, chime, crowd) go
// straight from kCommon to their own attributes.
const std::vector<std::string> kTransform = {"centerOrigin", "xPos", "yPos", "rotation", "scale.x", "scale.y",
                                             "r", "g", "b", "a"};

// The first list is taken by value, so the shared constants stay unchanged and calls can be
// nested: common, then transform, then the kind's own names.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds a log to the scene fixture, so a test can check what a save reported as well as what it
// wrote.
class SaveSlotWriterTest : public SaveSceneTest {
protected:
    std::string logged() { return m_log.contents(); }

private:
    // Created with the fixture, before the test body runs. Tests that count messages for one save
    // make their own LogFile just before it instead.
    LogFile m_log;
};

TEST_F(SaveSlotWriterTest, TheFullSceneIsWrittenWithEveryKindInItsOrderAndForm) {
    buildFullScene();
    // With no SaveData folder beforehand, whatever is read below can only come from this save.
    ASSERT_FALSE(std::filesystem::exists(path("SaveData")));
    save(1);
    const auto text = logged();
    // An assertion and not an expectation: if the save did not complete, all the checks on the
    // file below would fail for the same reason and hide it. The log is printed to show why.
    ASSERT_NE(text.find("SAVE COMPLETE"), std::string::npos) << text;
    EXPECT_NE(text.find("[execSave]"), std::string::npos);
    // The state has to be back to normal, because a save asked for in another state can be
    // refused, as the last test in this file shows.
    EXPECT_EQ(Core::CoreVars()->engineState, EngineState::ENGINE_NORMAL);

    const std::string file = slotText(1);
    // Searching backwards from position 0 can only match at the start, so this means "begins
    // with". The raw text is used because the parsed document no longer shows the declaration's
    // exact form or the indentation.
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\"?>\n<Info", 0), 0u) << file.substr(0, 80);
    EXPECT_NE(file.find("\n\t<parser "), std::string::npos) << "one tab per level";
    auto slot = slotDocument(1);
    EXPECT_EQ(childNames(slot), (std::vector<std::string>{"Info", "Parsers", "Entities", "SysEntities", "SysVars"}));

    auto info = slot.child("Info");
    // The whole value must match six two-digit groups, the last three joined by colons. Only the
    // form is checked, since the value depends on the clock.
    EXPECT_TRUE(std::regex_match(info.attribute("saveDate").value(),
                                 std::regex(R"(\d\d-\d\d-\d\d-\d\d:\d\d:\d\d)")))
        << info.attribute("saveDate").value();
    // The plain sentence of the current text area: the ruby かんじ over the first word is not mixed
    // in.
    EXPECT_STREQ(info.attribute("saveCurText").value(), "漢字を読む。");

    auto parser = slot.child("Parsers").child("parser");
    EXPECT_EQ(attributeNames(parser), (std::vector<std::string>{"scriptname", "readlineno", "script_type",
                                                                "parser_state", "parsing_scenario"}));
    EXPECT_STREQ(parser.attribute("scriptname").value(), "main.txt");
    // The expected number is read from the live parser after the save, so this also relies on the
    // save not moving the script on.
    EXPECT_EQ(parser.attribute("readlineno").as_int(), ParserMgr::GetInstance()->MainParser()->getCurLine());
    EXPECT_STREQ(parser.attribute("script_type").value(), "1");
    EXPECT_STREQ(parser.attribute("parsing_scenario").value(), "true");

    // Layers in ascending order, each entity in its layer.
    std::vector<int> layers;
    // Numbers are compared as integers, so layer 10 belongs after layer 2, where a comparison of
    // text would put it before. Equal neighbours would pass the sort check.
    for (auto layer : slot.child("Entities").children("layer")) {
        layers.push_back(layer.attribute("number").as_int());
    }
    EXPECT_TRUE(std::is_sorted(layers.begin(), layers.end()));

    // One row per kind of entity, with its complete attribute list. A new attribute in the writer
    // needs a matching entry here, at the same position.
    struct KindCase {
        const char* name;
        std::vector<std::string> attributes; // in order
    };
    // Near-identical rows differ on purpose. The save button has slotNumber before exec_line and
    // the program button has none; the message box ends with its skin and wait icon, where the
    // backlog's box has its scroll bar.
    const std::vector<KindCase> kinds = {
        {"sky", concat(concat(kCommon, kTransform), {"imageFileName", "invertedVer", "invertedHor", "parent"})},
        {"hero", concat(concat(kCommon, kTransform), {"imageFileName", "invertedVer", "invertedHor", "parent"})},
        {"msg", concat(concat(kCommon, kTransform),
                       {"width", "height", "fontName", "fontSize", "textSpeed", "textStyle", "textShadow",
                        "textShadow:r", "textShadow:g", "textShadow:b", "textVertical", "textLineSize",
                        "textAlignment", "text", "skinFilename", "skin_xPos", "skin_yPos", "skin_scale.x",
                        "skin_scale.y", "waitIconFilename"})},
        {"_*backlog_logbox", concat(concat(kCommon, kTransform),
                                    {"width", "height", "fontName", "fontSize", "textSpeed", "textStyle",
                                     "textShadow", "textShadow:r", "textShadow:g", "textShadow:b",
                                     "textVertical", "textLineSize", "textAlignment", "text",
                                     "scroll_imagename", "scroll_x", "scroll_y", "scroll_height"})},
        {"saveBtn", concat(concat(kCommon, kTransform),
                           {"srcScriptName", "triggerType", "untouched_img", "touched_img", "clicked_img",
                            "touched_sfx", "clicked_sfx", "touchArea:top", "touchArea:left", "touchArea:width",
                            "touchArea:height", "slotNumber", "exec_line"})},
        {"progBtn", concat(concat(kCommon, kTransform),
                           {"srcScriptName", "triggerType", "untouched_img", "touched_img", "clicked_img",
                            "touched_sfx", "clicked_sfx", "touchArea:top", "touchArea:left", "touchArea:width",
                            "touchArea:height", "exec_line"})},
        {"pick", concat(concat(kCommon, kTransform),
                        {"srcScriptName", "triggerType", "untouched_img", "touched_img", "clicked_img",
                         "touched_sfx", "clicked_sfx", "touchArea:top", "touchArea:left", "touchArea:width",
                         "touchArea:height", "exec_line", "exec_line_touch", "btnText", "btnTextFont",
                         "btnTextFontSize", "btnTextStyle"})},
        {"vol", concat(concat(kCommon, kTransform), {"imageFileName", "width", "varName", "varMin", "varMax"})},
        {"sysBGM", concat(kCommon, {"playFilename", "repeat", "volume"})},
        {"chime", concat(kCommon, {"playFilename", "repeat", "volume"})},
        {"crowd", concat(kCommon, {"playFilename", "repeat", "volume-var", "taboo-voice-prefix", "volume"})},
        {"clip", concat(concat(kCommon, kTransform), {"playFilename", "width", "height", "repeat"})},
    };
    for (const auto& kind : kinds) {
        auto entity = entityNamed(slot, kind.name);
        // A missing entity ends the test here, while a wrong attribute list only records a
        // failure, so one run shows the mismatches of all kinds that were found.
        ASSERT_TRUE(entity) << kind.name;
        EXPECT_EQ(attributeNames(entity), kind.attributes) << kind.name;
    }

    // Values are compared as the text in the file, so number formatting is part of the check:
    // "500.000000 0.5 abc" must keep its six decimals and its short form side by side.
    struct ValueCase {
        const char* entity;
        const char* attribute;
        const char* value;
    };
    // Rows that expect an empty string would also pass for an absent attribute, because pugixml
    // returns "" for both. That the sky has its two shader attributes is proved by the ordered
    // list above.
    const std::vector<ValueCase> values = {
        {"sky", "nType", "3"},
        {"sky", "imageFileName", "sky.png"},
        {"hero", "nType", "2"},
        {"hero", "invertedHor", "true"},
        {"hero", "invertedVer", "false"},
        {"hero", "parent", "sky"},
        {"hero", "shader-frag", "tint.frag"},
        {"hero", "shader-frag-vars", "500.000000 0.5 abc"},
        {"sky", "shader-frag", ""},
        {"sky", "shader-frag-vars", ""},
        {"msg", "nType", "4"},
        {"msg", "width", "1000"},
        {"msg", "fontName", "ipag.ttf"},
        {"msg", "fontSize", "32"},
        {"msg", "skinFilename", "skin.png"},
        {"msg", "skin_xPos", "130"},
        {"msg", "skin_scale.x", "150"},
        {"msg", "waitIconFilename", "icon.png"},
        {"msg", "text", "漢字を読む。"},
        {"saveBtn", "triggerType", "1"},
        {"saveBtn", "slotNumber", "1"},
        {"saveBtn", "srcScriptName", "main.txt"},
        {"saveBtn", "untouched_img", "up.png"},
        {"saveBtn", "exec_line", "save 1"}, // a button of any type keeps the line it runs
        {"loadBtn", "triggerType", "2"},
        {"loadBtn", "slotNumber", "2"},
        {"progBtn", "triggerType", "5"},
        {"pick", "triggerType", "9"},
        {"pick", "exec_line", "var picked = 1"},
        {"pick", "btnText", "Pick"},
        {"pick", "btnTextFont", "ipag.ttf"},
        {"pick", "btnTextFontSize", "20"},
        {"vol", "nType", "12"},
        {"vol", "imageFileName", "ball.png"},
        {"vol", "width", "400"},
        {"vol", "varName", "musicVol"},
        {"vol", "varMax", "100"},
        {"sysBGM", "nType", "16"},
        {"sysBGM", "playFilename", "theme.wav"},
        {"sysBGM", "repeat", "true"},
        {"sysBGM", "volume", "60"},
        {"chime", "playFilename", "chime.wav"},
        {"chime", "repeat", "false"},
        {"chime", "volume", "100"},
        {"crowd", "nType", "8"},
        {"crowd", "repeat", "true"},
        {"crowd", "volume-var", "crowdVolume"},
        {"crowd", "taboo-voice-prefix", "villain"},
        {"clip", "nType", "9"},
        {"clip", "playFilename", "clip.mkv"},
        {"clip", "width", "64"},
        {"clip", "repeat", "true"},
    };
    for (const auto& c : values) {
        EXPECT_STREQ(entityNamed(slot, c.entity).attribute(c.attribute).value(), c.value)
            << c.entity << " " << c.attribute;
    }

    // Searched for and not compared whole: the test fixes only that the touch command is somewhere
    // in the value.
    EXPECT_NE(std::string(entityNamed(slot, "pick").attribute("exec_line_touch").value()).find("var touched = 1"),
              std::string::npos);

    EXPECT_FALSE(entityNamed(slot, "_*backlog_logbox").first_child()) << "the backlog's box keeps no letters";

    // The laid-out letters, and the ruby over the word.
    auto msg = entityNamed(slot, "msg");
    // Only the first line is read. The sentence is short enough to fit on it, so joining its
    // letters must give the entire text back.
    auto firstLine = msg.child("text").child("line");
    EXPECT_EQ(attributeNames(firstLine.child("letter")),
              (std::vector<std::string>{"char", "fontFilename", "base_xPos", "base_yPos", "xPos", "yPos",
                                        "fontSize", "textStyle", "r", "g", "b", "a"}));
    std::string laidOut;
    for (auto letter : firstLine.children("letter")) {
        laidOut += letter.attribute("char").value();
    }
    EXPECT_EQ(laidOut, "漢字を読む。");
    auto ruby = msg.child("ruby").child("rubyInfo");
    ASSERT_TRUE(ruby);
    // The ruby stands over 漢字, which are letters 0 and 1 of the sentence, so the index of the
    // word's last letter is 1.
    EXPECT_EQ(ruby.attribute("wordFinalIdx").as_int(), 1);
    std::string rubyText;
    for (auto letter : ruby.child("rubyText").children("letter")) {
        EXPECT_FALSE(letter.attribute("base_xPos")) << "ruby letters have no base position";
        rubyText += letter.attribute("char").value();
    }
    EXPECT_EQ(rubyText, "かんじ");

    // The looping rotation of the sky; the text box has no looping tween.
    auto looping = entityNamed(slot, "sky").child("tweens-looping");
    ASSERT_TRUE(looping);
    EXPECT_STREQ(looping.child("tween").attribute("cmd").value(), "loop 1 rotate sky 0 100000");
    EXPECT_STREQ(looping.child("tween").attribute("tweenType").value(), "3");
    // A rotation starts from one number, so one value is stored. A move stores two, as the looping
    // case in the edge cases shows.
    EXPECT_STREQ(looping.child("tween").attribute("tweenInitVals").value(), "0.000000");
    EXPECT_FALSE(msg.child("tweens-looping"));

    auto sysEntities = slot.child("SysEntities");
    EXPECT_EQ(childNames(sysEntities), (std::vector<std::string>{"Backlog", "Camera", "MouseCursor"}));
    EXPECT_EQ(attributeNames(sysEntities.child("Backlog")),
              (std::vector<std::string>{"useTextbox", "scrollbarImage", "scrollbar.x", "scrollbar.y",
                                        "scrollbar.height", "voice-normal", "voice-touched",
                                        "m_backlog_line_record"}));
    // The backlog refers to its text box by name. The box itself is an ordinary entry under
    // Entities, checked above under the same name, so the two must agree.
    EXPECT_STREQ(sysEntities.child("Backlog").attribute("useTextbox").value(), "_*backlog_logbox");
    EXPECT_STREQ(sysEntities.child("Backlog").attribute("voice-normal").value(), "icon.png");
    // The same names as kTransform without the four colour channels.
    EXPECT_EQ(attributeNames(sysEntities.child("Camera")),
              (std::vector<std::string>{"centerOrigin", "xPos", "yPos", "rotation", "scale.x", "scale.y"}));
    EXPECT_STREQ(sysEntities.child("MouseCursor").attribute("imageFileName").value(), "cursor.png");

    auto sysVars = slot.child("SysVars");
    EXPECT_EQ(childNames(sysVars), (std::vector<std::string>{"Settings", "EntityRelated", "Animations", "Macros",
                                                             "InputTriggers", "Variables"}));
    EXPECT_STREQ(sysVars.child("EntityRelated").attribute("curUseTextareaName").value(), "msg");
    EXPECT_STREQ(sysVars.child("Settings").attribute("clear.a").value(), "255");
    EXPECT_STREQ(sysVars.child("Animations").child("animRes").attribute("tokens").value(),
                 "1 hero.png 100 sky.png 100");
    std::vector<std::string> macros;
    for (auto macro : sysVars.child("Macros").children("info")) {
        macros.push_back(std::string(macro.attribute("regex").value()) + "=" + macro.attribute("result").value());
    }
    // The spaces before and after the equals sign belong to the stored values. "show" before
    // "hide" also tells definition order from alphabetical order, which would swap them.
    EXPECT_EQ(macros, (std::vector<std::string>{"^show =bg ", "^hide =remove "})) << "in the order defined";
    auto triggers = sysVars.child("InputTriggers");
    EXPECT_EQ(childNames(triggers), (std::vector<std::string>{"KeyTriggers", "MouseTriggers"}));
    std::vector<int> keys;
    for (auto trigger : triggers.child("KeyTriggers").children("KeyTrigger")) {
        keys.push_back(trigger.attribute("key").as_int());
        EXPECT_STREQ(trigger.attribute("trigger_function").value(), "continueRead");
    }
    // The count guards the sort check after it, which would pass on an empty list as well.
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // The pugixml range has no size of its own, so the children are counted by walking from begin
    // to end.
    EXPECT_EQ(std::distance(triggers.child("MouseTriggers").children().begin(),
                            triggers.child("MouseTriggers").children().end()),
              1);

    std::vector<std::string> names;
    for (auto var : sysVars.child("Variables").children("var")) {
        EXPECT_STREQ(var.attribute("range").value(), "1");
        names.emplace_back(var.attribute("var_name").value());
    }
    EXPECT_EQ(names.size(), 201u) << "200 datavars and musicVol, no var or globalvar";
    // The order is that of strings, not of the numbers in the names: "d10" comes before "d7".
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    auto d7 = sysVars.child("Variables").find_child_by_attribute("var", "var_name", "d7");
    EXPECT_STREQ(d7.attribute("type").value(), "3");
    EXPECT_STREQ(d7.attribute("literal").value(), "21");

    // The global file: the global variables and the lines read.
    auto global = globalFile();
    // "shared" belongs to the global file alone. The count of 201 above leaves no room for it in
    // the slot.
    EXPECT_EQ(globalVars(global).count("shared"), 1u);
    EXPECT_TRUE(global.child("ReadTracker").child("Script"));
}

// Nothing is run between the two saves, so a difference means that saving changed the scene it
// records or wrote something in an unstable order.
TEST_F(SaveSlotWriterTest, SavingTwiceGivesTheSameFileButTheDate) {
    buildFullScene();
    save(1);
    save(2);
    const std::regex date("saveDate=\"[^\"]*\"");
    // The attribute stays and only its value is emptied, so saveDate="..." becomes saveDate="" in
    // both texts and a missing date would still show.
    const std::string first = std::regex_replace(slotText(1), date, "saveDate=\"\"");
    const std::string second = std::regex_replace(slotText(2), date, "saveDate=\"\"");
    // Two empty or cut-off files would be equal too. The minimum size makes sure that a full scene
    // is being compared.
    ASSERT_GT(first.size(), 10000u);
    EXPECT_EQ(first, second);
}

// Each part of the window: the thumbnail's (x, y) is the window's (10 x, 10 y), exactly, in every row and
// column; what screenshots leave out is absent from it.
TEST_F(SaveSlotWriterTest, TheThumbnailTakesEveryTenthPixelAndLeavesTheMenuOut) {
    sf::Image gradient;
    gradient.create(kSaveWindowWidth, kSaveWindowHeight);
    for (unsigned y = 0; y < kSaveWindowHeight; ++y) {
        for (unsigned x = 0; x < kSaveWindowWidth; ++x) {
            // Gives each pixel of the 1280 x 720 window its own colour, so sampling even one pixel
            // off is noticed. Pixel (650, 450) gets red 138, green 194 and blue 2 * 40 + 1 = 81;
            // the largest blue is 4 * 40 + 2 = 162, so nothing overflows.
            gradient.setPixel(x, y, sf::Color(x % 256, y % 256, (x / 256) * 40 + y / 256));
        }
    }
    ASSERT_TRUE(gradient.saveToFile(path("Images/gradient.png").string()));
    writeScript("menu.txt", L"cg menuCard menu.png 600 400 20\n");
    sysVars().msgboxScript = L"menu.txt";
    // The overlay and the hud lie on layer 20 above the gradient on layer 0. They would cover part
    // of it if they were drawn, so a thumbnail equal to the gradient proves both absent.
    run(lines({L"cg scene gradient.png 0 0 1", L"cg ^overlay menu.png 0 0 20", L"cg ~hud menu.png 300 0 20"}));
    auto menu = ParserMgr::GetInstance()->PushNewParser(L"menu.txt", L"cg menuCard menu.png 600 400 20\n",
                                                         ScriptType::MSGBOX);
    menu->ReadScript(-1);
    // Makes sure the card exists. Otherwise its absence from the picture would prove nothing.
    ASSERT_TRUE(CmdHandlers::getEntityWithName(L"menuCard"));

    save(1, 128, 72);
    sf::Image frame;
    ASSERT_TRUE(CmdHandlers::drawScreenshotFrame(frame));
    const sf::Image thumb = thumbnail(1);
    ASSERT_EQ(thumb.getSize(), sf::Vector2u(128, 72));
    int wrong = 0;
    for (unsigned y = 0; y < 72; ++y) {
        for (unsigned x = 0; x < 128; ++x) {
            // Equality is exact, so each pixel must be picked and not averaged with its
            // neighbours. Thumbnail (127, 71) must be window pixel (1270, 710), with the colour
            // (246, 198, 162).
            if (thumb.getPixel(x, y) != gradient.getPixel(10 * x, 10 * y)) {
                ++wrong;
                ADD_FAILURE_AT(__FILE__, __LINE__) << "thumbnail (" << x << ", " << y << ")";
                // Gives up after the sixth wrong pixel. A thumbnail that is wrong throughout would
                // otherwise report 9216 failures.
                if (wrong > 5) {
                    return;
                }
            }
        }
    }
    EXPECT_EQ(frame.getPixel(650, 450), gradient.getPixel(650, 450)) << "the screenshot frame leaves the menu out";

    // Other sizes are exact too.
    for (const auto& size : {sf::Vector2u(1, 1), sf::Vector2u(200, 50), sf::Vector2u(1600, 900)}) {
        save(2, static_cast<int>(size.x), static_cast<int>(size.y));
        EXPECT_EQ(thumbnail(2).getSize(), size);
    }
}

// Small scenes, each with what the slot must (not) hold: a script for the main parser, then what the case
// adds on top of it.
struct EdgeCase {
    const char* name;
    const wchar_t* script;
    // Runs after the script and before the save, for state that the script line alone does not set
    // up. Many cases leave it empty.
    std::function<void()> then;
    // Receives the parsed slot and the log of this case alone, so messages can be counted.
    std::function<void(const pugi::xml_document&, const std::string& log)> check;
};

TEST_F(SaveSlotWriterTest, PartsAreLeftOutWhereTheSlotCannotOrMustNotHoldThem) {
    const std::vector<EdgeCase> cases = {
        {"the message-box script's parser and entities are absent", L"cg hero hero.png 0 0 2\n",
         [] {
             sysVars().msgboxScript = L"menu.txt";
             ParserMgr::GetInstance()
                 ->PushNewParser(L"menu.txt", L"cg menuCard menu.png 0 0 2\n", ScriptType::MSGBOX)
                 ->ReadScript(-1);
         },
         [](const pugi::xml_document& slot, const std::string& log) {
             // Two parsers were pushed, but only the main one may be recorded.
             EXPECT_EQ(childNames(slot.child("Parsers")).size(), 1u);
             EXPECT_FALSE(entityNamed(slot, "menuCard"));
             EXPECT_TRUE(entityNamed(slot, "hero"));
             // The text must match the log's own letter for letter, including the space before the
             // line break.
             EXPECT_NE(log.find("SKIPPING ENTITIY SAVE. name:menuCard \n"), std::string::npos);
         }},
        {"a sub-script gives two parsers, main first", L"cg hero hero.png 0 0 2\n",
         [] { subParser(L"sub.txt", L"cg kid hero.png 0 0 2\n")->ReadScript(-1); },
         [](const pugi::xml_document& slot, const std::string&) {
             std::vector<std::string> order;
             for (auto parser : slot.child("Parsers").children("parser")) {
                 // Name and type are joined into one string, so a single comparison checks the
                 // order and the type of each parser: 1 for the main script, 2 for the sub-script.
                 order.push_back(std::string(parser.attribute("scriptname").value()) + ":" +
                                 parser.attribute("script_type").value());
             }
             EXPECT_EQ(order, (std::vector<std::string>{"main.txt:1", "sub.txt:2"}));
         }},
        {"a name beginning with ~ is left out silently; its layer stays", L"cg ~hud hero.png 0 0 7\n", [] {},
         [](const pugi::xml_document& slot, const std::string& log) {
             // The layer is looked up by its number, since the entity that created it is not there
             // to be found. The element must exist and have no children.
             auto layer = slot.child("Entities").find_child_by_attribute("layer", "number", "7");
             ASSERT_TRUE(layer);
             EXPECT_FALSE(layer.first_child());
             // Unlike the message-box card above, whose skipping is logged, this name must not
             // appear in the log.
             EXPECT_EQ(log.find("name:~hud"), std::string::npos);
         }},
        {"a voice keeps its common attributes with one warning", L"voice hero hero_001.wav\n", [] {},
         [](const pugi::xml_document& slot, const std::string& log) {
             EXPECT_EQ(attributeNames(entityNamed(slot, "hero")), kCommon);
             EXPECT_EQ(occurrences(log, "WARNING: SKIPPED ENTITIY THAT NEEDS SAVING. name:hero \n"), 1u);
         }},
        {"a loop's count is not kept; a tween that does not loop leaves nothing",
         L"cg hero hero.png 0 0 2\nloop 2 x3 move hero 100 0 1000\ncg kid hero.png 0 0 2\nmove kid 5 5 1000\n",
         [] {},
         [](const pugi::xml_document& slot, const std::string&) {
             auto tweens = entityNamed(slot, "hero").child("tweens-looping");
             EXPECT_EQ(childNames(tweens), std::vector<std::string>{"tween"});
             // The script says "loop 2 x3 move"; the saved command has lost the x3 and is
             // otherwise unchanged.
             EXPECT_STREQ(tweens.child("tween").attribute("cmd").value(), "loop 2 move hero 100 0 1000");
             // Only the form is checked: two numbers with six decimals, for x and y, each with an
             // optional minus sign.
             EXPECT_TRUE(std::regex_match(tweens.child("tween").attribute("tweenInitVals").value(),
                                          std::regex(R"(-?\d+\.\d{6} -?\d+\.\d{6})")));
             EXPECT_FALSE(entityNamed(slot, "kid").child("tweens-looping"));
         }},
        // The picture's origin is its centre: half of 40 x 30 is added to the position given.
        {"a picture without an image and a text box without a state are left out with one warning each",
         L"cg hero hero.png 0 0 2\n",
         [] {
             // Built by hand, because a cg line would give the picture an image.
             std::shared_ptr<NEntity> blank = std::make_shared<NSprite>(NType::CHARACTER, L"blank", 2);
             CmdHandlers::InsNovelEntity(blank, 2, L"blank");
             auto box = std::make_shared<NTextbox>(L"empty");
             // Removes the box's last text state, so that the writer meets a text box with nothing
             // to record.
             box->getTextStates().popLast();
             std::shared_ptr<NEntity> entity = box;
             CmdHandlers::InsNovelEntity(entity, 2, L"empty");
             // Making the empty box the current text area also tests Info, which must then hold
             // the date and no saveCurText.
             sysVars().curUseTextareaName.push(L"empty");
         },
         [](const pugi::xml_document& slot, const std::string& log) {
             EXPECT_FALSE(entityNamed(slot, "blank"));
             EXPECT_FALSE(entityNamed(slot, "empty"));
             EXPECT_TRUE(entityNamed(slot, "hero"));
             EXPECT_EQ(attributeNames(slot.child("Info")), std::vector<std::string>{"saveDate"});
             EXPECT_EQ(occurrences(log, "WARNING: SKIPPED ENTITIY THAT NEEDS SAVING. name:blank \n"), 1u);
             EXPECT_EQ(occurrences(log, "WARNING: SKIPPED ENTITIY THAT NEEDS SAVING. name:empty \n"), 1u);
             // Leaving entities out is not a failure: the save still has to finish.
             EXPECT_NE(log.find("SAVE COMPLETE"), std::string::npos);
         }},
        {"reals in %g form", L"cg hero hero.png 1234547 -14.5 2\n", [] {},
         [](const pugi::xml_document& slot, const std::string&) {
             // 1234547 plus half the width, 20, is 1234567, which six significant digits turn into
             // 1.23457e+06. In y, -14.5 plus 15 gives 0.5.
             EXPECT_STREQ(entityNamed(slot, "hero").attribute("xPos").value(), "1.23457e+06");
             EXPECT_STREQ(entityNamed(slot, "hero").attribute("yPos").value(), "0.5");
             // This form drops trailing zeros, so a zero is "0" here, while tween start values are
             // written as "0.000000".
             EXPECT_STREQ(entityNamed(slot, "hero").attribute("rotation").value(), "0");
         }},
        {"without a current text area Info holds the date only; music at 0 has no volume",
         L"bgm theme.wav\n",
         [] { std::dynamic_pointer_cast<NMusic>(CmdHandlers::getEntityWithName(L"sysBGM"))->setVolume(0.f, false); },
         [](const pugi::xml_document& slot, const std::string&) {
             EXPECT_EQ(attributeNames(slot.child("Info")), std::vector<std::string>{"saveDate"});
             // At volume 0 the attribute is missing altogether and not written as "0". In the full
             // scene the same entity has volume 60.
             EXPECT_EQ(attributeNames(entityNamed(slot, "sysBGM")), concat(kCommon, {"playFilename", "repeat"}));
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The cases share one object manager, so entities left by the previous case would
        // otherwise end up in this slot.
        CObjMgr::GetInstance()->RemoveEntities();
        // Opened anew for each case, before the script runs, so that a count of one warning refers
        // to this case only.
        LogFile log;
        run(cases[i].script);
        cases[i].then();
        // Each case has its own slot, counted from 1, so a check cannot read a file left by an
        // earlier case.
        const int slot = static_cast<int>(i) + 1;
        save(slot);
        cases[i].check(slotDocument(slot), log.contents());
    }
}

// The Lua bridge runs a line as a sub-script line for its duration; the slot records the script as it is.
TEST_F(SaveSlotWriterTest, ASaveFromALuaLineRecordsTheScriptsOwnType) {
    run(L"cg hero hero.png 0 0 2\nlua ksCmd(\"quickSave 128 72\")\n");
    // quickSave takes only the thumbnail size; its result is read from slot 0.
    auto slot = slotDocument(0);
    EXPECT_STREQ(slot.child("Parsers").child("parser").attribute("script_type").value(), "1");
    // The main parser must also have its own type back once the Lua line is done, not only in the
    // file.
    EXPECT_EQ(ParserMgr::GetInstance()->MainParser()->getScriptType(), ScriptType::MAIN);
}

// A folder in the way of either file: the old files stay as they were, nothing reports success.
TEST_F(SaveSlotWriterTest, AFailedWriteLeavesTheOldSlotWhole) {
    // The extension whose path is blocked, and the one whose old file must survive.
    struct FailureCase {
        const char* blocked;
        const char* kept;
    };
    // Both directions are tried, because the picture and the state file belong together: if either
    // cannot be written, the other must not be replaced.
    for (const FailureCase& c : {FailureCase{".png", ".xml"}, FailureCase{".xml", ".png"}}) {
        SCOPED_TRACE(c.blocked);
        std::filesystem::remove_all(path("SaveData"));
        // A folder stands where the file should go. The entry inside keeps it from being removed
        // or replaced as an empty folder could be.
        std::filesystem::create_directories(slotPath(3, c.blocked) / "inside");
        // Contents that no save would produce, so even a partial write to this file is detected.
        writeFile("SaveData/saveslot3" + std::string(c.kept), "the old file");
        run(L"cg hero hero.png 0 0 2\n");
        LogFile log;
        save(3);
        const auto text = log.contents();
        EXPECT_EQ(text.find("SAVE COMPLETE"), std::string::npos);
        EXPECT_NE(text.find("ERROR"), std::string::npos);
        EXPECT_EQ(Core::CoreVars()->engineState, EngineState::ENGINE_NORMAL);
        EXPECT_TRUE(std::filesystem::is_directory(slotPath(3, c.blocked)));
        std::ifstream kept(slotPath(3, c.kept), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
                  "the old file");
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(path("SaveData"))) {
            files.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so the names are sorted before comparing. The
        // blocked folder counts as one of the two slot entries, and global0.xml is there although
        // the slot failed.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"global0.xml", "saveslot3.png", "saveslot3.xml"}))
            << "no temporary is left";
    }
}

TEST_F(SaveSlotWriterTest, ASaveAskedForDuringTheSavesOwnFramesIsRefused) {
    run(L"cg hero hero.png 0 0 2\n");
    // The function is registered first and called while save(1) runs its frames, so the second
    // save starts inside the first.
    Core::AddLineFunction([] { save(2); });
    LogFile log;
    save(1);
    const auto text = log.contents();
    EXPECT_NE(text.find("WARNING. (GameStateMgr::saveSaveData) no save while the engine state is 2"),
              std::string::npos)
        << text;
    // Exactly one success: the outer save must finish undisturbed and the inner one must not
    // report any.
    EXPECT_EQ(occurrences(text, "SAVE COMPLETE"), 1u);
    EXPECT_TRUE(std::filesystem::exists(slotPath(1, ".xml")));
    EXPECT_FALSE(std::filesystem::exists(slotPath(2, ".png")));
    EXPECT_EQ(Core::CoreVars()->engineState, EngineState::ENGINE_NORMAL);
}

} // namespace
