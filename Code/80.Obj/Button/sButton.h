#pragma once
// One per-line state of a button: the drawn picture (the sprite) and what the button shows, plays and runs.
// Copies share every handle; setters replace a handle, so a change never reaches another line's state.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <SFML/Graphics/Rect.hpp>

#include "80.Obj/Sprite/sSprite.h"

namespace kst {

class NTextbox;
class Texture;

enum ButtonState : std::uint8_t {
    BTN_UNTOUCHED = 0,
    BTN_TOUCHED = 1,
    BTN_CLICKED = 2,
    BTN_RIGHT_CLICKED = 3, // a right press: handled, but plays and runs nothing
    BTN_SELECTED = 4,
    BTN_NONE = 5,
};

enum ButtonType : std::uint8_t {
    BTN_TYPE_NONE = 0,
    BTN_TYPE_SAVE = 1,
    BTN_TYPE_LOAD = 2,
    BTN_TYPE_SAVEDELETE = 3,
    BTN_TYPE_SCREEN = 4,
    BTN_TYPE_TEXT_PROGRESS = 5,
    BTN_TYPE_TEXT_SKIP_MODE = 6,
    BTN_TYPE_BACKLOG_VOICE_REPLAY = 7,
    BTN_TYPE_VOICE_PLAY_TYPE = 8,
    BTN_TYPE_SCRIPT = 9,
};

class sButton : public sSprite {
public:
    enum Image { UNTOUCHED = 0, TOUCHED = 1, CLICKED = 2 };

    sButton();

    std::array<std::shared_ptr<Texture>, 3> images;
    std::array<std::shared_ptr<const std::wstring>, 2> sounds; // touched, clicked
    sf::FloatRect touchArea;
    std::shared_ptr<NTextbox> label;
    std::shared_ptr<const std::wstring> onClick;
    std::shared_ptr<const std::wstring> onTouch;
    std::shared_ptr<const std::wstring> onNotTouch;
};

} // namespace kst
