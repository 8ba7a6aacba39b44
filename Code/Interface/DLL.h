#pragma once
// The interface object behind the exported C functions: start-up and the editor's controls.
#include <cstdint>
#include <string>

#include "CoreVars.h"

namespace kst {

template <class T> class Singleton;

class DLL {
public:
    static DLL* GetInstance();

    // ---- start-up ----
    // The render window: a top-level window of its own in "application" mode, otherwise (editor) a child
    // window of `parent`. 0 when no window could be made.
    WindowHandle CreateRenderWindow(InstanceHandle instance, WindowHandle parent, int width, int height,
                                    const std::wstring& title, const std::wstring& initialScript,
                                    const std::wstring& scriptText, const std::wstring& mode,
                                    std::uint8_t windowMode);
    // The game state, the resource pools and the main parser; in application mode reading starts.
    void InitNovelSettings(InstanceHandle instance, WindowHandle parent, const std::wstring& title,
                           const std::wstring& scriptName, const std::wstring& scriptText,
                           const std::wstring& mode, std::uint8_t windowMode);
    bool CreateChildWindow(InstanceHandle instance, WindowHandle parent, int width, int height);
    // A new unmapped child window of `parent` at (0, 0), as every embedded render window has it; 0 (after
    // the error box) when it cannot be made.
    WindowHandle MakeChildWindow(InstanceHandle instance, WindowHandle parent, int width, int height);
    // Logs the context's figures; false below OpenGL 2.1.
    bool CheckOpenGL();

    // Test play on or off (editor); in the player only the game-mode flag changes.
    void setGameMode(bool on);

private:
    friend class Singleton<DLL>;
    DLL() = default;

    void startTestPlay();
    void endTestPlay();
};

} // namespace kst
