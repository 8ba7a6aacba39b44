// Script variables through the real parser: assignments and their operators as the global file records
// them, the refusals with their log lines, `if`, and how names become values.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "NWindow.h"
#include "ScriptGameFolder.h"

using namespace kst;

namespace {

using test::globalVars;
using test::StoredVar;

// One script run from start to save. The expected map is compared whole with the global file, so a
// variable too many fails as surely as one missing. A StoredVar pairs a type number with the
// literal as text; in these cases 3 goes with integers, 4 with strings, which keep their quotes,
// and 6 with booleans.
struct GlobalCase {
    const char* name;
    std::vector<const wchar_t*> script; // saveGlobalVars is appended
    std::map<std::string, StoredVar> expected;
    // Matched as substrings, so neither order nor extra log output matters. An empty list checks
    // nothing about the log.
    std::vector<std::string> logLines; // each must appear in the log
};

// Division truncates towards zero and the remainder takes the sign of the left side: -7 / 2 gives
// -3 and -7 % 3 gives -1. Results outside 32 bits stop at the limit instead of wrapping: 65536 *
// 65536 would wrap to 0 but is stored as 2147483647. Adding 0 to 99999999999 is enough to bring it
// to the limit. A refused assignment leaves zz at 4, the value from its first line. The range
// numbers in the last case's messages are 0 for var, 1 for datavar and 2 for globalvar.
const std::vector<GlobalCase> kGlobalCases = {
    {"Arithmetic",
     {L"globalvar sum = 5", L"globalvar sum += 3", L"globalvar dif = 5", L"globalvar dif += 3",
      L"globalvar dif -= 10", L"globalvar pro = 6", L"globalvar pro *= -7", L"globalvar quo = -7",
      L"globalvar quo /= 2", L"globalvar rem = -7", L"globalvar rem %= 3"},
     {{"sum", {3, "8"}}, {"dif", {3, "-2"}}, {"pro", {3, "-42"}}, {"quo", {3, "-3"}}, {"rem", {3, "-1"}}},
     {}},
    {"Expressions",
     {L"globalvar ex = (2 + 3 * 2)", L"globalvar cmp = (1 >= 2 == true)",
      L"globalvar cat = (\"as\" + \"df\")", L"globalvar neg = -4 * -4"},
     {{"ex", {3, "10"}}, {"cmp", {6, "false"}}, {"cat", {4, "\"asdf\""}}, {"neg", {3, "16"}}},
     {}},
    {"StringsAndBooleans",
     {L"globalvar s1 = \"abc\"", L"globalvar s2 = \"def\"", L"globalvar s1 += s2", L"globalvar flag = true",
      L"globalvar flag = false", L"globalvar copy = flag"},
     {{"s1", {4, "\"abcdef\""}}, {"s2", {4, "\"def\""}}, {"flag", {6, "false"}}, {"copy", {6, "false"}}},
     {}},
    {"OutOfRangeSaturates",
     {L"globalvar big = 2147483647", L"globalvar big += 1", L"globalvar low = -2147483647",
      L"globalvar low -= 5", L"globalvar huge = 99999999999", L"globalvar huge += 0",
      L"globalvar mul = 65536", L"globalvar mul *= 65536"},
     {{"big", {3, "2147483647"}},
      {"low", {3, "-2147483648"}},
      {"huge", {3, "2147483647"}},
      {"mul", {3, "2147483647"}}},
     {}},
    {"OneCharacterNamesStayOutOfTheFile", {L"globalvar x = 1", L"globalvar xy = 2"}, {{"xy", {3, "2"}}}, {}},
    {"RefusalsKeepTheOldValue",
     {L"globalvar zz = 4", L"globalvar zz /= 0", L"globalvar zz %= 0", L"globalvar zz = \"text\"",
      L"globalvar zz += \"a\"", L"globalvar zz = nosuchvar", L"globalvar zz = 1 2", L"globalvar zz ^= 3",
      L"globalvar zz = random -3", L"globalvar zz = random", L"globalvar zz = random abc"},
     {{"zz", {3, "4"}}},
     {"[CmdHandlers::ExecuteVarSet] ERROR. \noperator:'/=' by zero. var:'zz' keeps its value \n",
      "[CmdHandlers::ExecuteVarSet] ERROR. \noperator:'%=' by zero. var:'zz' keeps its value \n",
      "[CmdHandlers::ExecuteVarSet] ERROR. \nlhs type:NUMBER != rhs type:STRING \n",
      "[CmdHandlers::ExecuteVarSet] ERROR. \ninvalid pair. lhs type:NUMBER, rhs type:STRING \n",
      "[getVariableValue] WARNING: value:'nosuchvar' DOES NOT EXIST \n",
      "[CmdHandlers::ExecuteVarSet] ERROR. \nrhs type:UNDEFINED \n",
      "invalid expression: no ops, but 2+ values\n",
      "[CmdHandlers::ExecuteVarSet] ERROR. \nrhs type:INVALID \n",
      "[CmdHandlers::ExecuteVar] ERROR: \noperator:'^=' DOES NOT EXIST \n",
      "[CmdHandlers::ExecuteVarSet] ERROR. \nrandom bound:-3 is negative. var:'zz' keeps its value \n",
      "WARNING. TOKEN NOT A NUMBER \n"}},
    {"RangeMismatches",
     {L"globalvar glob = 1", L"var glob = 2", L"var loc = 1", L"globalvar loc = 2", L"datavar loc = 3"},
     {{"glob", {3, "1"}}},
     {"[CmdHandlers::ExecuteVarSet] ERROR. \nexisting var range:2 != wanted range:0 \n",
      "[CmdHandlers::ExecuteVarSet] ERROR. \nexisting var range:0 != wanted range:2 \n",
      "[CmdHandlers::ExecuteVarSet] ERROR. \nexisting var range:0 != wanted range:1 \n"}},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of GlobalCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const GlobalCase& c, std::ostream* out) {
    *out << c.name;
}

class GlobalVarsTest : public test::ScriptGameTest, public ::testing::WithParamInterface<GlobalCase> {};

// Joins the case's lines into one script and runs it in a single go, so later lines work on what
// earlier ones assigned. The outcome is then read back from the saved file and the log, not from
// the variables in memory.
TEST_P(GlobalVarsTest, TheGlobalFileHoldsTheValues) {
    const auto& c = GetParam();
    // Created before the run, so that the messages the script causes can be found in it
    // afterwards.
    test::LogFile log;
    std::vector<const wchar_t*> script = c.script;
    // The save has to be the last line: the expected values are those left after the final
    // assignment.
    script.push_back(L"saveGlobalVars");
    std::wstring text;
    for (const auto* line : script) {
        text += std::wstring(line) + L"\n";
    }
    run(text);
    // Whole-map equality is also what proves that the one-character name x was not written: its
    // case expects xy alone.
    EXPECT_EQ(globalVars(globalFile()), c.expected);
    auto logged = log.contents();
    for (const auto& line : c.logLines) {
        EXPECT_NE(logged.find(line), std::string::npos) << "missing log line: " << line;
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, GlobalVarsTest, ::testing::ValuesIn(kGlobalCases),
                         [](const auto& info) { return std::string(info.param.name); });

class VariablesTest : public test::ScriptGameTest {};

TEST_F(VariablesTest, EveryAssignmentPushesAWholeTableForItsLine) {
    editorMode();
    auto main = mainParser(L"");
    // Nothing uses this parser by name, but it has to stay alive: in editor mode assignments from
    // the main script are skipped, as the next test shows, while those made under a sub script
    // count.
    auto sub = subParser(L"sub.txt", L"");
    // The main parser's line is the key under which the table is stored, even though a sub script
    // is open.
    main->setCurLine(10);
    CmdHandlers::ExecuteVar({L"var", L"a", L"=", L"1"});
    main->setCurLine(20);
    CmdHandlers::ExecuteVar({L"var", L"b", L"=", L"2"});
    // Two assignments on two different lines leave exactly two tables.
    EXPECT_EQ(sysVars().variables.size(), 2u);
    EXPECT_EQ(literalOf(L"a"), L"1");
    // Going back before the second assignment shows the table as the first one left it.
    main->setCurLine(15);
    EXPECT_EQ(literalOf(L"a"), L"1");
    EXPECT_EQ(variable(L"b"), nullptr);
}

TEST_F(VariablesTest, TheEditorLeavesMainScriptVariablesAloneButNotSubScripts) {
    editorMode();
    // The second line reaches the assignment through `if`, so both the direct way and the nested
    // one must leave the variables untouched.
    run(test::lines({L"var a = 1", L"if true var b = 1"}));
    EXPECT_EQ(variable(L"a"), nullptr);
    EXPECT_EQ(variable(L"b"), nullptr);
    // The same assignment as in the main script, so the only difference that can make it count is
    // the script it comes from.
    auto sub = subParser(L"sub.txt", test::lines({L"var a = 1"}));
    sub->ReadScript(-1);
    EXPECT_EQ(literalOf(L"a"), L"1");
}

// The bound is inclusive: `random 3` can give 0, 1, 2 or 3. With even odds, the chance that 200
// draws miss one of the four is about 4 * 0.75^200, far below anything a test run would meet.
TEST_F(VariablesTest, RandomDrawsFromZeroToTheBound) {
    std::set<std::wstring> seen;
    for (int draw = 0; draw < 200; ++draw) {
        CmdHandlers::ExecuteVar({L"var", L"d", L"=", L"random", L"3"});
        seen.insert(literalOf(L"d"));
    }
    EXPECT_EQ(seen, (std::set<std::wstring>{L"0", L"1", L"2", L"3"}));
    // Without a bound the assignment is refused, and a variable that did not exist before is not
    // created.
    CmdHandlers::ExecuteVar({L"var", L"e", L"=", L"random"});
    EXPECT_EQ(variable(L"e"), nullptr);
}

// One `if` line, run after `var r = 0`. An expected "0" therefore means that neither half assigned
// anything.
struct IfCase {
    const char* name;
    const wchar_t* line;
    const wchar_t* expected; // literal of r afterwards
};

void PrintTo(const IfCase& c, std::ostream* out) {
    *out << c.name;
}

class IfTest : public test::ScriptGameTest, public ::testing::WithParamInterface<IfCase> {};

TEST_P(IfTest, RunsTheChosenHalf) {
    run(test::lines({L"var r = 0", GetParam().line}));
    EXPECT_EQ(literalOf(L"r"), GetParam().expected);
}

// The condition has to come out as the value true; the number 1 does not count and runs the else
// half. An `else` with nothing after it is accepted and does nothing. In the last case r is 0 when
// the condition is tested, and += 5 then works on that same r and gives 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, IfTest,
    ::testing::Values(IfCase{"TrueRunsThen", L"if (1 < 2) var r = 1 else var r = 2", L"1"},
                      IfCase{"FalseRunsElse", L"if (2 < 1) var r = 1 else var r = 2", L"2"},
                      IfCase{"FalseWithoutElse", L"if (2 < 1) var r = 1", L"0"},
                      IfCase{"FalseWithElseLast", L"if (2 < 1) var r = 1 else", L"0"},
                      IfCase{"OnlyExactlyTrueHolds", L"if 1 var r = 1 else var r = 2", L"2"},
                      IfCase{"ThenHalfSeesTheNewValue", L"if (r == 0) var r += 5", L"5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets up one name of each kind side by side: a sub script's parameter, a picture, a textbox and
// plain variables. The lookups then run against that one state.
TEST_F(VariablesTest, NamesBecomeValuesInTheirOrder) {
    auto sub = subParser(L"sub.txt", L"");
    // Names first, then the values for them. The apostrophes around 7 are not part of the value,
    // so _p reads as a bare 7.
    sub->SetScriptVarNames({L"_p"});
    sub->PushScriptVarNames({L"'7'"});
    auto picture = std::make_shared<NEntity>(NType::BACKGROUND, L"sky");
    Core::Entities()->entityLayers[0].push_back(picture);
    auto textbox = std::make_shared<NTextbox>(L"message");
    // The line break is dropped when the textbox is read as a value, which is why the expected
    // text is "twolines" in quotes.
    textbox->appendLetters(L"two\nlines");
    Core::Entities()->entityLayers[0].push_back(textbox);
    CmdHandlers::ExecuteVar({L"var", L"n", L"=", L"3"});
    // Starts with an underscore like a parameter, but the sub script has no parameter of that
    // name, so the lookup has to go on to the variables.
    CmdHandlers::ExecuteVar({L"var", L"_free", L"=", L"4"});

    // Literals come back unchanged, including the lone leading apostrophe and the fraction. A
    // picture's name gives true, a textbox's name gives its text, and an unknown name gives
    // undefined.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"", L"undefined"},
        {L"'quoted", L"'quoted"},
        {L"\"text\"", L"\"text\""},
        {L"-2.5", L"-2.5"},
        {L"_p", L"7"},
        {L"_free", L"4"},
        {L"sky", L"true"},
        {L"message", L"\"twolines\""},
        {L"n", L"3"},
        {L"nothing", L"undefined"},
        {L"qv_saveinfo1", L"undefined"}, // no slots-per-page variable
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(CmdHandlers::getVariableValue(name), value) << NHelper::ws2s(name);
    }
    // A variable of an entity's name shadows it.
    CmdHandlers::ExecuteVar({L"var", L"sky", L"=", L"\"blue\""});
    EXPECT_EQ(CmdHandlers::getVariableValue(L"sky"), L"\"blue\"");
}

// Needs a fixture of its own because the time keywords are words from the localisation: the second
// string of each pair is what a script writes.
class TimeKeywordTest : public test::ScriptGameTest {
    test::Localisation localisation() const override {
        test::Localisation words;
        words.options = {{"curYear", "year"}, {"curMonth", "month"}, {"curDay", "day"},
                         {"curHour", "hour"}, {"curMin", "minute"},  {"curSec", "second"}};
        return words;
    }
};

TEST_F(TimeKeywordTest, TimeKeywordsGiveTwoDigits) {
    const std::vector<std::pair<std::wstring, std::wstring>> keywords = {
        {L"year", L"%y"}, {L"month", L"%m"}, {L"day", L"%d"}, {L"hour", L"%H"}, {L"minute", L"%M"}};
    for (const auto& [word, format] : keywords) {
        EXPECT_EQ(CmdHandlers::getVariableValue(word), NHelper::formatCurrentTime(format));
    }
    // The clock may tick between two calls, so the seconds are checked for their shape and not
    // against a second reading.
    auto second = CmdHandlers::getVariableValue(L"second");
    // Stops the test on a wrong length, since the next line indexes both characters.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(std::iswdigit(second[0]) && std::iswdigit(second[1]));
}

TEST_F(VariablesTest, SaveSlotInformationComesFromTheSlotsInfo) {
    writeFile("SaveData/saveslot3.xml",
              "<?xml version=\"1.0\"?>\n<Info saveDate=\"26/12/21 10:00\" saveCurText=\"Hello\" />\n");
    // Has to be set before the lookups; without it the qv_saveinfo names give undefined, as in
    // NamesBecomeValuesInTheirOrder.
    CmdHandlers::ExecuteVar({L"var", L"qv_slotsPerPage", L"=", L"2"});
    EXPECT_EQ(CmdHandlers::getVariableValue(L"qv_saveinfo3"), L"\"26/12/21 10:00\"");
    EXPECT_EQ(CmdHandlers::getVariableValue(L"qv_saveinfoStr3"), L"\"Hello\"");
    // A slot without a file gives an empty text, while a suffix that is not a number, as on the
    // next line, gives undefined.
    EXPECT_EQ(CmdHandlers::getVariableValue(L"qv_saveinfo4"), L"");
    EXPECT_EQ(CmdHandlers::getVariableValue(L"qv_saveinfoStrX"), L"undefined");
    // With pages, the number counts on the current page.
    CmdHandlers::ExecuteVar({L"var", L"qv_slotPageCur", L"=", L"1"});
    CmdHandlers::ExecuteVar({L"var", L"qv_slotPageMax", L"=", L"3"});
    // Pages count from zero: page 1 with 2 slots a page makes number 1 into slot 1 * 2 + 1 = 3,
    // the file written above.
    EXPECT_EQ(CmdHandlers::getVariableValue(L"qv_saveinfoStr1"), L"\"Hello\"");
}

TEST_F(VariablesTest, SettingVariablesReachTheSettingsFile) {
    // Put straight into the table so that -= has an old value to work on. The literal has decimals
    // on purpose: 80.000000 - 25 must come out as 55, not 55.000000.
    sysVars().variables.getCurrent()[L"qv_sysBgmVolume"] = VarRecord{3, 3, L"80.000000"};
    CmdHandlers::ExecuteVarSet({L"var", L"qv_sysBgmVolume", L"-=", L"25"}, VarRange::SETTING);
    EXPECT_EQ(literalOf(L"qv_sysBgmVolume"), L"55");
    pugi::xml_document settings;
    ASSERT_TRUE(settings.load_file(path("Config/settings.xml").c_str()));
    // In pugixml a missing node or attribute reads as an empty string, so a wrong path through the
    // file fails the comparison instead of crashing.
    EXPECT_STREQ(settings.child("Marrowind").child("GameSettings").attribute("qv_sysBgmVolume").value(),
                 "55");
}

TEST_F(VariablesTest, GlobalVariablesComeBackAtTheNextStart) {
    run(test::lines({L"globalvar seen = 3", L"globalvar title = \"end\"", L"saveGlobalVars"}));
    // Empties the variables as a new start would. Otherwise the values would still be in memory
    // and the load would prove nothing.
    sysVars().variables = LineStateMap<VariableTable>(VariableTable{});
    ASSERT_TRUE(NWindow::GetInstance()->loadNovelSettings());
    EXPECT_EQ(literalOf(L"seen"), L"3");
    EXPECT_EQ(literalOf(L"title"), L"\"end\"");
    // Type and range must survive the file too: 4 is the string type and 2 the range of globalvar.
    // With another range, a later globalvar assignment to title would be refused.
    EXPECT_EQ(variable(L"title")->type, 4);
    EXPECT_EQ(variable(L"title")->range, 2);
}

TEST_F(VariablesTest, SavingKeepsEntriesOfVanishedVariablesAndNeedsGameMode) {
    run(test::lines({L"globalvar old = 1", L"saveGlobalVars"}));
    // After this the second script knows nothing of old, so its entry can only survive if saving
    // merges into the existing file instead of replacing it.
    sysVars().variables = LineStateMap<VariableTable>(VariableTable{});
    run(test::lines({L"globalvar new = 2", L"saveGlobalVars"}));
    EXPECT_EQ(globalVars(globalFile()),
              (std::map<std::string, StoredVar>{{"old", {3, "1"}}, {"new", {3, "2"}}}));

    editorMode();
    // Run from a sub script, because in the editor an assignment in the main script would be
    // skipped anyway and the check would not reach the save.
    auto sub = subParser(L"sub.txt", test::lines({L"globalvar late = 3", L"saveGlobalVars"}));
    sub->ReadScript(-1);
    EXPECT_EQ(globalVars(globalFile()).count("late"), 0u);
}

TEST_F(VariablesTest, ABrokenGlobalFileIsMovedAsideNotWrittenOver) {
    test::LogFile log;
    // Cut off inside a tag, so the XML cannot be parsed.
    const std::string broken = "<GlobalVars><var var_name=\"kept\" type=\"3\"";
    writeFile("SaveData/global0.xml", broken);
    run(test::lines({L"globalvar fresh = 1", L"saveGlobalVars"}));
    // Only fresh is there: nothing is salvaged from the broken text, and the save starts a new
    // file.
    EXPECT_EQ(globalVars(globalFile()), (std::map<std::string, StoredVar>{{"fresh", {3, "1"}}}));
    std::ifstream aside(path("SaveData/global0.xml.broken"), std::ios::binary);
    // Compares the bytes exactly. Had the file not been moved, the stream would fail to open and
    // give an empty string, which does not match.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), std::istreambuf_iterator<char>()), broken);
    EXPECT_NE(log.contents().find("could not be parsed; it was moved to"), std::string::npos);
}

} // namespace
