// The input manager: key and mouse names, triggers run as line functions, the order of reactions to the
// mouse, the wheel, and typed text for a script that waits for it. Events are made by hand; one test drives
// a real window with xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Event.hpp>

#include "80.Obj/Text/NTextbox.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "ScriptTestSupport.h"
#include "support/ChildProcess.h"

using namespace kst;

namespace {

// sf::Event keeps its data in a union, so each of these helpers fills the member that belongs to
// the type it sets.
sf::Event keyPressed(sf::Keyboard::Key key) {
    sf::Event event{};
    event.type = sf::Event::KeyPressed;
    event.key.code = key;
    return event;
}

// The character is a whole Unicode code point, so 字 is a single event.
sf::Event textEntered(sf::Uint32 character) {
    sf::Event event{};
    event.type = sf::Event::TextEntered;
    event.text.unicode = character;
    return event;
}

sf::Event mousePressed(sf::Mouse::Button button) {
    sf::Event event{};
    event.type = sf::Event::MouseButtonPressed;
    event.mouseButton.button = button;
    return event;
}

// A positive delta is a turn up, a negative one a turn down.
sf::Event wheelScrolled(float delta, sf::Mouse::Wheel wheel = sf::Mouse::VerticalWheel) {
    sf::Event event{};
    event.type = sf::Event::MouseWheelScrolled;
    event.mouseWheelScroll.wheel = wheel;
    event.mouseWheelScroll.delta = delta;
    return event;
}

// What X11 sends for one notch of the wheel besides the scroll event.
sf::Event wheelMoved(int delta) {
    sf::Event event{};
    event.type = sf::Event::MouseWheelMoved;
    event.mouseWheel.delta = delta;
    return event;
}

// Runs the input manager in game mode without a window. A test binds triggers directly in the
// system variables, sends events, and then calls nextFrame to see which script lines ran.
class InputMgrTest : public test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        gameMode();
        // The main script is empty, so the lines recorded in these tests come from triggers.
        main = mainParser(L"");
    }

    static InputMgr& input() { return *InputMgr::GetInstance(); }
    // Hands the event over as the frame loop does.
    static void send(const sf::Event& event) {
        // Both handlers get every event, whatever its type, so each has to cope with events meant
        // for the other.
        input().UpdateKeyboard(event);
        input().UpdateMouse(event);
    }
    // atLine is the script line the trigger belongs to; the editor compares it with the current
    // reading line. Binding a key again replaces its trigger.
    void bindKey(sf::Keyboard::Key key, const std::wstring& line, int atLine = 0) {
        sysVars().keyTriggers[key] = InputTrigger{atLine, line};
    }
    // The code is one of the input manager's own, where the wheel directions count as buttons (2
    // is up, 3 is down), and not an sf::Mouse button number.
    void bindMouse(int code, const std::wstring& line) {
        sysVars().mouseTriggers[code] = InputTrigger{0, line};
    }
    // The line-function step of the next frame; returns what ran in it.
    std::vector<std::wstring> nextFrame() {
        // Cleared first, so the result holds just this step's lines and an empty list means that
        // nothing ran.
        calls.clear();
        Core::RunLineFunctions();
        return callSummary();
    }
    // The textbox has to be known in two places: as an entity in a layer, and by name as the text
    // area in use.
    std::shared_ptr<NTextbox> addTextbox(const std::wstring& name) {
        auto textbox = std::make_shared<NTextbox>(name);
        Core::Entities()->entityLayers[0].push_back(textbox);
        sysVars().curUseTextareaName.push(name);
        return textbox;
    }

    std::shared_ptr<Parser> main;
};

using Lines = std::vector<std::wstring>;

// The key codes are the values of sf::Keyboard::Key, which is why bindKey can use SFML's constants
// as keys of the trigger map.
TEST_F(InputMgrTest, KeyAndMouseNamesMapToTheirCodes) {
    const std::vector<std::pair<std::wstring, int>> keys = {
        {L"a", 0},        {L"z", 25},      {L"0", 26},       {L"9", 35},     {L"esc", 36},   {L"ctrl.l", 37},
        {L"shift.l", 38}, {L"ctrl.r", 41}, {L"shift.r", 42}, {L"space", 57}, {L"enter", 58}, {L"+", 67},
        {L"-", 68},       {L"*", 69},      {L"/", 70},       {L"left", 71},  {L"right", 72}, {L"up", 73},
        {L"down", 74},    {L"f1", 85},     {L"f12", 96}};
    for (const auto& [name, code] : keys) {
        // Stops the test here, because at() on a missing name would throw.
        ASSERT_EQ(sysVars().keyNames.count(name), 1u) << NHelper::ws2s(name);
        EXPECT_EQ(sysVars().keyNames.at(name), code) << NHelper::ws2s(name);
    }
    // 26 letters, 10 digits, 15 other keys and 12 function keys make 63; the size also catches a
    // surplus name, which the lookups above would miss.
    EXPECT_EQ(sysVars().keyNames.size(), 26u + 10u + 15u + 12u);
    EXPECT_EQ(
        sysVars().mouseNames,
        (std::unordered_map<std::wstring, int>{
            {L"l.click", 0}, {L"r.click", 1}, {L"wheel.up", 2}, {L"wheel.down", 3}, {L"wheel.click", 4}}));
}

