// The text commands through the real parser: boxes made and reused, the current text area, and the
// attributes of a box's current text in their long (box named) and short (current area) forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "98.Managers/ObjMgr/ObjMgr.h"
#include "unit/TextScriptFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

// The parameterised suites further down derive from this class too, so their cases share the
// script helpers and stateOf.
class TextCommandsTest : public TextScriptTest {
protected:
    // Dereferences without a null check, so the box must exist: tests where creation could fail
    // assert textbox(name) first. Call it again after each command instead of keeping the
    // reference, since reusing a box gives it a fresh state.
    static sTextbox& stateOf(const std::wstring& name) { return *textbox(name)->getCurActiveSText(); }
};

TEST_F(TextCommandsTest, TheZeroFormMakesAnInvisibleBoxAndColourMakesItOpaqueAgain) {
    run(lines({L"textbox0 msg 10 20 2 600 200 ipag.ttf 24", kUseMessageBox, L"\"hidden"}));
    ASSERT_NE(textbox(L"msg"), nullptr);
    EXPECT_EQ(stateOf(L"msg").getFace().getFillColor().a, 0);
    EXPECT_EQ(stateOf(L"msg").getFace().getCharacterSize(), 24u);
    EXPECT_EQ(stateOf(L"msg").getPosition(), sf::Vector2f(10, 20));

    // The second script works on the box left by the first. It names three components and no
    // alpha, yet alpha has to rise from 0 to 255, or the text would stay invisible.
    run(lines({L"textColour msg 255 0 0"}));
    EXPECT_EQ(stateOf(L"msg").getFace().getFillColor(), sf::Color(255, 0, 0, 255));
}

TEST_F(TextCommandsTest, ReusingABoxGivesItAFreshStateAndKeepsItsLayer) {
    // The ~ ends the text begun by "old. Without it the next textbox line would be read as more
    // text, not as a command.
    run(lines({L"textbox msg 10 20 2 600 200 ipag.ttf 24", kUseMessageBox, L"\"old", L"~",
               L"textbox msg 30 40 7 300 100 ipag.ttf 18"}));
    EXPECT_EQ(stateOf(L"msg").getText(), L"");
    EXPECT_EQ(stateOf(L"msg").getPosition(), sf::Vector2f(30, 40));
    EXPECT_EQ(stateOf(L"msg").getFace().getCharacterSize(), 18u);
    // The second command asked for layer 7. Position and size follow the new command, but the
    // layer stays at the 2 the box was made with.
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"msg"), 2);
}

TEST_F(TextCommandsTest, AMissingFontLeavesNoBox) {
    run(lines({L"textbox msg 10 20 2 600 200 missing.ttf 24"}));
    EXPECT_EQ(textbox(L"msg"), nullptr);
}

// One command makes the box and fills it. The braces are evaluated before the text is shown, so
// {{1 + 1}} becomes 2, and with right alignment x = 300 is where the text ends.
TEST_F(TextCommandsTest, TextShowsACaptionRightAlignedAtX) {
    run(lines({L"text cap 300 50 1 ipag.ttf 20 right \"Hi {{1 + 1}}\""}));
    ASSERT_NE(textbox(L"cap"), nullptr);
    EXPECT_EQ(stateOf(L"cap").getText(), L"Hi 2");
    const auto bounds = textbox(L"cap")->getGlobalBounds();
    // Rules out an empty rectangle, which could meet the edge check below without a letter being
    // laid out.
    EXPECT_GT(bounds.width, 0.f);
    EXPECT_NEAR(bounds.left + bounds.width, 300.f, 2.f);
}

// One row: the command is run on a box that already shows "hello" at size 24, then holds judges
// the state. Rows for refused input expect the starting value back.
struct AttributeCase {
    const char* name;
    const wchar_t* command;
    std::function<bool(sTextbox&)> holds;
};

