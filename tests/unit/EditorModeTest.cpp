// The editor's start: the render window as a child of the host's window, the game state made
// separately, the refusals that must not end the host, and test play.
#include "StartupFixture.h"

#include <chrono>
#include <thread>

#include <SFML/Window/Window.hpp>

#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Interface/DLL.h"
#include "NovelState.h"
#include "support/ChildProcess.h"

using namespace kst;
using namespace kst::test;

namespace {

// The size differs from the game's 1280x720 and from the host's 480x360, so a size check shows
// which of the three was applied.
constexpr int kRenderWidth = 320;
constexpr int kRenderHeight = 240;

// Each test opens a host first, then asks for the render window and, where it needs game state,
// calls initEditor last. Keeping these steps apart lets a test look at the engine after the window
// exists but before any state does.
class EditorModeTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        makeGame(gameOf(1280, 720),
                 {{"qv_sysWindowMode", "1"}, {"qv_win_width", "0"}, {"qv_win_height", "0"}});
    }

    // A host window of its own, as the editor has one.
    void openHost() {
        // hostHandle dereferences this pointer, so openHost has to run before it. The host is a
        // fixture member and is destroyed with the fixture object, after TearDown has run.
        m_host = std::make_unique<sf::Window>(sf::VideoMode(480, 360), "editor host", sf::Style::None);
        m_host->setActive(false);
    }
    KstWindowHandle hostHandle() const { return m_host->getSystemHandle(); }

    // Returns the child's handle, or 0 when the engine refuses. The script text is passed empty
    // here; the tests hand it over through initEditor.
    KstWindowHandle createEditorWindow(KstWindowHandle parent, int width = kRenderWidth,
                                       int height = kRenderHeight) {
        return CreateRenderWindow(nullptr, parent, width, height, L"Tale", L"main.txt", L"", L"editor", 1);
    }

    // Gives the engine a script of three lines. It relies on a render window made earlier: without
    // one the engine stays without game state, which the refusal test checks.
    void initEditor(KstWindowHandle parent) {
        InitNovelSettings(nullptr, parent, L"Tale", L"main.txt", L"\"one\"\n\"two\"\n\"three\"\n", L"editor",
                          1);
    }

    std::unique_ptr<sf::Window> m_host;
};

TEST_F(EditorModeTest, RenderWindowIsAChildOfTheHostWithTheGivenSizeAndView) {
    openHost();
    KstWindowHandle child = createEditorWindow(hostHandle());
    ASSERT_NE(child, 0u);
    // Asserted, not expected, because the lines below dereference the window.
    ASSERT_TRUE(Core::pRenderWindow);
    EXPECT_EQ(Core::pRenderWindow->getSystemHandle(), child);
    EXPECT_NE(child, hostHandle());

    auto host = platform::windowClientRect(hostHandle());
    auto rect = platform::windowClientRect(child);
    ASSERT_TRUE(host && rect);
    // At the host's top-left corner, so inside it.
    EXPECT_EQ(*rect, (platform::Rect{host->left, host->top, kRenderWidth, kRenderHeight}));
    // A view as large as the window with a viewport over all of it means one view unit per pixel,
    // with no bars at the sides although the game itself is 1280x720.
    const sf::View& view = Core::pRenderWindow->getView();
    EXPECT_EQ(view.getSize(), sf::Vector2f(kRenderWidth, kRenderHeight));
    expectViewport(view.getViewport(), {0.f, 0.f, 1.f, 1.f});
    EXPECT_FALSE(Core::CoreVars()->isApplication);
    EXPECT_NE(logText().find("Engine Usage: editor \n"), std::string::npos);
}

