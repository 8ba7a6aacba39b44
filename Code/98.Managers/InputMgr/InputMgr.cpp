#include "98.Managers/InputMgr/InputMgr.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <SFML/Window/Mouse.hpp>

#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "80.Obj/Trackbar/NTrackbar.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

constexpr sf::Uint32 kCarriageReturn = 13;
constexpr sf::Uint32 kBackspace = 8;
constexpr sf::Uint32 kDelete = 127;
// What an input method sends for the space bar.
constexpr sf::Uint32 kIdeographicSpace = 0x3000;

struct KeyName {
    const wchar_t* name;
    sf::Keyboard::Key key;
};

// The key names a script can bind, besides the letters, the digits and the function keys.
const KeyName kNamedKeys[] = {
    {L"esc", sf::Keyboard::Escape},     {L"ctrl.l", sf::Keyboard::LControl},
    {L"shift.l", sf::Keyboard::LShift}, {L"ctrl.r", sf::Keyboard::RControl},
    {L"shift.r", sf::Keyboard::RShift}, {L"space", sf::Keyboard::Space},
    {L"enter", sf::Keyboard::Enter},    {L"+", sf::Keyboard::Add},
    {L"-", sf::Keyboard::Subtract},     {L"*", sf::Keyboard::Multiply},
    {L"/", sf::Keyboard::Divide},       {L"left", sf::Keyboard::Left},
    {L"right", sf::Keyboard::Right},    {L"up", sf::Keyboard::Up},
    {L"down", sf::Keyboard::Down},
};

struct MouseName {
    const wchar_t* name;
    int code;
};

const MouseName kMouseNames[] = {
    {L"l.click", InputMgr::LEFT_CLICK},      {L"r.click", InputMgr::RIGHT_CLICK},
    {L"wheel.up", InputMgr::WHEEL_UP},       {L"wheel.down", InputMgr::WHEEL_DOWN},
    {L"wheel.click", InputMgr::WHEEL_CLICK},
};

std::shared_ptr<Parser> currentParser() {
    auto* parsers = ParserMgr::GetInstance();
    return parsers->getParserCount() > 0 ? parsers->CurParser() : nullptr;
}

bool currentParserIs(ParserState state) {
    auto parser = currentParser();
    return parser && parser->getParserState() == state;
}

// The text box that typed input goes into: the current text area, when it is one.
std::shared_ptr<NTextbox> currentTextbox() {
    auto entity = CmdHandlers::getEntityWithName(SysVars::CurTextareaName());
    if (!entity || entity->getType() != NType::TEXTBOX) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<NTextbox>(entity);
}

// Control characters (Tab, Escape, Ctrl combinations, Delete) have no letter to show.
bool isTypeableLetter(sf::Uint32 character) {
    return character >= 32 && character != kDelete;
}

bool backlogShown() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->backlogShown.getCurrent();
}

// Scrolls the backlog by one step ("up" or "down"); past the bottom it closes.
void scrollBacklog(const std::wstring& direction) {
    auto* entities = Core::Entities();
    if (auto backlog = entities ? entities->pBacklog : nullptr) {
        backlog->scroll(direction, true);
    }
}

// ---- parts that are not scene objects yet: the calls stand where the order of reactions needs them ----

} // namespace

InputMgr* InputMgr::GetInstance() {
    return Singleton<InputMgr>::get();
}

void InputMgr::DestroyInstance() {
    Singleton<InputMgr>::close();
}

void InputMgr::initKeyNames(std::unordered_map<std::wstring, int>& keyNames) {
    for (wchar_t letter = L'a'; letter <= L'z'; ++letter) {
        keyNames[std::wstring(1, letter)] = sf::Keyboard::A + (letter - L'a');
    }
    for (wchar_t digit = L'0'; digit <= L'9'; ++digit) {
        keyNames[std::wstring(1, digit)] = sf::Keyboard::Num0 + (digit - L'0');
    }
    for (const auto& key : kNamedKeys) {
        keyNames[key.name] = key.key;
    }
    for (int number = 1; number <= 12; ++number) {
        keyNames[L"f" + std::to_wstring(number)] = sf::Keyboard::F1 + (number - 1);
    }
}

void InputMgr::initMouseNames(std::unordered_map<std::wstring, int>& mouseNames) {
    for (const auto& mouse : kMouseNames) {
        mouseNames[mouse.name] = mouse.code;
    }
}

// ---- keyboard ----------------------------------------------------------------------------------------

void InputMgr::UpdateKeyboard(const sf::Event& event) {
    if (event.type == sf::Event::TextEntered) {
        handleTextEntered(event.text.unicode);
    } else if (event.type == sf::Event::KeyPressed) {
        handleKeyPressed(static_cast<int>(event.key.code));
    }
}

void InputMgr::handleTextEntered(sf::Uint32 character) {
    auto& log = *LogMgr::GetInstance();
    log.Print(L"sf::Event::TextEntered\n");
    auto parser = currentParser();
    if (parser && parser->getParserState() == ParserState::WAIT_TEXTINPUT) {
        if (character == kCarriageReturn) {
            log.Print(L"UpdateKeyboard::END TEXT INPUT \n");
            parser->setParserState(ParserState::PARSE_CONT);
        } else if (character == kBackspace) {
            if (auto textbox = currentTextbox()) {
                textbox->removeLastLetter();
            }
        } else if (isTypeableLetter(character)) {
            // Typed letters are shown as they are: a typed "." or "\" is no mark of script text, and
            // typing does not end the wait as a text line of the script would.
            if (auto textbox = currentTextbox()) {
                textbox->appendLetters(std::wstring(1, static_cast<wchar_t>(character)));
            }
        }
    }
    if (character == kIdeographicSpace && hasTrigger(sf::Keyboard::Space, false)) {
        queueTrigger(sf::Keyboard::Space, false);
    }
}