// Long forms name msg. Short forms leave the name out and reach the same box, because the script
// makes it current beforehand.
const std::vector<AttributeCase> kAttributeCases = {
    {"ColourLong", L"textColour msg 0 255 0",
     [](sTextbox& s) {
         return s.getFace().getFillColor() == sf::Color::Green;
     }},
    {"ColourShort", L"textColour 0 0 255",
     [](sTextbox& s) {
         return s.getFace().getFillColor() == sf::Color::Blue;
     }},
    {"SizeLong", L"textSize msg 40",
     [](sTextbox& s) {
         return s.getFace().getCharacterSize() == 40u;
     }},
    {"SizeShort", L"textSize 12",
     [](sTextbox& s) {
         return s.getFace().getCharacterSize() == 12u;
     }},
    {"SizeBeyondTheIntRange", L"textSize msg 99999999999999999999",
     [](sTextbox& s) {
         // 24 is the size the box starts with, so the row would also catch a value that wrapped or
         // was clamped to some other size.
         return s.getFace().getCharacterSize() == 24u; // refused: no font draws it
     }},
    {"SizeNotANumber", L"textSize msg big",
     [](sTextbox& s) {
         return s.getFace().getCharacterSize() == 24u;
     }},
    {"LineSize", L"textLineSize msg 50",
     [](sTextbox& s) {
         return s.getTextLineSize() == 50;
     }},
    {"Speed", L"textSpeed msg 0",
     [](sTextbox& s) {
         return s.getMsPerLetter() == 0;
     }},
    {"BoldOn", L"textBold msg true",
     [](sTextbox& s) {
         // Each style row masks a single bit, 1 for bold, 2 for italic and 8 for strike, so other
         // bits may be set without failing it.
         return (s.getFace().getStyle() & 1u) != 0;
     }},
    {"ItalicOn", L"textItalic true",
     [](sTextbox& s) {
         return (s.getFace().getStyle() & 2u) != 0;
     }},
    {"StrikeOn", L"textStrike msg true",
     [](sTextbox& s) {
         return (s.getFace().getStyle() & 8u) != 0;
     }},
    {"RedShadow", L"textShadow msg 1 255 0 0",
     [](sTextbox& s) {
         // The first number is the shadow mode and the other three are its colour, which is kept
         // as the outline colour of the face.
         return s.getTextShadow() == 1 && s.getFace().getOutlineColor() == sf::Color::Red;
     }},
    {"ShadowOff", L"textShadow msg 0",
     [](sTextbox& s) {
         return s.getTextShadow() == 0;
     }},
    {"ShadowWithTwoColourTokensDoesNothing", L"textShadow msg 0 255 0",
     [](sTextbox& s) {
         // Three numbers are neither a mode alone nor a mode with a full colour. The expected
         // value is read from a new sTextbox, so the row doesn't repeat the default as a number.
         return s.getTextShadow() == sTextbox().getTextShadow();
     }},
    {"WordWrap", L"textWordWrap msg true",
     [](sTextbox& s) {
         return s.isWordWrap();
     }},
    {"AlignRight", L"textAlignment msg right",
     [](sTextbox& s) {
         return s.getAlignment() == 1;
     }},
    {"AlignUnknownWord", L"textAlignment msg up",
     [](sTextbox& s) {
         return s.getAlignment() == sTextbox().getAlignment();
     }},
    {"Clear", L"textClear msg",
     [](sTextbox& s) {
         return s.getText().empty();
     }},
    {"ClearCurrent", L"textClear",
     [](sTextbox& s) {
         return s.getText().empty();
     }},
    {"Pop", L"textPop msg 2",
     [](sTextbox& s) {
         // "hello" has five letters; taking two from the end leaves "hel".
         return s.getText() == L"hel";
     }},
    {"PopFarMoreThanThereIs", L"textPop msg 99999999999",
     [](sTextbox& s) {
         // The count doesn't fit a 32-bit int. Unlike an oversized textSize it isn't ignored: it
         // takes away all the letters there are.
         return s.getText().empty();
     }},
    {"PopWithoutCount", L"textPop msg",
     [](sTextbox& s) {
         // A missing count isn't read as one letter or as the whole text; nothing is removed.
         return s.getText() == L"hello";
     }},
    {"SkinNone", L"textboxSkin msg none",
     [](sTextbox& s) {
         return s.getSkin() == nullptr;
     }},
};

