// The commands that steer the reading: continuing, waits, sub-scripts, bindings and macros, run by the
// engine's own handlers on scripts of a small game folder.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <SFML/Window/Event.hpp>

#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "ScriptTestSupport.h"
#include "unit/GameFolder.h"

using namespace kst;

namespace {

// Runs scripts through the parser stack, or calls single command handlers, and checks the
// resulting parser state, the recorded `bg` calls or the log. The fixture writes a settings file
// that names a command file, then starts each test in game mode with a new command manager. A
// script that waits does not go on by itself: a test moves the clock or continues the reading,
// then runs the line functions, in which the script reads on. Parser stack, system variables and
// command manager are shared through the engine's singletons, so the order of set-up and tear-down
// matters.
const char kSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Marrowind><Settings lang="eng" CommandFile="commands.xml" /></Marrowind>
)";

// Option keywords that differ from their names, so that a test sees the keyword being used.
const char kCommandFile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ScriptStrings><Keywords><CmdOptions>
  <option name="buttonSelect" custom="btn"/>
  <option name="msgboxSelect" custom="box"/>
  <option name="movieFin" custom="movie"/>
  <option name="userCanEnd" custom="skippable"/>
  <option name="preventContinueRead" custom="hold"/>
</CmdOptions></Keywords></ScriptStrings>
)";

// A text box with a colour of its own, as the text boxes of the game have.
class ColouredTextbox : public NTextbox {
public:
    using NTextbox::NTextbox;
    sf::Color getColor() override { return m_colour; }
    void setColor(const sf::Color& colour) override { m_colour = colour; }

private:
    sf::Color m_colour = sf::Color::White;
};

class ScriptCommandsTest : public test::ScriptTest {
protected:
    void SetUp() override {
        // Both files are written before the base set-up, so that they are in place whenever the
        // configuration is read from then on.
        game.looseFile("Config/settings.xml", kSettings);
        game.looseFile("Config/commands.xml", kCommandFile);
        ScriptTest::SetUp();
        // The engine's own handlers, with the keywords of the command file; `bg` only records, as a marker
        // of how far a script got.
        CCommandMgr::CloseInstance();
        // This must follow CloseInstance, since a replacement registered earlier would be lost
        // with the old manager.
        onCommand(L"bg", [](const CommandCall&) { return CommandResult::None(); });
        gameMode();
    }
    void TearDown() override {
        ScriptTest::TearDown();
        // Drops the manager that holds the recording `bg`, so that it doesn't carry over into the
        // next test.
        CCommandMgr::CloseInstance();
    }

    // Scripts name each other without the folder: `script sub.txt` reads what is stored here as
    // Scripts/sub.txt.
    void scriptFile(const std::string& name, const std::wstring& text) const {
        game.looseFile("Scripts/" + name, NHelper::ws2s(text));
    }
    static ParserMgr& stack() { return *ParserMgr::GetInstance(); }
    // The current parser is the top of the stack, so while a sub-script is open this is its state
    // and not the caller's.
    static ParserState state() { return stack().CurParser()->getParserState(); }
    // The order counts: the current script first gets the chance to end its wait, then the line
    // functions run and let it read on. The other way round, the reading would slip to the next
    // call.
    static void frame() {
        stack().AutoContScript_ifNeeded();
        Core::RunLineFunctions();
    }
    // The caller gets the same object that sits in the layer, so a test can make it type or turn
    // it transparent afterwards.
    std::shared_ptr<NTextbox> addTextbox(const std::wstring& name) {
        auto textbox = std::make_shared<ColouredTextbox>(name);
        Core::Entities()->entityLayers[0].push_back(textbox);
        sysVars().curUseTextareaName.push(name);
        return textbox;
    }
    // A bare entity of type MOVIE is enough for `wait movie` to accept the wait. No film is
    // played.
    static void addMovie() {
        Core::Entities()->entityLayers[0].push_back(std::make_shared<NEntity>(NType::MOVIE, L"opening"));
    }
    static sf::Event leftClick() {
        sf::Event event{};
        event.type = sf::Event::MouseButtonPressed;
        event.mouseButton.button = sf::Mouse::Left;
        return event;
    }
    // Each entry is the command's name, a colon and the whole call, so `bg a.png 1` appears as
    // "bg: bg a.png 1".
    std::vector<std::wstring> markers() const { return callSummary(); }

