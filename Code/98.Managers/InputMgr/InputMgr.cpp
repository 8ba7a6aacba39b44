#include "98.Managers/InputMgr/InputMgr.h"

#include "Utility/Singleton.h"

namespace kst {

InputMgr* InputMgr::GetInstance() {
    return Singleton<InputMgr>::get();
}

void InputMgr::initKeyNames(std::unordered_map<std::wstring, int>& /*keyNames*/) {}
void InputMgr::initMouseNames(std::unordered_map<std::wstring, int>& /*mouseNames*/) {}

void InputMgr::UpdateKeyboard(const sf::Event& /*event*/) {}
void InputMgr::UpdateMouse(const sf::Event& /*event*/) {}

} // namespace kst