class AttributeTest : public TextCommandsTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(AttributeTest, ChangesTheCurrentText) {
    // With 0 ms per letter "hello" is complete before the tested command arrives, and the ~ closes
    // the text so that the command isn't appended to it.
    run(lines({kMessageBox, kUseMessageBox, L"textSpeed msg 0", L"\"hello", L"~", GetParam().command}));
    ASSERT_NE(textbox(L"msg"), nullptr);
    // The check yields only true or false, so the command is added to the message to tell which
    // row failed.
    EXPECT_TRUE(GetParam().holds(stateOf(L"msg"))) << NHelper::ws2s(GetParam().command);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which every new row's name has to respect.
INSTANTIATE_TEST_SUITE_P(Commands, AttributeTest, ::testing::ValuesIn(kAttributeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextCommandsTest, ANamedChangeLaysTheShownTextOutAgain) {
    run(lines({kMessageBox, kUseMessageBox, L"textSpeed msg 0", L"\"hello", L"~"}));
    const float before = textbox(L"msg")->getGlobalBounds().width;
    run(lines({L"textSize msg 48"}));
    // Going from 24 to 48 should about double the width. The factor 1.5 leaves room for rounding
    // and bearings but fails if the old layout is still in place.
    EXPECT_GT(textbox(L"msg")->getGlobalBounds().width, before * 1.5f);
    EXPECT_EQ(stateOf(L"msg").getText(), L"hello");
}

TEST_F(TextCommandsTest, UseTextboxRefusesWhatIsNoTextBox) {
    LogFile log;
    run(lines({kMessageBox, L"useTextbox nobody"}));
    // Although msg exists, the current name ends up empty: a failed lookup neither keeps "nobody"
    // nor falls back to the box at hand.
    EXPECT_EQ(SysVars::CurTextareaName(), L"");
    EXPECT_NE(
        log.contents().find("ERROR. (ExecuteUseTextbox) entity:'nobody' does not exist or not a textbox"),
        std::string::npos);
}

// The steps build on each other, so their order matters. From mode 0, asking for 1 gives 1 and
// asking again returns to 0; with the star 1 stays 1 when repeated; asking for 2 while in 1
// switches straight to 2.
TEST_F(TextCommandsTest, TextProgressTogglesUnlessForced) {
    struct Step {
        const wchar_t* command;
        // The read method expected after this step, given all the steps before it.
        int method;
    };
    const std::vector<Step> steps = {{L"textProgress 1", 1},
                                     {L"textProgress 1", 0},
                                     {L"textProgress *1", 1},
                                     {L"textProgress *1", 1},
                                     {L"textProgress 2", 2}};
    for (const auto& step : steps) {
        run(lines({step.command}));
        EXPECT_EQ(sysVars().TextReadMethod, step.method) << NHelper::ws2s(step.command);
    }
}

TEST_F(TextCommandsTest, TextSkipModeIsKeptInTheSettingsFile) {
    run(lines({L"textSkipMode 2"}));
    EXPECT_EQ(sysVars().textSkipMethod, 2);
    pugi::xml_document settings;
    // The file is parsed afresh from disk, so the value must have been written by the command
    // itself and not merely held in memory. If a node or the attribute were missing, pugixml would
    // give 0, which can't pass for 2.
    ASSERT_TRUE(settings.load_file(path("Config/settings.xml").c_str()));
    EXPECT_EQ(settings.child("Marrowind").child("GameSettings").attribute("qv_sysTextSkipMethod").as_int(),
              2);
}

TEST_F(TextCommandsTest, BacklogResetForgetsTheReadLines) {
    configureBacklog();
    // "one" is recorded before the reset and "two" after it, so this also shows that recording
    // goes on once the log is emptied.
    run(lines({kMessageBox, kUseMessageBox, L"\"one", L"~", L"backlogReset", L"\"two"}));
    EXPECT_EQ(backlogLines(), std::vector<std::wstring>{L"two"});
}

// ---- values the engine cannot use are refused at the command, with one line ---------------------------

unsigned sizeOf(const std::wstring& name) {
    // For the table's lambdas, which stand outside the fixture and can't reach its protected
    // stateOf. The cast is unchecked: the name must belong to an existing text box.
    auto box = std::static_pointer_cast<NTextbox>(CmdHandlers::getEntityWithName(name));
    return box->getCurActiveSText()->getFace().getCharacterSize();
}

// Unlike AttributeCase, the check takes no state, because some rows ask whether a box is absent or
// what mode the system variables hold.
struct RefusedCase {
    const char* name;
    const wchar_t* command;
    // Matched as a part of the log, so a row can stop before text it doesn't pin down, such as the
    // upper size limit after "sizes run from 1 to ".
    const char* line; // the refusal's log line
    std::function<bool()> unchanged;
};

const std::vector<RefusedCase> kRefusedCases = {
    {"SizeZero", L"textSize msg 0",
     "WARNING. (ExecuteTextSize) character size:0 refused. sizes run from 1 to ",
     [] {
         return sizeOf(L"msg") == 24u;
     }},
    {"SizeNegative", L"textSize -3", "WARNING. (ExecuteTextSize) character size:-3 refused.",
     [] {
         // The short form: -3 stands where a box name could, and still has to be taken as a size
         // for the current box.
         return sizeOf(L"msg") == 24u;
     }},
    {"SizePastTheLargestTexture", L"textSize msg 99999999",
     "(ExecuteTextSize) character size:99999999 refused.",
     [] {
         return sizeOf(L"msg") == 24u;
     }},
    {"TextboxOfSizeZero", L"textbox big 0 0 0 100 100 ipag.ttf 0",
     "WARNING. (ExecuteTextarea) character size:0 refused.",
     [] {
         // The textbox and text commands refuse a size in different functions, as the two log
         // lines show. Both have to do so before an entity is registered.
         return !CmdHandlers::getEntityWithName(L"big");
     }},
    {"TextOfAHugeSize", L"text cap 0 0 0 ipag.ttf 40000000 \"x\"",
     "WARNING. (InitTextarea) character size:40000000 refused.",
     [] {
         return !CmdHandlers::getEntityWithName(L"cap");
     }},
    {"ProgressThree", L"textProgress 3",
     "WARNING. (ExecuteTextProgress) mode:3 refused. modes are 0, 1 and 2 \n",
     [] {
         // The mode is 0 before the script, so a 3 that was stored, or clamped to 2, would show
         // here.
         return Core::SysVars()->TextReadMethod == 0;
     }},
    {"ProgressNegative", L"textProgress -1", "WARNING. (ExecuteTextProgress) mode:-1 refused.",
     [] {
         return Core::SysVars()->TextReadMethod == 0;
     }},
    {"ProgressForcedSeven", L"textProgress *7", "WARNING. (ExecuteTextProgress) mode:*7 refused.",
     [] {
         // The star skips the toggle but not the range check, and the log line repeats the token
         // with its star.
         return Core::SysVars()->TextReadMethod == 0;
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedCase. Without it, failures would print the struct as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedValueTest : public TextCommandsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedValueTest, IsRefusedWithOneLineAndChangesNothing) {
    const auto& c = GetParam();
    LogFile log;
    run(lines({kMessageBox, kUseMessageBox, L"textSpeed msg 0", L"\"hello", L"~", c.command}));
    EXPECT_TRUE(c.unchanged());
    // Drawing the box afterwards adds nothing: the refused value never reached the font layer.
    textbox(L"msg")->Draw(0);
    // A second frame catches a refusal that is reported with each draw: the count below must still
    // be 1.
    textbox(L"msg")->Draw(0);
    const std::string text = log.contents();
    EXPECT_EQ(occurrences(text, "refused"), 1u) << text;
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_EQ(text.find("Failed to set font size"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedValueTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither line gives the optional letter count, once with an alignment word and once without. What
// stands in its place must not be parsed as a number and logged as a bad one.
TEST_F(TextCommandsTest, ATextLineWithoutALetterCountIsNoBadNumber) {
    LogFile log;
    run(lines({L"text cap 300 50 1 ipag.ttf 20 \"Hi\"", L"text cap2 300 90 1 ipag.ttf 20 right \"Ho\""}));
    EXPECT_EQ(stateOf(L"cap").getText(), L"Hi");
    EXPECT_EQ(stateOf(L"cap2").getText(), L"Ho");
    EXPECT_EQ(log.contents().find("TOKEN NOT A NUMBER"), std::string::npos);
}

// ---- ruby stays with its base -----------------------------------------------------------------------------

// Where the ruby of a box's first ruby group stands against its base: the horizontal distance of their
// centres, and whether the ruby lies above the base.
struct RubyPlacement {
    float centreDistance;
    bool above;
};

// The state needs at least one ruby box and one ruby pair, with the base letters laid out. Nothing
// is checked here, so callers assert the sizes first.
RubyPlacement rubyPlacement(const sTextbox& state) {
    // Ruby boxes are keyed by the index of the last base letter, while a pair holds the first. In
    // ここは漢字です the base runs from 3 to 4, so the key is 4 and pair.first.first is 3.
    const auto& [last, ruby] = *state.getRubyBoxes().begin();
    const auto& pair = state.getRubyPairs().front();
    const auto first = state.findLetter(pair.first.first);
    const auto end = state.findLetter(last);
    const sTextbox& rubyState = *ruby->getCurActiveSText();
    const auto& rubyLine = rubyState.getLines().front();
    // A letter's position is the middle of its glyph, so the mean of the two outer letters is the
    // centre of the word.
    const float baseCentre = (first->getPosition().x + end->getPosition().x) / 2.f;
    const float rubyCentre = (rubyLine.front()->getPosition().x + rubyLine.back()->getPosition().x) / 2.f;
    // y grows downwards: the ruby's lower edge may reach at most 2 pixels below the top of the
    // base.
    const bool above = rubyLine.front()->getGlobalBounds().top + rubyLine.front()->getGlobalBounds().height <=
                       first->getGlobalBounds().top + 2.f;
    return {std::abs(rubyCentre - baseCentre), above};
}

TEST_F(TextCommandsTest, RubySurvivesANewLayoutAndMovesWithItsBase) {
    struct Case {
        const char* name;
        std::vector<const wchar_t*> script;
        // The box to inspect: msg where a command changes shown text, cap where the text command
        // lays out ruby with its alignment from the start.
        const wchar_t* box;
    };
    const std::vector<Case> cases = {
        {"Colour", {L"textColour msg 255 0 0"}, L"msg"},
        {"Size", {L"textSize msg 40"}, L"msg"},
        {"Alignment", {L"textAlignment msg right"}, L"msg"},
        {"TwoChanges", {L"textBold msg true", L"textAlignment msg middle"}, L"msg"},
        {"RightAlignedText", {L"text cap 500 300 1 ipag.ttf 30 right \"ここは[漢字]<かんじ>\""}, L"cap"},
        {"MiddleAlignedText", {L"text cap 500 300 1 ipag.ttf 30 middle \"ここは[漢字]<かんじ>\""}, L"cap"},
    };
    for (const auto& c : cases) {
        std::vector<const wchar_t*> script = {kMessageBox, kUseMessageBox, L"textSpeed msg 0",
                                              L"\"ここは[漢字]<かんじ>です", L"~"};
        script.insert(script.end(), c.script.begin(), c.script.end());
        std::wstring text;
        for (const auto* line : script) {
            text += line + std::wstring(L"\n");
        }
        run(text);
        const sTextbox& state = stateOf(c.box);
        // Must come before rubyPlacement, which reads the first elements unchecked. A new layout
        // that added ruby without dropping the old would give 2 here.
        ASSERT_EQ(state.getRubyBoxes().size(), 1u) << c.name;
        ASSERT_EQ(state.getRubyPairs().size(), 1u) << c.name;
        EXPECT_EQ(state.getRubyBoxes().begin()->second->getCurActiveSText()->getText(), L"かんじ") << c.name;
        const RubyPlacement placement = rubyPlacement(state);
        EXPECT_LT(placement.centreDistance, 3.f) << c.name;
        EXPECT_TRUE(placement.above) << c.name;
        // The cases share one test, so the boxes and the parser are cleared by hand for the next
        // round. This has to come last, because state refers into a box that is removed here.
        CObjMgr::GetInstance()->RemoveEntities();
        ParserMgr::CloseInstance();
    }
}

} // namespace
