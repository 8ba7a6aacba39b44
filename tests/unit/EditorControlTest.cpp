// The editor's controls through the exports: the script shown at a line, test play and its end from an
// error box, what the engine reports back, the display switches and the answers without a game state.
#include "EditorGame.h"

#include <cstdlib>

#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Interface/DLL.h"
#include "NovelState.h"

using namespace kst;
using namespace kst::test;

namespace {

// Calls the editor's exported functions in this process and checks what they leave in the main
// parser, the scene, the log and the engine's global state. Most tests start the editor, show a
// line with setNovelScriptText and then call the function in question, and some need a frame for
// pending work to be done. Test play adds a second game state over the first, so the tests count
// the states and compare the newest with the first. Tables cover the line comparison and the ways
// setNovelScriptText can go. A few tests leave out part of the start-up, or close the engine, to
// check the answers without a game state.
class EditorControlTest : public EditorGameFixture {
protected:
    // Asked for at each call rather than kept, so a check made after a reset or after test play
    // reads the parser that is the main one then.
    static std::shared_ptr<Parser> mainParser() { return ParserMgr::GetInstance()->MainParser(); }

    // Each call runs one engine frame, which is when work left pending, such as the end of test
    // play, gets done.
    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            UpdateRenderWindow();
        }
    }

    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

// ---- the agreeing lines ------------------------------------------------------------------------------

struct AgreementCase {
    const char* name;
    const wchar_t* oldText;
    const wchar_t* newText;
    // The last line read from the old text, counted from 1. It is an upper limit for the count,
    // and 0 means that nothing has been read.
    int readLine;
    // An empty text on either side gives -1, which is not the same as 0, where both texts have
    // lines but none counts as shared.
    int count;
};

// GoogleTest prints parameters through this operator; without it a failure would show the bytes of
// the struct.
std::ostream& operator<<(std::ostream& out, const AgreementCase& c) {
    return out << c.name;
}

class AgreeingLinesTest : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(AgreeingLinesTest, CountsTheLeadingLinesBothTextsShare) {
    const auto& c = GetParam();
    EXPECT_EQ(DLL::agreeingLineCount(c.oldText, c.newText, c.readLine), c.count);
}

