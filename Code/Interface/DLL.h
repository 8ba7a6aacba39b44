#pragma once
// The interface object behind the exported C functions: start-up and the editor's controls.
#include <cstdint>
#include <memory>
#include <string>

#include "CoreVars.h"
#include "Interface/EngineExports.h"

namespace kst {

template <class T> class Singleton;
class Parser;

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

    // ---- editor control ----
    // Test play on or off (editor); in the player only the game-mode flag changes.
    void setGameMode(bool on);
    // The editor shows its script at a line (-1: no particular line). resetScript replaces the text and
    // keeps the scene of the leading lines on which the old and the new text agree.
    void setNovelScriptText(const std::wstring& name, const std::wstring& text, int line, bool resetScript);
    // The mouse, the frame rates and the main parser's state; the preview image's selection on request.
    KstInformation getDLLInformation(int* parserState, wchar_t* nameBuffer, KstSelection* selection,
                                     bool wantSelection);
    // A load during test play replaces the parser stack; the editor's own main parser, with its unsaved
    // text, waits here for the end of test play. The first one kept stays: a second load keeps no test
    // play parser in its place.
    void keepEditorMainParser(std::shared_ptr<Parser> parser);
    // A preview picture of the image that the editor's mouse moves, zooms and chooses.
    void AddCG(const std::wstring& fileName);

    // Lines on which two texts agree from the start, counted no further than one past `limit`; an empty
    // text agrees on none (-1).
    static int agreeingLineCount(const std::wstring& oldText, const std::wstring& newText, int limit);

private:
    friend class Singleton<DLL>;
    DLL() = default;

    void startTestPlay();
    void endTestPlay();
    void reportSelection(wchar_t* nameBuffer, KstSelection& selection);

    std::shared_ptr<Parser> m_editorMainParser;
};

} // namespace kst