TEST_F(InputMgrTest, AKeyTriggerRunsOnceInTheNextLineFunctionStep) {
    bindKey(sf::Keyboard::A, L"bg a.png 1");
    send(keyPressed(sf::Keyboard::A));
    EXPECT_TRUE(calls.empty()) << "a trigger never runs inside event handling";
    EXPECT_EQ(nextFrame(), Lines{L"bg: bg a.png 1"});
    EXPECT_EQ(nextFrame(), Lines{});
    // The tokens are found in the main parser, so the trigger's line was parsed there and not in a
    // parser of its own.
    EXPECT_EQ(main->getParseTokens(), (TokenList{L"bg", L"a.png", L"1"}));
}

// Covers both ways of having no trigger: B (code 1) has no entry at all, and A (code 0) has an
// entry with an empty line.
TEST_F(InputMgrTest, AKeyWithoutATriggerIsOnlyLogged) {
    test::LogFile log;
    bindKey(sf::Keyboard::A, L""); // an empty line counts as no trigger
    send(keyPressed(sf::Keyboard::B));
    send(keyPressed(sf::Keyboard::A));
    EXPECT_EQ(nextFrame(), Lines{});
    auto text = log.contents();
    EXPECT_NE(text.find("INPUT KEYBOARD::DEFAULT(code:1) has no trigger\n"), std::string::npos);
    EXPECT_NE(text.find("INPUT KEYBOARD::DEFAULT(code:0) has no trigger\n"), std::string::npos);
}

TEST_F(InputMgrTest, TypedTextGoesLiterallyIntoTheTextboxUntilReturn) {
    auto textbox = addTextbox(L"msg");
    bindKey(sf::Keyboard::A, L"bg a.png 1");
    main->setParserStateDirect(ParserState::WAIT_TEXTINPUT);
    // Each character comes with a press of A, which has a trigger, so a press that got through
    // would show up in nextFrame. The backspace takes away the backslash typed before it; tab,
    // escape and delete add nothing, which leaves five characters.
    for (sf::Uint32 character : {U'A', U'.', U'\t', U'\\', U'\b', U'n', U'\x1b', U'\x7f', U'é', U'字'}) {
        send(keyPressed(sf::Keyboard::A));
        send(textEntered(character));
        EXPECT_EQ(main->getParserState(), ParserState::WAIT_TEXTINPUT) << "no key ends the wait but Return";
    }
    EXPECT_EQ(textbox->getText(), L"A.né字");
    // One backspace removes the whole of 字, a character and not a byte.
    send(textEntered(U'\b'));
    EXPECT_EQ(textbox->getText(), L"A.né");
    // Return is recognised by its text character; no key press is sent with it.
    send(textEntered(U'\r'));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    EXPECT_EQ(nextFrame(), Lines{}) << "keys typed into the text ran no trigger";
}

// The wide space U+3000 comes here as text without a key press, so the text event itself has to
// run the trigger.
TEST_F(InputMgrTest, AnInputMethodSpaceRunsTheSpaceTrigger) {
    bindKey(sf::Keyboard::Space, L"bg space.png 1");
    send(textEntered(U'\u3000'));
    EXPECT_EQ(nextFrame(), Lines{L"bg: bg space.png 1"});
    // A plain space typed on a keyboard also sends a key press, so running the trigger for its
    // text as well would run it twice.
    send(textEntered(U' '));
    EXPECT_EQ(nextFrame(), Lines{});
}