TEST_F(EditorModeTest, GameStateComesOnlyWithInitNovelSettingsAndDoesNotRead) {
    openHost();
    KstWindowHandle child = createEditorWindow(hostHandle());
    ASSERT_NE(child, 0u);
    // A finished window alone must not make the engine functional; the state pointer stays null
    // until initEditor.
    EXPECT_FALSE(isEngineFunctional());
    EXPECT_EQ(Core::SysVars(), nullptr);

    initEditor(hostHandle());
    ASSERT_TRUE(isEngineFunctional());
    auto* vars = Core::CoreVars();
    // The two handles come from different calls: the parent is passed to InitNovelSettings, while
    // the child is the one CreateRenderWindow returned earlier.
    EXPECT_EQ(vars->parentWindow, hostHandle());
    EXPECT_EQ(vars->renderWindowHandle, child);
    EXPECT_EQ(vars->windowTitle, L"Tale -Kestrin ");
    EXPECT_FALSE(vars->gameMode);
    auto main = ParserMgr::GetInstance()->MainParser();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->getScriptText(), L"\"one\"\n\"two\"\n\"three\"\n");
    EXPECT_EQ(main->getCurLine(), 0); // nothing read: the editor says which line to show
    // Frames that pass before the editor has chosen a line must not be taken for the end of the
    // game.
    for (int frame = 0; frame < 5; ++frame) {
        UpdateRenderWindow();
    }
    EXPECT_FALSE(getGameOver());
}

TEST_F(EditorModeTest, ScreenCommandLeavesTheEditorsWindowAndTheSettingsAlone) {
    openHost();
    ASSERT_NE(createEditorWindow(hostHandle()), 0u);
    initEditor(hostHandle());
    // Taken before the command, so that the comparison below catches any setting the command
    // writes. The 800x600 it asks for must show neither there nor in the window, which stays
    // 320x240.
    std::string before = settingsText();
    Core::SetWindowMode({L"screen", L"1", L"800", L"600"}, 0, 0);
    EXPECT_EQ(Core::pRenderWindow->getSize(), sf::Vector2u(kRenderWidth, kRenderHeight));
    EXPECT_EQ(settingsText(), before);
}

TEST_F(EditorModeTest, MakingTheRenderWindowAgainReplacesTheChild) {
    openHost();
    KstWindowHandle first = createEditorWindow(hostHandle());
    ASSERT_NE(first, 0u);
    KstWindowHandle second = createEditorWindow(hostHandle(), 200, 100);
    ASSERT_NE(second, 0u);
    // The old handle is only a number by now, so the window system itself is asked whether that
    // window is still there.
    EXPECT_FALSE(platform::windowExists(first));
    EXPECT_TRUE(platform::windowExists(second));
    EXPECT_EQ(Core::pRenderWindow->getSystemHandle(), second);
    EXPECT_EQ(Core::pRenderWindow->getView().getSize(), sf::Vector2f(200.f, 100.f));
}

// ---- refusals -----------------------------------------------------------------------------------------

struct RefusalCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    enum Parent { Host, None, Gone } parent;
    int width, height;
    // Only a part of the log text, searched for as a substring.
    const char* logged;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

class EditorRefusalTest : public EditorModeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EditorRefusalTest, NoWindowAndTheHostGoesOn) {
    const auto& c = GetParam();
    openHost();
    KstWindowHandle parent = hostHandle();
    if (c.parent == RefusalCase::None) {
        parent = 0;
    } else if (c.parent == RefusalCase::Gone) {
        // The id of a window that existed a moment ago: nobody has it now.
        parent = platform::createChildWindow(hostHandle(), 8, 8);
        // The id must have been a real window first and be gone afterwards. If either step failed,
        // the case would test a different kind of parent.
        ASSERT_NE(parent, 0u);
        platform::destroyWindow(parent);
        ASSERT_FALSE(platform::windowExists(parent));
    }
    EXPECT_EQ(createEditorWindow(parent, c.width, c.height), 0u);
    EXPECT_FALSE(Core::pRenderWindow);

    // A host that goes on regardless gets no game state, and nothing breaks.
    initEditor(parent);
    EXPECT_FALSE(isEngineFunctional());
    // With neither window nor state, a frame has to return without touching either.
    UpdateRenderWindow();
    EXPECT_TRUE(platform::windowExists(hostHandle()));
    std::string log = logText();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // A refusal has to leave before the closing log line, or the log would report success next to
    // the error.
    EXPECT_EQ(log.find("[DLL::CreateRenderWindow] COMPLETE"), std::string::npos);
}