const AgreementCase kAgreementCases[] = {
    {"FirstLineDiffers", L"a\nb\n", L"x\nb\n", 2, 0},
    {"DiffersOnLineFiveAtLineNine", L"1\n2\n3\n4\n5\n6\n7\n8\n9\n", L"1\n2\n3\n4\nX\n6\n7\n8\n9\n", 9, 4},
    // Never beyond the line read: what follows it has not been shown.
    {"SameTextStopsAtTheReadLine", L"1\n2\n3\n4\n5\n6\n", L"1\n2\n3\n4\n5\n6\n", 3, 3},
    // The last pair read counts only when a further pair could differ.
    {"SameTextToItsEnd", L"1\n2\n3\n", L"1\n2\n3\n", 3, 2},
    {"EmptyOldText", L"", L"1\n2\n", 2, -1},
    {"EmptyNewText", L"1\n2\n", L"", 2, -1},
    {"NothingReadYet", L"1\n2\n", L"1\n2\n", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Texts, AgreeingLinesTest, ::testing::ValuesIn(kAgreementCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- setNovelScriptText ------------------------------------------------------------------------------

struct ScriptTextCase {
    const char* name;
    int shownLine; // the line shown before the call; 0: nothing read
    const wchar_t* scriptName;
    const wchar_t* text;
    int line;
    // When true, the new text is compared with the old one, and the number of shared leading lines
    // decides between a complete reset and amending from the current line.
    bool resetScript;
    // Each entry must appear somewhere in the log; their order is not checked.
    std::vector<std::string> logged;
    const wchar_t* background; // what the scene shows after the call
    int curLine;               // the main parser's read line after the call
};

std::ostream& operator<<(std::ostream& out, const ScriptTextCase& c) {
    return out << c.name;
}

class ScriptTextTest : public EditorControlTest, public ::testing::WithParamInterface<ScriptTextCase> {};

// The first call sets the state that the second one is judged against: the same script name, the
// usual text and the line in shownLine. The scene, the read line and the log are then checked
// together, since a refused call can be told from one that worked only by all three.
TEST_P(ScriptTextTest, ShowsTheScriptAtTheLine) {
    const auto& c = GetParam();
    startEditor();
    if (c.shownLine > 0) {
        setNovelScriptText(L"main.txt", kColourLines, c.shownLine, false);
    }
    setNovelScriptText(c.scriptName, c.text, c.line, c.resetScript);
    EXPECT_EQ(background(), c.background);
    EXPECT_EQ(mainParser()->getCurLine(), c.curLine);
    std::string log = logText();
    for (const auto& line : c.logged) {
        EXPECT_TRUE(contains(log, line)) << "not logged: " << line;
    }
}

const wchar_t* const kLineThreeGreen = L"bg back red.png\n"
                                       L"keyTrigger l.click continueRead\n"
                                       L"bg back quad.png\n"
                                       L"wait\n";
const wchar_t* const kLineOneBlue = L"bg back blue.png\n"
                                    L"keyTrigger l.click continueRead\n"
                                    L"bg back blue.png\n"
                                    L"wait\n";

const ScriptTextCase kScriptTextCases[] = {
    {"SameNameAndLine",
     2,
     L"main.txt",
     kColourLines,
     2,
     false,
     {"[Engine:setNovelScriptText:invalid] filename: main.txt (same), lineno: 2 (same), resetScript: false "
      "[return] \n"},
     L"red.png",
     2},
    {"LineZero",
     2,
     L"main.txt",
     kColourLines,
     0,
     false,
     {"[Engine:setNovelScriptText:invalid] Invalid lineno argument: 0 [return]\n"},
     L"red.png",
     2},
    // No particular line: the whole script is read, without going back.
    {"NoParticularLine",
     0,
     L"main.txt",
     kColourLines,
     -1,
     false,
     {"[DLL::setNovelScriptText:same-script] filename:main.txt, lineno:-1 \n",
      "\n[DLL::setNovelScriptText] COMPLETE"},
     L"blue.png",
     4},
    {"ChangeOnLineOne",
     2,
     L"main.txt",
     kLineOneBlue,
     2,
     true,
     {"oldNewScriptSameUntilLine:0 \n", "[DLL::setNovelScriptText:reset-script] COMPLETE RESET \n"},
     L"blue.png",
     2},
    {"ChangeOnLineThreeShownAtFour",
     4,
     L"main.txt",
     kLineThreeGreen,
     4,
     true,
     {"[DLL::setNovelScriptText:reset-script] oldNewScriptSameUntilLine:2 \n",
      "[DLL::setNovelScriptText:reset-script] filename:main.txt, lineno:4, CurParser.readlineno:4 \n",
      "[DLL::setNovelScriptText:reset-script] AMEND CURLINE ONWARDS \n"},
     L"quad.png",
     4},
};

INSTANTIATE_TEST_SUITE_P(Calls, ScriptTextTest, ::testing::ValuesIn(kScriptTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing agrees with an empty text: the amend path would jump to line -1.
TEST_F(EditorControlTest, AnEmptyOldTextIsACompleteReset) {
    startEditor(L"");
    setNovelScriptText(L"main.txt", kColourLines, 3, true);
    EXPECT_EQ(background(), L"blue.png");
    // The parser must hold the new text as a whole, with nothing kept from the empty one.
    EXPECT_EQ(mainParser()->getScriptText(), kColourLines);
    std::string log = logText();
    // This is the count that stands for an empty text. It has to lead to the same reset as 0,
    // although it is a different number.
    EXPECT_TRUE(contains(log, "oldNewScriptSameUntilLine:-1 \n"));
    EXPECT_TRUE(contains(log, "COMPLETE RESET"));
    // The scene alone could look right after either path, so the log has to show that the amending
    // one was not taken.
    EXPECT_FALSE(contains(log, "AMEND CURLINE ONWARDS"));
}

TEST_F(EditorControlTest, NothingHappensBeforeInitNovelSettings) {
    // The windows are made by hand so that the start stops after CreateRenderWindow, with a window
    // but no initialized novel.
    m_host = std::make_unique<sf::Window>(sf::VideoMode(480, 360), "editor host", sf::Style::None);
    ASSERT_NE(CreateRenderWindow(nullptr, m_host->getSystemHandle(), kRenderWidth, kRenderHeight, L"Tale",
                                 L"main.txt", L"", L"editor", 1),
              0u);
    // Each of these calls must return without effect. The values differ from the ones expected
    // below, such as 0.5 against a proportion of 1.0, so a call that got through would show.
    setNovelScriptText(L"main.txt", kColourLines, 2, true);
    setGameMode(true);
    AddCG(L"red.png");
    setBoundingBoxDisplay(true);
    setRenderWindowProportion(0.5f);
    StopNovelParsing();
    EXPECT_FALSE(isEngineFunctional());
    EXPECT_FALSE(getGameMode());
    EXPECT_FALSE(Core::CoreVars()->addCgEntity);
    EXPECT_EQ(Core::CoreVars()->renderWindowProportion, 1.0f);
    EXPECT_FALSE(contains(logText(), "setNovelScriptText"));
}

TEST_F(EditorControlTest, AfterCloseCoreTheQuestionsAnswerFalse) {
    startEditor();
    setNovelScriptText(L"main.txt", kColourLines, 2, false);
    CloseCore();
    EXPECT_FALSE(isEngineFunctional());
    EXPECT_FALSE(getGameMode());
    setNovelScriptText(L"main.txt", kColourLines, 4, false);
    setTweenAnimationDisplay(false);
    // There is no game state left after CloseCore, so the two calls above had to return without
    // reaching for one.
    EXPECT_EQ(Core::SysVars(), nullptr);
}

// ---- test play --------------------------------------------------------------------------------------

class TestPlayTest : public EditorControlTest {
protected:
    void SetUp() override {
        EditorControlTest::SetUp();
        // Answers the error box with Yes in place of a user. It is set after the base class's
        // SetUp and put back before its TearDown, so the answer applies to the tests of this class
        // alone.
        ASSERT_EQ(setenv("KESTRIN_DIALOGS", "yes", 1), 0);
    }
    void TearDown() override {
        // The environment belongs to the whole test process, so the change would otherwise carry
        // over into the tests that follow.
        setenv("KESTRIN_DIALOGS", "no", 1);
        EditorControlTest::TearDown();
    }

    // An error in test play: the box's Yes ends test play.
    static void errorInTestPlay() {
        setNovelScriptText(L"main.txt", kColourLines, 2, false);
        setGameMode(true);
        ASSERT_EQ(Core::NovelStateCount(), 2);
        // Keeps the expected error out of the test output. The captured text is dropped, but it
        // must be fetched, because that ends the capture and only one can be active at a time.
        testing::internal::CaptureStderr();
        LogMgr::GetInstance()->Print(L"ERROR. something broke \n");
        testing::internal::GetCapturedStderr();
        // The error only marks test play as ending. The second game state stays until the next
        // frame or the next script call from the editor removes it.
        ASSERT_EQ(Core::CoreVars()->engineState, EngineState::ENGINE_TESTPLAY_EXIT);
    }
};

TEST_F(TestPlayTest, AnErrorBoxEndsTestPlayInTheNextFrame) {
    startEditor();
    errorInTestPlay();
    EXPECT_EQ(Core::NovelStateCount(), 2);
    frames(1);
    EXPECT_EQ(Core::NovelStateCount(), 1);
    EXPECT_FALSE(getGameMode());
    EXPECT_EQ(Core::CoreVars()->engineState, EngineState::ENGINE_NORMAL);
    // The editor's own parser is the main one again, still at the line from which test play
    // started.
    EXPECT_EQ(mainParser()->getCurLine(), 2);
}

TEST_F(TestPlayTest, AnErrorBoxsEndOfTestPlayRunsBeforeTheEditorShowsALine) {
    startEditor();
    errorInTestPlay();
    setNovelScriptText(L"main.txt", kColourLines, 4, false);
    EXPECT_EQ(Core::NovelStateCount(), 1);
    EXPECT_EQ(Core::CoreVars()->engineState, EngineState::ENGINE_NORMAL);
    // With one state left, the newest and the first are the same object.
    EXPECT_EQ(Core::SysVars(), Core::FirstSysVars());
    // A further frame must not end anything again or take back the line just shown.
    frames(1);
    EXPECT_EQ(background(), L"blue.png");
    EXPECT_EQ(mainParser()->getCurLine(), 4);
}

TEST_F(EditorControlTest, TestPlayStartsAfterASecondInitNovelSettings) {
    startEditor();
    InitNovelSettings(nullptr, m_host->getSystemHandle(), L"Tale", L"main.txt", kColourLines, L"editor", 1);
    // A second initialization must replace the game state, not add one; with 2 here, test play
    // would make it 3.
    EXPECT_EQ(Core::NovelStateCount(), 1);
    setNovelScriptText(L"main.txt", kColourLines, 2, false);
    setGameMode(true);
    EXPECT_EQ(Core::NovelStateCount(), 2);
    EXPECT_EQ(Core::getTestPlayStartLine(), 2);
}

TEST_F(EditorControlTest, TestPlayReturnsToTheScriptItLeft) {
    // Both scripts are written before the editor starts, because GoToScript is given a name and no
    // text.
    std::ofstream(m_game / "Scripts" / "main.txt", std::ios::binary) << NHelper::ws2s(kColourLines);
    std::ofstream(m_game / "Scripts" / "other.txt", std::ios::binary) << "bg back blue.png\n";
    startEditor();
    setNovelScriptText(L"main.txt", kColourLines, 2, false);
    setGameMode(true);
    mainParser()->GoToScript(L"other.txt", L"");
    // Without this check the test would pass even if the jump had failed, since main.txt would
    // never have been left.
    ASSERT_EQ(mainParser()->getScriptName(), L"other.txt");
    setGameMode(false);
    EXPECT_EQ(mainParser()->getScriptName(), L"main.txt");
    EXPECT_EQ(mainParser()->getCurLine(), 2);
    EXPECT_EQ(Core::NovelStateCount(), 1);
}

// ---- what the engine reports ------------------------------------------------------------------------

TEST_F(EditorControlTest, InformationIsFiveZerosWhileTheEngineIsBusy) {
    startEditor();
    setNovelScriptText(L"main.txt", kColourLines, 2, false);
    // The rate and the selection get real values first, so the zeros below can come only from the
    // busy state and not from a lack of data.
    Core::CoreVars()->updateFps = 60;
    Core::CoreVars()->selection = EditorSelection{2, 1, L"red.png", 0};
    Core::CoreVars()->engineState = EngineState::ENGINE_SAVING;
    // The -7 marks what has not been written: if it is still there after the call, the function
    // left that output alone.
    int parserState = -7;
    KstSelection selection{-7, -7, -7, -7, -7};
    KstInformation info = getDLLInformation(&parserState, nullptr, &selection, true);
    EXPECT_EQ(info.mouseX, 0);
    EXPECT_EQ(info.mouseY, 0);
    EXPECT_EQ(info.updatesPerSecond, 0);
    EXPECT_EQ(info.rendersPerSecond, 0);
    EXPECT_EQ(info.reserved, 0);
    EXPECT_EQ(parserState, -7);
    EXPECT_EQ(selection.status, -7);

    // The same call now delivers everything, which also shows that the busy call did not use up
    // the selection.
    Core::CoreVars()->engineState = EngineState::ENGINE_NORMAL;
    info = getDLLInformation(&parserState, nullptr, &selection, true);
    EXPECT_EQ(info.updatesPerSecond, 60);
    EXPECT_EQ(parserState, static_cast<int>(mainParser()->getParserState()));
    EXPECT_EQ(selection.status, 2);
    EXPECT_EQ(selection.kind, 1);
}

TEST_F(EditorControlTest, ALongImageNameIsCutToTheEditorsBuffer) {
    startEditor();
    // 300 characters are more than the 259 that are passed on, and the 400 element buffer leaves
    // room to see what is written after them.
    const std::wstring longName(300, L'n');
    Core::CoreVars()->selection = EditorSelection{2, 1, longName, 0};
    std::vector<wchar_t> buffer(400, L'x');
    KstSelection selection{};
    getDLLInformation(nullptr, buffer.data(), &selection, true);
    EXPECT_EQ(std::wstring(buffer.data()), std::wstring(259, L'n'));
    EXPECT_EQ(buffer[259], L'\0');
    // The name takes elements 0 to 258 and the terminator 259, so the 400 - 260 = 140 elements
    // from 260 on must still hold their x. Nothing may be written there, not even padding.
    EXPECT_EQ(std::wstring(buffer.begin() + 260, buffer.end()), std::wstring(140, L'x'));
    // A moved selection is reported again.
    getDLLInformation(nullptr, nullptr, &selection, true);
    EXPECT_EQ(selection.status, 2);
}

TEST_F(EditorControlTest, AChosenImageThatDoesNotLoadIsNoSelection) {
    startEditor();
    Core::CoreVars()->selection = EditorSelection{2, 2, L"missing.png", 100};
    KstSelection selection{};
    getDLLInformation(nullptr, nullptr, &selection, true);
    // The selection was stored with status 2, but its picture cannot be loaded, so the editor is
    // told 0 instead of being handed an image it cannot show.
    EXPECT_EQ(selection.status, 0);
}

// The editor is not started here, so the outputs must keep their -7, and the caller still gets a
// structure it can read.
TEST_F(EditorControlTest, WithoutAWindowTheStoredInformationComesBack) {
    KstSelection selection{-7, -7, -7, -7, -7};
    int parserState = -7;
    KstInformation info = getDLLInformation(&parserState, nullptr, &selection, true);
    EXPECT_EQ(info.reserved, 0);
    EXPECT_EQ(parserState, -7);
    EXPECT_EQ(selection.status, -7);
}

TEST_F(EditorControlTest, AddCGShowsAPreviewWithItsOriginInTheCentre) {
    startEditor();
    AddCG(L"blue.png");
    auto preview = Core::CoreVars()->addCgEntity;
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->getName(), L"EDITOR_INTERACTABLE");
    EXPECT_EQ(preview->getType(), NType::CHARACTER);
    // The preview is held by CoreVars only and is not among the entities of the scene, so a lookup
    // by name must not find it.
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"EDITOR_INTERACTABLE"), nullptr);
    auto* state = preview->getCurActiveEntity();
    ASSERT_NE(state, nullptr);
    // Half of the width and height, so (12, 8) belongs to a picture of 24 by 16.
    EXPECT_EQ(state->getOrigin(), sf::Vector2f(12.f, 8.f));
    // A picture that does not load leaves the previous preview.
    AddCG(L"missing.png");
    // Compares the pointers: the very same preview must remain, not a new one that looks alike.
    EXPECT_EQ(Core::CoreVars()->addCgEntity, preview);
    EXPECT_TRUE(contains(logText(), "\nAddCG. filename:blue.png \n"));
}

// ---- switches and the command file ------------------------------------------------------------------

TEST_F(EditorControlTest, SwitchesSetTheNewestGameState) {
    startEditor();
    setNovelScriptText(L"main.txt", kColourLines, 2, false);
    setTweenAnimationDisplay(false);
    setPlayMusicDuringEdit(false);
    setBoundingBoxDisplay(true);
    setRenderWindowProportion(0.5f);
    // This refers to the switches of the state that is newest now. It does not follow when test
    // play adds another state, which is why the later checks ask Core again.
    const auto& editor = Core::SysVars()->editorSwitches;
    EXPECT_FALSE(editor.tweenDisplay);
    EXPECT_FALSE(editor.musicDuringEdit);
    EXPECT_TRUE(editor.boundingBoxes);
    // The proportion is kept in CoreVars and so is not tied to one game state, unlike the three
    // switches above.
    EXPECT_EQ(Core::CoreVars()->renderWindowProportion, 0.5f);

    setGameMode(true);
    setBoundingBoxDisplay(false);
    // During test play a switch reaches only the newest state. The first one keeps its true and
    // has it again when test play ends.
    EXPECT_FALSE(Core::SysVars()->editorSwitches.boundingBoxes);
    EXPECT_TRUE(Core::FirstSysVars()->editorSwitches.boundingBoxes);
}

TEST_F(EditorControlTest, StopNovelParsingFinishesTheCurrentParser) {
    startEditor();
    // Put into a running state first, so that the finished state below can come only from
    // StopNovelParsing.
    mainParser()->setParserState(ParserState::PARSE_CONT);
    StopNovelParsing();
    EXPECT_EQ(mainParser()->getParserState(), ParserState::PARSE_FIN);
}

TEST_F(EditorControlTest, ReloadCommandsReadsTheEditedCommandFile) {
    startEditor(L"");
    std::string commands = readWholeFile(m_game / "Config" / "commands.xml");
    const std::string word = "<Word lang=\"eng\" name=\"bg\" />";
    auto at = commands.find(word);
    // If the entry were written differently in the file, replace would get npos as its position
    // and throw, so the test stops here with a clear failure.
    ASSERT_NE(at, std::string::npos);
    commands.replace(at, word.size(), "<Word lang=\"eng\" name=\"backdrop\" />");
    // The stream is a temporary that closes at the end of the statement, so the whole file is on
    // disk before reloadCommands reads it.
    std::ofstream(m_game / "Config" / "commands.xml", std::ios::binary) << commands;

    setNovelScriptText(L"main.txt", L"backdrop back red.png\n", -1, true);
    // Until the reload the new word is unknown and its line shows nothing, which proves that the
    // edited file is not picked up by itself.
    EXPECT_EQ(background(), L"");
    reloadCommands();
    // Another picture than before, so the result can come only from this second reading.
    setNovelScriptText(L"main.txt", L"backdrop back blue.png\n", -1, true);
    EXPECT_EQ(background(), L"blue.png");
}

// ---- the resolution ---------------------------------------------------------------------------------

TEST_F(EditorControlTest, ResolutionSetsTheViewOverTheWholeWindow) {
    startEditor();
    setEngineResolution(160, 120);
    const sf::View& view = Core::pRenderWindow->getView();
    EXPECT_EQ(view.getSize(), sf::Vector2f(160.f, 120.f));
    // The centre is half the size, which puts the view's top left corner at (0, 0). The viewport
    // is given in fractions of the window, so 0 to 1 covers all of it.
    EXPECT_EQ(view.getCenter(), sf::Vector2f(80.f, 60.f));
    expectViewport(view.getViewport(), {0.f, 0.f, 1.f, 1.f});
    EXPECT_TRUE(
        contains(logText(), "[Core::SetEngineResolution] changing resolution to width:160 height:120 \n"));
}

TEST_F(EditorControlTest, ResolutionWithoutSizeIsRefused) {
    startEditor();
    // One side of zero is enough for a refusal: the valid height of 120 must not be applied on its
    // own, and the view keeps the size it had.
    setEngineResolution(0, 120);
    EXPECT_EQ(Core::pRenderWindow->getView().getSize(), sf::Vector2f(kRenderWidth, kRenderHeight));
}

} // namespace