TEST_F(InputMgrTest, OneWheelNotchRunsItsTriggerOnce) {
    bindMouse(InputMgr::WHEEL_UP, L"bg up.png 1");
    bindMouse(InputMgr::WHEEL_DOWN, L"bg down.png 1");
    // X11 reports a notch as two events.
    send(wheelMoved(1));
    send(wheelScrolled(1.0f));
    EXPECT_EQ(nextFrame(), Lines{L"bg: bg up.png 1"});
    send(wheelMoved(-1));
    send(wheelScrolled(-1.0f));
    // The delta is that of a turn up, so a handler that ignored which wheel moved would add the up
    // trigger to the next frame.
    send(wheelScrolled(1.0f, sf::Mouse::HorizontalWheel));
    EXPECT_EQ(nextFrame(), Lines{L"bg: bg down.png 1"});
}

TEST_F(InputMgrTest, TheShownBacklogTakesTheWheelFromTheTriggers) {
    bindMouse(InputMgr::WHEEL_UP, L"bg up.png 1");
    // With the backlog marked as shown, the turn is used up there and the bound trigger does not
    // run.
    sysVars().backlogShown.push(true);
    send(wheelScrolled(1.0f));
    EXPECT_EQ(nextFrame(), Lines{});
}

TEST_F(InputMgrTest, ALeftClickEndsASkippableMovieAndStillReachesItsTrigger) {
    bindMouse(InputMgr::LEFT_CLICK, L"bg left.png 1");
    main->setParserStateDirect(ParserState::WAIT_MOVIEFIN_USERCANEND);
    send(mousePressed(sf::Mouse::Left));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    main->setParserStateDirect(ParserState::PARSE_FIN); // as the read of the next frame leaves it
    EXPECT_EQ(nextFrame(), Lines{L"bg: bg left.png 1"});
}

// Unlike the left click, a right click is used up by ending the movie.
TEST_F(InputMgrTest, ARightClickOnASkippableMovieOnlyEndsIt) {
    bindMouse(InputMgr::RIGHT_CLICK, L"bg right.png 1");
    main->setParserStateDirect(ParserState::WAIT_MOVIEFIN_USERCANEND);
    send(mousePressed(sf::Mouse::Right));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    main->setParserStateDirect(ParserState::PARSE_FIN);
    EXPECT_EQ(nextFrame(), Lines{});
    // The same click with no movie waiting runs the trigger, so the empty frame before was not due
    // to a bad binding.
    send(mousePressed(sf::Mouse::Right));
    EXPECT_EQ(nextFrame(), Lines{L"bg: bg right.png 1"});
}

// Unlike a key without a trigger, the button gets as far as the trigger lookup, which logs the
// warning with code 4.
TEST_F(InputMgrTest, AMiddleClickWithoutATriggerIsReportedByTheTrigger) {
    test::LogFile log;
    send(mousePressed(sf::Mouse::Middle));
    EXPECT_EQ(nextFrame(), Lines{});
    EXPECT_NE(log.contents().find("WARNING. TRIGGER NOT FOUND. key:4, type:mouse \n"), std::string::npos);
}

TEST_F(InputMgrTest, NoTriggerFiresDuringAScreenTransitionOrAMessageBoxQuestion) {
    bindKey(sf::Keyboard::A, L"bg a.png 1");
    // A mask image that is not empty marks a screen transition as running.
    sysVars().screenTransition.maskImage = L"mask.png";
    EXPECT_FALSE(input().TriggerKeyIfPossible(sf::Keyboard::A, false));
    sysVars().screenTransition.maskImage.clear();
    main->setParserStateDirect(ParserState::WAIT_MSGBOXSEL);
    EXPECT_FALSE(input().TriggerKeyIfPossible(sf::Keyboard::A, false));
    main->setParserStateDirect(ParserState::PARSE_FIN);
    // The same binding works once both obstacles are gone, so a refusal does not remove the
    // trigger. The single line in the next frame shows that the refused calls queued nothing for
    // later either.
    EXPECT_TRUE(input().TriggerKeyIfPossible(sf::Keyboard::A, false));
    EXPECT_EQ(nextFrame(), Lines{L"bg: bg a.png 1"});
}

TEST_F(InputMgrTest, TheEditorRunsTriggersOfEarlierLinesAndRemovesThoseOfLaterOnes) {
    test::LogFile log;
    editorMode();
    bindKey(sf::Keyboard::A, L"bg a.png 1", 50);
    main->setCurLine(60);
    EXPECT_TRUE(input().TriggerKeyIfPossible(sf::Keyboard::A, false));
    EXPECT_EQ(nextFrame(), Lines{L"bg: bg a.png 1"});
    main->setCurLine(40);
    EXPECT_FALSE(input().TriggerKeyIfPossible(sf::Keyboard::A, false));
    EXPECT_FALSE(input().hasTriggerWithName(L"a", false));
    EXPECT_NE(log.contents().find("trigger:'a' trigger-line:50 > cur-readlinno:40. remove \n"),
              std::string::npos);
}

