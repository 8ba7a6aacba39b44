#pragma once
// The engine's state that no manager or entity owns: the render window, the stack of game states, the
// resource pools and the queue of line functions. Every other part reaches it through these accessors.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "CoreVars.h"
#include "Utility/NHelper.h"

namespace sf {
class RenderWindow;
class RenderTarget;
struct ContextSettings;
} // namespace sf

namespace kst {

class SysVars;
struct Entities;
struct NovelState;
class Texture;
class Font;
template <class T> class ResourcePool;

struct LineFunction {
    int line = 0; // the main parser's read line when it was queued
    std::function<void()> function;
};

class Core {
public:
    Core() = delete;

    static CoreVarsRecord* CoreVars();
    static kst::SysVars* SysVars();
    static kst::SysVars* FirstSysVars();
    static kst::Entities* Entities();
    static int NovelStateCount();
    static bool isGameMode();
    static int getMainParserLine();
    static int getTestPlayStartLine();

    static void InitNovelState(bool isApplication);
    static void InitPreviewNovelState();
    static void pushNovelStateCopy();
    static void revertNovelState();
    static bool MsgboxScriptExists();

    // ---- frame loop ----
    static void UpdateEngine(bool render, bool handleEvents);
    // The player's wait between two frames: until the next paced frame, unless the next update has work
    // that must not wait (see Core_Loop.cpp). The host's own sleep after the call is part of the wait.
    static void SleepUntilFrameDue(std::chrono::milliseconds hostSleep);
    static void AddLineFunction(std::function<void()> function);
    static bool RunLineFunctions();
    static void ClearLineFunctions();
    static void HandleEvents();
    // Anything that changes what the next frame would show calls this; an unchanged frame need not be
    // drawn again.
    static void markFrameChanged();
    static void ActivateRenderWindow();
    static sf::RenderTarget* NRenderTarget();
    static bool WindowHasFocus();
    static void CloseEngine();
    // The editor going back: removes the entities created at or after a line.
    static void RemoveEntitiesFromLine(int line);

    // ---- the player's window and its modes ----
    // The `screen` command and the creator of the player's window. Tokens: "screen", the mode, and for
    // mode 1 optionally the window's width and height.
    static void SetWindowMode(const TokenList& tokens, int width, int height);
    static void CreateApplicationWindow(std::uint8_t windowMode, int width, int height);
    // The editor's render window shows the world's rectangle (0, 0, width, height).
    static void SetEngineResolution(int width, int height);
    // What every game window asks of its OpenGL context.
    static sf::ContextSettings GameContextSettings();
    // The largest width or height a game window may have: what X can size and what fits one texture.
    static int LargestWindowSide();

    // The thread that calls the exports; the log shows error boxes only for lines written on it.
    static void setEngineThread();
    static bool onEngineThread();

    static std::unique_ptr<sf::RenderWindow> pRenderWindow;
    static std::unique_ptr<ResourcePool<Texture>> texturePool;
    static std::unique_ptr<ResourcePool<Font>> fontPool;

private:
    static bool nextUpdateIsUrgent();

    static std::deque<std::shared_ptr<NovelState>> m_NovelStates;
    static std::deque<LineFunction> m_lineFunctions;
    static std::thread::id m_engineThread;
};

} // namespace kst