    test::GameFolder game;
};

// ---- wait ----------------------------------------------------------------------------------------------

struct WaitCase {
    const char* name;
    TokenList tokens;
    bool withMovie;
    ParserState expected; // PARSE_CONT: the command changed nothing
};

// Options are matched by their custom keyword: `btn` works and `buttonSelect` doesn't, while
// `textInput`, which the command file leaves alone, keeps its own name. A third token is accepted
// only as `skippable` after `movie`. A duration has to be a positive number in plain digits, so
// 500 starts a timed wait, and 0, -20 and 1e3 change nothing.
const std::vector<WaitCase> kWaitCases = {
    {"Alone", {L"wait"}, false, ParserState::PARSE_FIN},
    {"ButtonSelect", {L"wait", L"btn"}, false, ParserState::WAIT_BTNSEL},
    {"MsgboxSelect", {L"wait", L"box"}, false, ParserState::WAIT_MSGBOXSEL},
    {"MovieFin", {L"wait", L"movie"}, true, ParserState::WAIT_MOVIEFIN},
    {"MovieFinWithoutAMovie", {L"wait", L"movie"}, false, ParserState::PARSE_CONT},
    {"MovieUserCanEnd", {L"wait", L"movie", L"skippable"}, true, ParserState::WAIT_MOVIEFIN_USERCANEND},
    {"MovieWithAnotherThirdToken", {L"wait", L"movie", L"btn"}, true, ParserState::PARSE_CONT},
    {"TextInput", {L"wait", L"textInput"}, false, ParserState::WAIT_TEXTINPUT},
    {"PreventContinue", {L"wait", L"hold"}, false, ParserState::WAIT_PREVENT_CONTINUE},
    {"ButtonSelectWithAThirdToken", {L"wait", L"btn", L"x"}, false, ParserState::PARSE_CONT},
    {"TheNameIsNoKeyword", {L"wait", L"buttonSelect"}, false, ParserState::PARSE_CONT},
    {"Milliseconds", {L"wait", L"500"}, false, ParserState::SYNC_EXEC},
    {"ZeroMilliseconds", {L"wait", L"0"}, false, ParserState::PARSE_CONT},
    {"NegativeMilliseconds", {L"wait", L"-20"}, false, ParserState::PARSE_CONT},
    {"Text", {L"wait", L"soon"}, false, ParserState::PARSE_CONT},
    {"Exponent", {L"wait", L"1e3"}, false, ParserState::PARSE_CONT},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const WaitCase& c, std::ostream* out) {
    *out << c.name;
}

class WaitTest : public ScriptCommandsTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTest, SetsTheStateOfItsOption) {
    const auto& c = GetParam();
    if (c.withMovie) {
        addMovie();
    }
    // Starting from PARSE_CONT makes a refused option visible, because the state then simply stays
    // as it was.
    mainParser(L"")->setParserState(ParserState::PARSE_CONT);
    CmdHandlers::ExecuteWait(c.tokens);
    EXPECT_EQ(state(), c.expected);
}

// The case names become part of the test names, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Options, WaitTest, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptCommandsTest, WaitLogsTheStateItWaitsForAndRefusesBadOptions) {
    game.openLog();
    mainParser(L"")->setParserState(ParserState::PARSE_CONT);
    CmdHandlers::ExecuteWait({L"wait", L"btn"});
    // The surplus token is what makes this call invalid, yet the message names the option `btn`
    // and not `x`.
    CmdHandlers::ExecuteWait({L"wait", L"btn", L"x"});
    auto text = game.closeLog();
    EXPECT_NE(text.find("[ExecuteWait] WAIT for: btn \n"), std::string::npos);
    EXPECT_NE(text.find("[ExecuteWait] ERROR! invalid wait option: btn \n"), std::string::npos);
}