// Both the flag and the pointer must be reset, or the trackbar would still count as held.
TEST_F(InputMgrTest, ReleasingTheMouseLetsGoOfAGrabbedTrackbar) {
    sysVars().trackbarDragging = true;
    sysVars().draggedTrackbar = std::make_shared<NEntity>(NType::SYS_TRACKBAR, L"volume");
    sf::Event released{};
    released.type = sf::Event::MouseButtonReleased;
    released.mouseButton.button = sf::Mouse::Left;
    send(released);
    EXPECT_FALSE(sysVars().trackbarDragging);
    EXPECT_EQ(sysVars().draggedTrackbar, nullptr);
}

// ---- a real window under the display, driven with xdotool ----

class InputWindowTest : public test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        gameMode();
        Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(200, 150), "kestrin input test");
        // xdotool takes the window's number as text on its command line.
        m_window = std::to_string(Core::pRenderWindow->getSystemHandle());
    }
    void TearDown() override {
        Core::pRenderWindow.reset();
        CObjMgr::CloseInstance();
        ScriptTest::TearDown();
    }

    // A failed assertion returns from this function alone, so the caller goes on with its next
    // step although the test is already marked as failed.
    static void xdotool(const std::vector<std::string>& arguments) {
        test::ChildProcess tool("/usr/bin/xdotool", arguments, {{}, {}, {}});
        auto exit = tool.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(exit && exit->exited && exit->code == 0);
    }
    // Frames as the player runs them, until something ran or the time is up.
    void framesUntilACall(std::size_t before, std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        // Compares with a count taken by the caller, so a line that ran before this loop started
        // ends it at once.
        while (calls.size() == before && std::chrono::steady_clock::now() < until) {
            Core::UpdateEngine(true, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Tests running at the same time share the display and take the focus from each other: the window is
    // raised and focused before each action, and an action that reached nothing is tried again.
    std::vector<std::wstring> inputUntilACall(const std::vector<std::string>& action) {
        // Taken once, before the first attempt, so a late reaction to an earlier attempt also ends
        // the retries and the action is not sent again.
        const auto before = calls.size();
        for (int attempt = 0; attempt < 5 && calls.size() == before; ++attempt) {
            xdotool({"windowraise", m_window, "windowfocus", "--sync", m_window});
            framesUntilACall(before, std::chrono::milliseconds(100)); // the focus event arrives
            xdotool(action);
            framesUntilACall(before, std::chrono::seconds(2));
        }
        // Nothing clears the calls between actions, so the result holds the lines of the whole
        // test so far and the expected lists grow by one each time.
        return callSummary();
    }
    // Runs for the full time even if a line is called, which makes it fit for waiting and for
    // checking that nothing more happens.
    static void runFrames(std::chrono::milliseconds duration) {
        auto until = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < until) {
            Core::UpdateEngine(true, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string m_window;
};

TEST_F(InputWindowTest, ClicksKeysAndTheWheelOfARealWindowRunTheirTriggers) {
    sysVars().mouseTriggers[InputMgr::LEFT_CLICK] = InputTrigger{0, L"bg click.png 1"};
    sysVars().keyTriggers[sf::Keyboard::Space] = InputTrigger{0, L"bg space.png 1"};
    sysVars().mouseTriggers[InputMgr::WHEEL_DOWN] = InputTrigger{0, L"bg wheel.png 1"};
    mainParser(L"")->ReadScript(-1);
    runFrames(std::chrono::milliseconds(300)); // the window maps

    // Position 50, 50 is relative to the window and lies inside its 200 by 150 pixels; button 1 is
    // the left one.
    EXPECT_EQ(inputUntilACall({"mousemove", "--window", m_window, "50", "50", "click", "1"}),
              Lines{L"bg: bg click.png 1"});
    EXPECT_EQ(inputUntilACall({"key", "--window", m_window, "space"}),
              (Lines{L"bg: bg click.png 1", L"bg: bg space.png 1"}));
    // X11 reports the wheel as buttons, and button 5 is one notch down.
    EXPECT_EQ(inputUntilACall({"mousemove", "--window", m_window, "50", "50", "click", "5"}),
              (Lines{L"bg: bg click.png 1", L"bg: bg space.png 1", L"bg: bg wheel.png 1"}));
    // One notch ran its trigger once.
    runFrames(std::chrono::milliseconds(300));
    // If the notch's second event also ran the trigger, there would be a fourth call by now.
    EXPECT_EQ(calls.size(), 3u);
}

} // namespace
