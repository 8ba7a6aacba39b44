#pragma once
// Keyboard and mouse: routes the window's input events to what reacts to them (the text input of a
// waiting script, key and mouse triggers, the UI under the pointer, a skippable movie, the backlog, the
// editor's preview image). Whatever runs script lines is queued as a line function, never run inside
// event handling.
#include <memory>
#include <string>
#include <unordered_map>

#include <SFML/Graphics/Rect.hpp>
#include <SFML/System/Vector2.hpp>
#include <SFML/Window/Event.hpp>

namespace kst {

template <class T> class Singleton;
class NButton;
class NTrackbar;

class InputMgr {
public:
    // Codes of the mouse names; the keyboard's codes are those of sf::Keyboard::Key.
    enum MouseCode : int { LEFT_CLICK = 0, RIGHT_CLICK = 1, WHEEL_UP = 2, WHEEL_DOWN = 3, WHEEL_CLICK = 4 };
    // What UpdateUIEntities reacts to.
    enum UIEvent : int { UI_MOVE = 1, UI_LEFT_PRESS = 2, UI_RIGHT_PRESS = 3 };

    static InputMgr* GetInstance();
    static void DestroyInstance();

    // The name tables of a new SysVars.
    static void initKeyNames(std::unordered_map<std::wstring, int>& keyNames);
    static void initMouseNames(std::unordered_map<std::wstring, int>& mouseNames);

    // Text-entered and key-pressed events (game mode only; the frame loop decides).
    void UpdateKeyboard(const sf::Event& event);
    // Every other event: the game's or the editor's mouse handling.
    void UpdateMouse(const sf::Event& event);
    void UpdateMouseGame(const sf::Event& event);
    void UpdateMouseEditor(const sf::Event& event);

    // Runs a trigger's script line if it is still valid; run as a line function.
    bool TriggerKeyIfPossible(int code, bool isMouse);
    // A trigger with a script line exists for the code.
    bool hasTrigger(int code, bool isMouse) const;
    bool hasTriggerWithName(const std::wstring& name, bool isMouse) const;

    // Hit tests over buttons and trackbars; true when a button handled the event.
    bool UpdateUIEntities(int kind);
    // The same for a pointer at this point of the scene (the view's coordinates).
    bool UpdateUIEntitiesAt(int kind, sf::Vector2f pointer);
    // One button under the pointer; true when it handled the event.
    bool handleButtonMouse(int kind, const std::shared_ptr<NButton>& button);

    // The pointer in world coordinates of the render window's current view.
    static sf::Vector2f getMouseWorldPosition();
    static bool isMouseOver(const sf::FloatRect& rectangle);

private:
    friend class Singleton<InputMgr>;
    InputMgr() = default;

    void handleTextEntered(sf::Uint32 character);
    void handleKeyPressed(int code);
    void handleWheel(float delta);
    void handleRightPress();
    void handleLeftPress();
    void handleMiddlePress();
    void handleButtonRelease();
    void handleMouseMove();

    // Queues TriggerKeyIfPossible for a later frame.
    static void queueTrigger(int code, bool isMouse);
    // The parser waits for a movie that the user may end: the click ends the wait.
    static bool endMovieWaitIfUserCanEnd();

    void grabTrackbar(int kind, const std::shared_ptr<NTrackbar>& trackbar);
    bool handleButtonMouseAt(int kind, const std::shared_ptr<NButton>& button, sf::Vector2f pointer);

    void moveEditorPreview();
    void chooseEditorPreview();
    void zoomEditorPreview(float delta);
};

} // namespace kst