TEST_F(ScriptCommandsTest, AnEnormousWaitSaturatesInsteadOfFailing) {
    auto main = mainParser(L"");
    main->setParserState(ParserState::PARSE_CONT);
    // A number of 400 nines fits no integer type. It still counts as a duration and is cut to
    // INT_MAX.
    CmdHandlers::ExecuteWait({L"wait", std::wstring(400, L'9')});
    EXPECT_EQ(main->getParserState(), ParserState::SYNC_EXEC);
    EXPECT_EQ(main->getWaitDuration(), INT_MAX);
}

TEST_F(ScriptCommandsTest, WaitDoesNothingInTheEditorOrWhileLoading) {
    auto main = mainParser(L"");
    editorMode();
    main->setParserState(ParserState::PARSE_CONT);
    CmdHandlers::ExecuteWait({L"wait", L"btn"});
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    gameMode();
    Core::CoreVars()->engineState = EngineState::ENGINE_LOADING;
    // A plain `wait` would otherwise give PARSE_FIN, so an unchanged PARSE_CONT shows that loading
    // blocks it. The mode is set back to game first, so that the editor can't be the cause.
    CmdHandlers::ExecuteWait({L"wait"});
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(ScriptCommandsTest, ATimedWaitHoldsTheScriptUntilItsTimeHasPassed) {
    mainParser(test::lines({L"wait 1000", L"bg a.png 1"}))->ReadScript(-1);
    EXPECT_EQ(state(), ParserState::SYNC_EXEC);
    // The limit is inclusive: 999 of 1000 milliseconds hold the script back, and one more, exactly
    // 1000, releases it.
    advance(999);
    frame();
    EXPECT_TRUE(markers().empty());
    advance(1);
    frame();
    EXPECT_EQ(markers(), std::vector<std::wstring>{L"bg: bg a.png 1"});
}

// ---- continueRead ---------------------------------------------------------------------------------------

TEST_F(ScriptCommandsTest, AClickedTriggerContinuesTheScriptInTheLineFunctionStep) {
    auto main = mainParser(
        test::lines({L"keyTrigger l.click continueRead", L"wait", L"bg a.png 1", L"wait", L"bg b.png 1"}));
    main->ReadScript(-1);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    for (const wchar_t* expected : {L"bg: bg a.png 1", L"bg: bg b.png 1"}) {
        auto before = markers().size();
        // The click only queues the continuation, and RunLineFunctions carries it out. Each click
        // moves the script from one `wait` to the next, which yields exactly one marker.
        InputMgr::GetInstance()->UpdateMouse(leftClick());
        EXPECT_EQ(markers().size(), before) << "nothing runs inside event handling";
        Core::RunLineFunctions();
        ASSERT_EQ(markers().size(), before + 1);
        EXPECT_EQ(markers().back(), expected);
    }
    EXPECT_TRUE(main->isTextAtEnd());
}

TEST_F(ScriptCommandsTest, AClickWhileTheTextTypesShowsItAllAndTheNextOneGoesOn) {
    auto textbox = addTextbox(L"msg");
    mainParser(test::lines({L"wait", L"bg a.png 1"}))->ReadScript(-1);
    // Set after the script has stopped at `wait`, as if its text were still being typed. The first
    // continueRead is used up by completing the text and returns true although the script stays
    // put; only the second one reads on.
    textbox->setFlowing(true);
    EXPECT_TRUE(CmdHandlers::ExecuteContinueRead({L"continueRead"}));
    Core::RunLineFunctions();
    EXPECT_FALSE(textbox->isFlowing());
    EXPECT_TRUE(markers().empty());
    EXPECT_TRUE(CmdHandlers::ExecuteContinueRead({L"continueRead"}));
    Core::RunLineFunctions();
    EXPECT_EQ(markers(), std::vector<std::wstring>{L"bg: bg a.png 1"});
}

TEST_F(ScriptCommandsTest, ContinueReadIsHeldBackByTheBacklogAHiddenTextboxAndPreventContinue) {
    auto textbox = addTextbox(L"msg");
    auto main = mainParser(test::lines({L"wait", L"bg a.png 1"}));
    main->ReadScript(-1);

    // Each obstacle is lifted again before the next is tried, so that every refusal has a single
    // cause.
    sysVars().backlogShown.push(true);
    EXPECT_FALSE(CmdHandlers::ExecuteContinueRead({L"continueRead"}));
    sysVars().backlogShown.push(false);

    // Alpha 0 is what makes the text box count as hidden here; the colour itself stays white.
    textbox->setColor(sf::Color(255, 255, 255, 0));
    EXPECT_FALSE(CmdHandlers::ExecuteContinueRead({L"continueRead"}));
    textbox->setColor(sf::Color::White);

    // Unlike the other obstacles, this state lets the command return true, and the script still
    // doesn't move when the line functions run. The return value alone therefore doesn't tell
    // whether reading goes on.
    main->setParserStateDirect(ParserState::WAIT_PREVENT_CONTINUE);
    EXPECT_TRUE(CmdHandlers::ExecuteContinueRead({L"continueRead"}));
    Core::RunLineFunctions();
    EXPECT_TRUE(markers().empty());

    main->setParserStateDirect(ParserState::PARSE_FIN);
    editorMode();
    EXPECT_FALSE(CmdHandlers::ExecuteContinueRead({L"continueRead"}));
}

TEST_F(ScriptCommandsTest, ContinueReadEndsAMovieThatTheUserMayEnd) {
    addMovie();
    auto main = mainParser(test::lines({L"wait movie skippable", L"bg a.png 1"}));
    main->ReadScript(-1);
    ASSERT_EQ(main->getParserState(), ParserState::WAIT_MOVIEFIN_USERCANEND);
    // The movie entity is still in its layer, so it is the command that ends the wait, not the
    // movie's disappearance.
    CmdHandlers::ExecuteContinueRead({L"continueRead"});
    frame();
    EXPECT_EQ(markers(), std::vector<std::wstring>{L"bg: bg a.png 1"});
}

// ---- script and its end ---------------------------------------------------------------------------------

TEST_F(ScriptCommandsTest, ASubScriptStartsBelowItsBookmarkWithItsArguments) {
    // Lines above the bookmark are skipped, and its parameters are filled from left to right.
    // 'Anna' loses its quotes, and `_what`, for which no argument is left, becomes "undefined".
    // The `wait` keeps the sub-script on the stack, so its variables can still be read.
    scriptFile("sub.txt", test::lines({L"bg never.png 1", L"bookmark greet _who _how _what", L"bg sub.png 1",
                                       L"wait", L"bg later.png 1"}));
    mainParser(test::lines({L"script sub.txt greet 'Anna' x", L"bg main.png 1"}))->ReadScript(-1);
    ASSERT_EQ(stack().getParserCount(), 2);
    EXPECT_EQ(markers(), std::vector<std::wstring>{L"bg: bg sub.png 1"});
    EXPECT_EQ(stack().CurParser()->getScriptVars(),
              (Parser::ScriptVars{{L"_who", L"Anna"}, {L"_how", L"x"}, {L"_what", L"undefined"}}));
}

TEST_F(ScriptCommandsTest, ASubScriptThatEndsIsPoppedInsideTheCommandAndTheCallerReadsOn) {
    scriptFile("sub.txt", test::lines({L"bg sub.png 1", L"script_fin", L"bg after.png 1"}));
    mainParser(test::lines({L"script sub.txt", L"bg main.png 1"}))->ReadScript(-1);
    // A single ReadScript yields both markers without any frame, which shows that the sub-script
    // ran and was popped within the `script` line.
    EXPECT_EQ(markers(), (std::vector<std::wstring>{L"bg: bg sub.png 1", L"bg: bg main.png 1"}));
    EXPECT_EQ(stack().getParserCount(), 1);
}

TEST_F(ScriptCommandsTest, ASubScriptThatWaitsStaysOnTheStackAndTheCallerGoesOnAfterIt) {
    scriptFile("sub.txt", test::lines({L"bg sub.png 1", L"wait 100", L"bg sub2.png 1"}));
    mainParser(test::lines({L"script sub.txt", L"bg main.png 1"}))->ReadScript(-1);
    // ReadScript has returned, but the caller hasn't reached its second line: only the script on
    // top of the stack reads.
    EXPECT_EQ(stack().getParserCount(), 2);
    EXPECT_EQ(markers(), std::vector<std::wstring>{L"bg: bg sub.png 1"});
    advance(100);
    frame(); // the sub-script reads to its end and is popped
    frame(); // the caller reads on
    EXPECT_EQ(stack().getParserCount(), 1);
    EXPECT_EQ(markers(),
              (std::vector<std::wstring>{L"bg: bg sub.png 1", L"bg: bg sub2.png 1", L"bg: bg main.png 1"}));
}

TEST_F(ScriptCommandsTest, AMissingBookmarkOrFileLeavesTheStackAsItWas) {
    game.openLog();
    scriptFile("sub.txt", test::lines({L"bg sub.png 1"}));
    // Both failing lines are followed by the next one, so a failed call doesn't stop the caller.
    // Since sub.png is never shown, an unknown bookmark doesn't fall back to the top of the file
    // either.
    mainParser(test::lines({L"script sub.txt nowhere", L"script missing.txt", L"bg main.png 1"}))
        ->ReadScript(-1);
    EXPECT_EQ(stack().getParserCount(), 1);
    EXPECT_EQ(markers(), std::vector<std::wstring>{L"bg: bg main.png 1"});
    auto text = game.closeLog();
    EXPECT_NE(text.find("ERROR: (ExecuteScript) TRIED TO JUMP TO INVALID BOOKMARK"), std::string::npos);
    EXPECT_NE(text.find("ERROR [Parser::ExecuteScript] FAILED! dest-script:missing.txt \n"),
              std::string::npos);
}

TEST_F(ScriptCommandsTest, AScriptThatCallsItselfIsRefusedAtTheStackLimit) {
    game.openLog();
    // Each copy consists of nothing but the call to itself. Once the call at the limit is refused,
    // that copy ends, and the others end in turn, until the main script reads on. Hence one
    // message in the log and a single parser left.
    scriptFile("self.txt", test::lines({L"script self.txt"}));
    mainParser(test::lines({L"script self.txt", L"bg main.png 1"}))->ReadScript(-1);
    EXPECT_EQ(stack().getParserCount(), 1);
    EXPECT_EQ(markers(), std::vector<std::wstring>{L"bg: bg main.png 1"});
    auto text = game.closeLog();
    EXPECT_EQ(test::occurrences(text, "refused: the parser stack is full (64 scripts)"), 1u);
}

TEST_F(ScriptCommandsTest, ScriptFinEndsASubScriptOrStopsTheMainOne) {
    auto main = mainParser(test::lines({L"script_fin", L"bg a.png 1"}));
    main->ReadScript(-1);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    EXPECT_TRUE(markers().empty());

    auto first = subParser(L"a.txt", L"");
    auto second = subParser(L"b.txt", L"");
    // Marks both open sub-scripts as finished but leaves the main script's state alone. Nothing is
    // popped yet: the two frames below take one parser each off the stack.
    CmdHandlers::ExecuteScriptFinReturnToMain({L"script_fin_return_to_main"});
    EXPECT_EQ(first->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    EXPECT_EQ(second->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    frame();
    frame();
    EXPECT_EQ(stack().getParserCount(), 1);
}

TEST_F(ScriptCommandsTest, LuaRunsInlineAndFromLuaFilesButNotFromTxtFiles) {
    scriptFile("boot.lua", L"ksCmd(\"bg boot.png 1\")\n");
    scriptFile("notes.txt", L"ksCmd(\"bg notes.png 1\")\n");
    // The markers come in the order of the lines, so Lua finishes before the next line is read.
    // `lua notes.txt` leaves no marker, and the script goes on after it.
    mainParser(
        test::lines({L"lua ksCmd(\"bg inline.png 1\")", L"script boot.lua", L"lua notes.txt", L"bg a.png 1"}))
        ->ReadScript(-1);
    EXPECT_EQ(markers(),
              (std::vector<std::wstring>{L"bg: bg inline.png 1", L"bg: bg boot.png 1", L"bg: bg a.png 1"}));
}

// ---- bindings and macros --------------------------------------------------------------------------------

TEST_F(ScriptCommandsTest, KeyTriggersAreBoundReplacedUnboundAndReset) {
    game.openLog();
    mainParser(test::lines({L"keyTrigger a bg a.png 1", L"keyTrigger a bg b.png 1",
                            L"keyTrigger r.click bg c.png 1", L"keyTrigger nokey bg d.png 1"}))
        ->ReadScript(-1);
    // Asserted before the lookups below, because operator[] would silently add a missing key.
    ASSERT_EQ(sysVars().keyTriggers.count(sf::Keyboard::A), 1u);
    EXPECT_EQ(sysVars().keyTriggers[sf::Keyboard::A].trigger_function, L"bg b.png 1");
    // Lines count from 1, and the second binding of `a` replaced the first, so its line is 2.
    EXPECT_EQ(sysVars().keyTriggers[sf::Keyboard::A].triggerLine, 2);
    EXPECT_EQ(sysVars().mouseTriggers[InputMgr::RIGHT_CLICK].trigger_function, L"bg c.png 1");
    // Still one entry: `a` was replaced, not added twice, `r.click` belongs to the mouse, and
    // `nokey` was refused.
    EXPECT_EQ(sysVars().keyTriggers.size(), 1u);

    // A key without a command removes its binding.
    CmdHandlers::ExecuteKeyTrigger({L"keyTrigger", L"a"});
    EXPECT_EQ(sysVars().keyTriggers.count(sf::Keyboard::A), 0u);
    CmdHandlers::ExecuteKeyTriggerReset({L"keyTriggerReset"});
    EXPECT_TRUE(sysVars().mouseTriggers.empty());
    auto text = game.closeLog();
    EXPECT_NE(text.find("ERROR: (ExecuteKeyTrigger) INVALID TRIGGER KEY:nokey \n"), std::string::npos);
    EXPECT_NE(text.find("[ExecuteKeyTrigger] TRIGGER SAVED. key:r.click trigger_func:bg c.png 1 \n"),
              std::string::npos);
}

TEST_F(ScriptCommandsTest, MacrosRewriteTheLinesAfterThem) {
    // The first `show` comes before the macro and leaves no marker. Afterwards the pattern `^show
    // ` turns the same line into `bg sky.png 1`.
    mainParser(test::lines({L"show sky.png 1", L"macro \"^show \" \"bg \"", L"show sky.png 1"}))
        ->ReadScript(-1);
    EXPECT_EQ(markers(), std::vector<std::wstring>{L"bg: bg sky.png 1"});
}

TEST_F(ScriptCommandsTest, TheEditorAppliesTheMacroOfItsLine) {
    editorMode();
    auto main = mainParser(L"");
    main->setCurLine(10);
    CmdHandlers::ExecuteMacro({L"macro", L"pic", L"bg"});
    main->setCurLine(20);
    CmdHandlers::ExecuteMacro({L"macro", L"pic", L"cg"});
    main->setCurLine(15);
    std::wstring line = L"pic a.png 1";
    sysVars().macros.getCurrent().apply(line);
    EXPECT_EQ(line, L"bg a.png 1");
}

} // namespace
