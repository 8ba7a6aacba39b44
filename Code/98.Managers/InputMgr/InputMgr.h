#pragma once
// Keyboard and mouse: key names, triggers and the pointer.
#include <string>
#include <unordered_map>

namespace sf {
class Event;
}

namespace kst {

template <class T> class Singleton;

class InputMgr {
public:
    static InputMgr* GetInstance();

    static void initKeyNames(std::unordered_map<std::wstring, int>& keyNames);
    static void initMouseNames(std::unordered_map<std::wstring, int>& mouseNames);

    void UpdateKeyboard(const sf::Event& event);
    void UpdateMouse(const sf::Event& event);

private:
    friend class Singleton<InputMgr>;
    InputMgr() = default;
};

} // namespace kst
