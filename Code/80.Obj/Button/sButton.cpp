/*
 * Gives each image, sound and script handle an empty object, so they can be dereferenced before
 * anything is set; only the label starts null.
 */
#include "80.Obj/Button/sButton.h"

#include "Resources/Texture.h"

namespace kst {

sButton::sButton()
    : images{std::make_shared<Texture>(), std::make_shared<Texture>(), std::make_shared<Texture>()},
      sounds{std::make_shared<const std::wstring>(), std::make_shared<const std::wstring>()},
      onClick(std::make_shared<const std::wstring>()), onTouch(std::make_shared<const std::wstring>()),
      onNotTouch(std::make_shared<const std::wstring>()) {}

} // namespace kst