// Each case spoils one argument and keeps the others valid, so the logged text can only come from
// that argument.
const RefusalCase kRefusalCases[] = {
    // The X server's answer reaches the log instead of ending the process.
    {"ParentThatDoesNotExist", RefusalCase::Gone, kRenderWidth, kRenderHeight, "X error: BadWindow"},
    {"NoParent", RefusalCase::None, kRenderWidth, kRenderHeight, "parent window 0x0 does not exist"},
    {"ZeroWidth", RefusalCase::Host, 0, kRenderHeight, "invalid render size width:0 height:240"},
    {"NegativeHeight", RefusalCase::Host, kRenderWidth, -1, "invalid render size width:320 height:-1"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, EditorRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- test play ----------------------------------------------------------------------------------------

TEST_F(EditorModeTest, TestPlayRunsOnACopyAndReturnsToTheLineItStartedFrom) {
    openHost();
    ASSERT_NE(createEditorWindow(hostHandle()), 0u);
    initEditor(hostHandle());
    auto main = ParserMgr::GetInstance()->MainParser();
    main->setCurLine(2);
    main->setParserState(ParserState::PARSE_FIN);
    // Kept to compare identity: test play must work on another state object, and leaving it must
    // bring back this very one.
    auto* editorState = Core::SysVars();

    DLL::GetInstance()->setGameMode(true);
    EXPECT_EQ(Core::NovelStateCount(), 2);
    EXPECT_TRUE(Core::isGameMode());
    EXPECT_EQ(Core::getTestPlayStartLine(), 2);
    EXPECT_NE(Core::SysVars(), editorState);
    DLL::GetInstance()->setGameMode(true); // already playing: no second copy
    EXPECT_EQ(Core::NovelStateCount(), 2);

    // Test play moves on, into a sub-script.
    main->setCurLine(7);
    main->setParserState(ParserState::WAIT_BTNSEL);
    // Raises the number of parsers to two; the count of one after leaving shows that the
    // sub-script was dropped.
    ParserMgr::GetInstance()->PushNewParser(L"sub.txt", L"", ScriptType::SUB);
    Core::CoreVars()->engineState = EngineState::ENGINE_TESTPLAY_EXIT;

    DLL::GetInstance()->setGameMode(false);
    EXPECT_EQ(Core::NovelStateCount(), 1);
    EXPECT_EQ(Core::SysVars(), editorState);
    EXPECT_FALSE(Core::isGameMode());
    EXPECT_EQ(ParserMgr::GetInstance()->getParserCount(), 1);
    // Positioned after the line test play started from: reading goes on with line 3.
    EXPECT_EQ(main->getCurLine(), 2);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    EXPECT_EQ(Core::getTestPlayStartLine(), -1);
    EXPECT_EQ(Core::CoreVars()->engineState, EngineState::ENGINE_NORMAL);

    DLL::GetInstance()->setGameMode(false); // not playing: only the flag
    EXPECT_EQ(Core::NovelStateCount(), 1);
    EXPECT_EQ(main->getCurLine(), 2);
}

// ---- a host program of its own -----------------------------------------------------------------------

TEST_F(EditorModeTest, HostProgramEmbedsTheRenderWindowThroughTheCInterface) {
    ChildProcess::Options options;
    options.outputFolder = m_folder.path();
    ChildProcess host(KESTRIN_TOOL_test_host, {m_game.string()}, options);
    ASSERT_TRUE(host.started()) << host.startError();
    // A host that hangs fails the test after a minute instead of blocking the run.
    auto exit = host.waitFor(std::chrono::seconds(60));
    ASSERT_TRUE(exit.has_value()) << "the host did not end";
    EXPECT_TRUE(exit->exited) << "signal " << exit->signal;
    EXPECT_EQ(exit->code, 0) << host.standardOutput() << host.standardError();
    // An exit code of 0 is not enough: the host must also have printed its confirmation.
    EXPECT_NE(host.standardOutput().find("ok"), std::string::npos) << host.standardOutput();
}

} // namespace