void InputMgr::handleKeyPressed(int code) {
    LogMgr::GetInstance()->Print(L"sf::Event::KeyPressed\n");
    if (currentParserIs(ParserState::WAIT_TEXTINPUT)) {
        return; // the keys are typing
    }
    if (hasTrigger(code, false)) {
        queueTrigger(code, false);
    } else {
        LogMgr::GetInstance()->Print(L"INPUT KEYBOARD::DEFAULT(code:%i) has no trigger\n", code);
    }
}

// ---- mouse in the game ---------------------------------------------------------------------------------

void InputMgr::UpdateMouse(const sf::Event& event) {
    if (Core::isGameMode()) {
        UpdateMouseGame(event);
    } else {
        UpdateMouseEditor(event);
    }
}

void InputMgr::UpdateMouseGame(const sf::Event& event) {
    switch (event.type) {
    // X11 reports one notch of the wheel twice, as a MouseWheelMoved and a MouseWheelScrolled event: only
    // the vertical scroll event counts.
    case sf::Event::MouseWheelScrolled:
        if (event.mouseWheelScroll.wheel == sf::Mouse::VerticalWheel) {
            handleWheel(event.mouseWheelScroll.delta);
        }
        break;
    case sf::Event::MouseButtonPressed:
        if (event.mouseButton.button == sf::Mouse::Right) {
            handleRightPress();
        } else if (event.mouseButton.button == sf::Mouse::Left) {
            handleLeftPress();
        } else if (event.mouseButton.button == sf::Mouse::Middle) {
            handleMiddlePress();
        }
        break;
    case sf::Event::MouseButtonReleased:
        handleButtonRelease();
        break;
    case sf::Event::MouseMoved:
        handleMouseMove();
        break;
    default:
        break;
    }
}

void InputMgr::handleWheel(float delta) {
    if (delta == 0.0f) {
        return;
    }
    const bool down = delta < 0.0f;
    LogMgr::GetInstance()->Print(down ? L"\nINPUT MOUSE HWEEL::DOWN \n" : L"\nINPUT MOUSE HWEEL::UP \n");
    if (backlogShown()) {
        std::wstring direction = down ? L"down" : L"up";
        Core::AddLineFunction([direction] { scrollBacklog(direction); });
        return;
    }
    const int code = down ? WHEEL_DOWN : WHEEL_UP;
    if (hasTrigger(code, true)) {
        queueTrigger(code, true);
    }
}

bool InputMgr::endMovieWaitIfUserCanEnd() {
    auto parser = currentParser();
    if (!parser || parser->getParserState() != ParserState::WAIT_MOVIEFIN_USERCANEND) {
        return false;
    }
    LogMgr::GetInstance()->Print(L"UpdateMouse::END MOVIE \n");
    parser->setParserState(ParserState::PARSE_CONT);
    return true;
}

// A right click on a skippable movie only ends it; otherwise the UI comes first, then the trigger.
void InputMgr::handleRightPress() {
    LogMgr::GetInstance()->Print(L"\nINPUT MOUSE CLICK::RIGHT \n");
    if (endMovieWaitIfUserCanEnd()) {
        return;
    }
    if (!UpdateUIEntities(UI_RIGHT_PRESS) && hasTrigger(RIGHT_CLICK, true)) {
        queueTrigger(RIGHT_CLICK, true);
    }
}

// The order is UI, then the movie, then the trigger: a handled button click goes no further.
void InputMgr::handleLeftPress() {
    LogMgr::GetInstance()->Print(L"\nINPUT MOUSE CLICK::LEFT \n");
    if (UpdateUIEntities(UI_LEFT_PRESS)) {
        return;
    }
    endMovieWaitIfUserCanEnd();
    if (hasTrigger(LEFT_CLICK, true)) {
        queueTrigger(LEFT_CLICK, true);
    }
}

void InputMgr::handleMiddlePress() {
    LogMgr::GetInstance()->Print(L"\nINPUT MOUSE CLICK::WHEEL \n");
    // The trigger itself finds out whether one exists.
    queueTrigger(WHEEL_CLICK, true);
}

void InputMgr::handleButtonRelease() {
    auto* sysVars = Core::SysVars();
    if (!sysVars || !sysVars->trackbarDragging) {
        return;
    }
    LogMgr::GetInstance()->Print(L"released trackbar \n");
    sysVars->trackbarDragging = false;
    sysVars->draggedTrackbar.reset();
}

void InputMgr::handleMouseMove() {
    UpdateUIEntities(UI_MOVE);
    auto* sysVars = Core::SysVars();
    if (sysVars && sysVars->trackbarDragging && sysVars->draggedTrackbar &&
        sysVars->draggedTrackbar->getType() == NType::SYS_TRACKBAR) {
        std::static_pointer_cast<NTrackbar>(sysVars->draggedTrackbar)->dragBall();
    }
}

// ---- the UI under the pointer ----------------------------------------------------------------------------

sf::Vector2f InputMgr::getMouseWorldPosition() {
    auto& window = Core::pRenderWindow;
    if (!window) {
        return {};
    }
    return window->mapPixelToCoords(sf::Mouse::getPosition(*window), window->getView());
}

bool InputMgr::isMouseOver(const sf::FloatRect& rectangle) {
    return rectangle.contains(getMouseWorldPosition());
}

} // namespace kst
