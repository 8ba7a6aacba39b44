// The player's window and its five modes: made here at start, changed later by the `screen` command.
// Every change is written back into the settings file, so that the next start opens the same window.
#include <algorithm>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/OpenGL.hpp>

#include <kestrin/platform/Platform.h>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "WindowLayout.h"

namespace kst {

namespace {

using WindowLayout::Size;

enum WindowMode : int {
    MODE_FULLSCREEN = 0,
    MODE_WINDOW = 1,
    MODE_FULLWINDOW = 2,
    MODE_FULLSCREEN_CHANGE_RES = 3,
    MODE_FULLWINDOW_CHANGE_RES = 4,
};

bool isWindowMode(int mode) {
    return mode >= MODE_FULLSCREEN && mode <= MODE_FULLWINDOW_CHANGE_RES;
}

// The mode token as an int; false (logged by areNumbers) when it is not a number.
bool readModeToken(const TokenList& tokens, int& mode) {
    std::wstring token = tokens.size() > 1 ? tokens[1] : std::wstring();
    return NHelper::areNumbers(TokenList{token}) && NHelper::parseInt(token, mode);
}

// The game's resolution: the given size, or where that is 0 the size of the window's current view.
Size viewSizeFor(int width, int height) {
    if (Core::pRenderWindow) {
        auto current = Core::pRenderWindow->getView().getSize();
        if (width == 0) {
            width = static_cast<int>(current.x);
        }
        if (height == 0) {
            height = static_cast<int>(current.y);
        }
    }
    return {width, height};
}

// A window size given with the command: "screen 1 <width> <height>".
bool commandWindowSize(int mode, const TokenList& tokens, Size& size) {
    if (mode != MODE_WINDOW || tokens.size() != 4 || !NHelper::areNumbers(TokenList{tokens[2], tokens[3]})) {
        return false;
    }
    return NHelper::parseInt(tokens[2], size.width) && NHelper::parseInt(tokens[3], size.height);
}

bool fitsOnScreen(Size size) {
    int largest = Core::LargestWindowSide();
    return size.width <= largest && size.height <= largest;
}

// A size past what X or a texture allows would stall or hang the window's creation, and once stored it
// would do so at every later start: it is passed over for the view size.
Size refusingOversize(Size requested) {
    if (fitsOnScreen(requested)) {
        return requested;
    }
    LogMgr::GetInstance()->Print(
        L"WARNING. (Core::SetWindowMode) window size width:%i height:%i is larger than %i; the game's size "
        L"is used \n",
        requested.width, requested.height, Core::LargestWindowSide());
    return {0, 0};
}

// Stores the mode, decides the window size (the command's, else the stored one, else the view size) and
// stores that too. False when the settings file cannot be loaded: then nothing changes.
bool storeWindowSettings(int mode, const TokenList& tokens, Size view, Size& window) {
    pugi::xml_document document;
    if (!NHelper::loadSettingsXml(document)) {
        return false;
    }
    auto gameSettings = NHelper::childOrNew(document.child("Marrowind"), "GameSettings");
    NHelper::attributeOrNew(gameSettings, "qv_sysWindowMode").set_value(mode);
    auto storedWidth = NHelper::attributeOrNew(gameSettings, "qv_win_width");
    auto storedHeight = NHelper::attributeOrNew(gameSettings, "qv_win_height");

    Size requested{storedWidth.as_int(0), storedHeight.as_int(0)};
    commandWindowSize(mode, tokens, requested);
    requested = refusingOversize(requested);
    window = requested.width > 0 && requested.height > 0 ? requested : view;

    storedWidth.set_value(window.width);
    storedHeight.set_value(window.height);
    NHelper::saveSettingsXml(document);
    return true;
}

void createWindow(sf::VideoMode mode, sf::Uint32 style) {
    Core::pRenderWindow = std::make_unique<sf::RenderWindow>(mode, sf::String(Core::CoreVars()->windowTitle),
                                                             style, Core::GameContextSettings());
}

sf::VideoMode enlargedByOnePixel(const sf::VideoMode& mode) {
    return sf::VideoMode(mode.width + 1, mode.height + 1, mode.bitsPerPixel);
}

sf::VideoMode closestFullscreenMode(Size view) {
    return WindowLayout::closestVideoMode(sf::VideoMode::getFullscreenModes(),
                                          static_cast<unsigned>(view.width),
                                          static_cast<unsigned>(view.height));
}

Size sizeOf(const sf::VideoMode& mode) {
    return {static_cast<int>(mode.width), static_cast<int>(mode.height)};
}

// Resizes the live window through the window library, so that its own idea of the size (and with it the
// OpenGL viewport) follows at once, then places it; the decoration is set first so that the window
// manager frames it as wanted.
void restyleAndPlace(platform::WindowStyle style, Size client, int outerLeft, int outerTop, Size outer) {
    auto handle = static_cast<platform::WindowHandle>(Core::pRenderWindow->getSystemHandle());
    platform::setWindowStyle(handle, style, client.width, client.height);
    Core::pRenderWindow->setSize(
        sf::Vector2u(static_cast<unsigned>(client.width), static_cast<unsigned>(client.height)));
    platform::placeWindow(handle, {outerLeft, outerTop, outer.width, outer.height});
}

// A new window goes where the window library puts it, centred on the screen; a borderless one belongs at
// the monitor's origin.
void moveToMonitorOrigin() {
    auto handle = static_cast<platform::WindowHandle>(Core::pRenderWindow->getSystemHandle());
    platform::Rect monitor = platform::monitorRect(handle);
    auto size = Core::pRenderWindow->getSize();
    platform::placeWindow(handle,
                          {monitor.left, monitor.top, static_cast<int>(size.x), static_cast<int>(size.y)});
}

// A borderless window at the monitor's origin with the monitor's size plus `extra` pixels each way.
void coverMonitor(int extra) {
    auto handle = static_cast<platform::WindowHandle>(Core::pRenderWindow->getSystemHandle());
    platform::Rect monitor = platform::monitorRect(handle);
    Size size{monitor.width + extra, monitor.height + extra};
    restyleAndPlace(platform::WindowStyle::None, size, monitor.left, monitor.top, size);
}

void configureFullscreen(Size view) {
    LogMgr::GetInstance()->Print(L"[Core::SetWindowMode] configuring window as: Fullscreen mode \n");
    if (!Core::pRenderWindow) {
        createWindow(enlargedByOnePixel(sf::VideoMode::getDesktopMode()), sf::Style::None);
        moveToMonitorOrigin();
    } else {
        coverMonitor(1);
    }
    Core::pRenderWindow->setView(WindowLayout::stretchedView(view));
}

void configureFullscreenChangeRes(Size view) {
    LogMgr::GetInstance()->Print(
        L"[Core::SetWindowMode] configuring window as: Fullscreen mode (CHANGE RES) \n");
    if (!Core::pRenderWindow) {
        createWindow(closestFullscreenMode(view), sf::Style::Fullscreen);
    } else {
        coverMonitor(0);
    }
    Core::pRenderWindow->setView(WindowLayout::stretchedView(view));
}

void configureWindow(Size view, Size window) {
    LogMgr::GetInstance()->Print(L"[Core::SetWindowMode] configuring window as: Window mode \n");
    if (!Core::pRenderWindow) {
        createWindow(
            sf::VideoMode(static_cast<unsigned>(window.width), static_cast<unsigned>(window.height), 32),
            sf::Style::Titlebar | sf::Style::Close);
    }
    auto handle = static_cast<platform::WindowHandle>(Core::pRenderWindow->getSystemHandle());
    platform::FrameExtents frame = platform::decorationExtents(handle);
    Size outer{window.width + frame.left + frame.right, window.height + frame.top + frame.bottom};
    platform::Rect monitor = platform::monitorRect(handle);
    auto corner = WindowLayout::centredOn(monitor.left, monitor.top, {monitor.width, monitor.height}, outer);
    restyleAndPlace(platform::WindowStyle::Caption, window, corner.left, corner.top, outer);
    Core::pRenderWindow->setView(WindowLayout::letterboxedView(view, window));
}

void configureFullWindow(Size view) {
    LogMgr::GetInstance()->Print(L"[Core::SetWindowMode] configuring window as: FullWindow mode \n");
    Size screen = sizeOf(sf::VideoMode::getDesktopMode());
    if (!Core::pRenderWindow) {
        auto enlarged = enlargedByOnePixel(sf::VideoMode::getDesktopMode());
        createWindow(enlarged, sf::Style::None);
        moveToMonitorOrigin();
        screen = sizeOf(enlarged);
    } else {
        coverMonitor(1);
    }
    Core::pRenderWindow->setView(WindowLayout::letterboxedView(view, screen));
}

void configureFullWindowChangeRes(Size view) {
    LogMgr::GetInstance()->Print(
        L"[Core::SetWindowMode] configuring window as: FullWindow mode (CHANGE RES) \n");
    auto mode = closestFullscreenMode(view);
    if (!Core::pRenderWindow) {
        createWindow(mode, sf::Style::Fullscreen);
    } else {
        coverMonitor(1);
    }
    Core::pRenderWindow->setView(WindowLayout::letterboxedView(view, sizeOf(mode)));
}

void configureMode(int mode, Size view, Size window) {
    switch (mode) {
    case MODE_FULLSCREEN:
        configureFullscreen(view);
        break;
    case MODE_FULLSCREEN_CHANGE_RES:
        configureFullscreenChangeRes(view);
        break;
    case MODE_WINDOW:
        configureWindow(view, window);
        break;
    case MODE_FULLWINDOW:
        configureFullWindow(view);
        break;
    case MODE_FULLWINDOW_CHANGE_RES:
        configureFullWindowChangeRes(view);
        break;
    default:
        break;
    }
}

} // namespace

sf::ContextSettings Core::GameContextSettings() {
    sf::ContextSettings settings;
    settings.depthBits = 32;
    settings.stencilBits = 8;
    settings.antialiasingLevel = 16;
    settings.majorVersion = 2;
    settings.minorVersion = 1;
    return settings;
}

int Core::LargestWindowSide() {
    // X sizes windows in 16 bits, and a frame must fit one texture to be captured (saves, screenshots).
    constexpr int kLargestXWindowSide = 32767;
    return std::min(kLargestXWindowSide, static_cast<int>(sf::Texture::getMaximumSize()));
}

void Core::CreateApplicationWindow(std::uint8_t windowMode, int width, int height) {
    SetWindowMode(TokenList{L"screen", std::to_wstring(windowMode)}, width, height);
}

void Core::SetWindowMode(const TokenList& tokens, int width, int height) {
    auto* vars = CoreVars();
    if (!vars->isApplication) {
        return;
    }
    int mode = 0;
    if (!readModeToken(tokens, mode)) {
        return;
    }
    auto& log = *LogMgr::GetInstance();
    // Checked before anything is stored: a bad mode in the settings file would stop every later start.
    if (!isWindowMode(mode)) {
        log.Print(L"ERROR. (Core::SetWindowMode) INVALID WINDOW MODE:%i \n", mode);
        return;
    }
    Size view = viewSizeFor(width, height);
    if (view.width <= 0 || view.height <= 0) {
        log.Print(L"ERROR. (Core::SetWindowMode) INVALID VIEW SIZE width:%i height:%i \n", view.width,
                  view.height);
        return;
    }
    Size window;
    if (!storeWindowSettings(mode, tokens, view, window)) {
        return;
    }
    if (pRenderWindow) {
        pRenderWindow->setActive(false);
    }
    configureMode(mode, view, window);

    glFlush();
    ActivateRenderWindow();
    if (SysVars() && pRenderWindow) {
        vars->windowMode = static_cast<std::uint8_t>(mode);
        pRenderWindow->setTitle(sf::String(vars->windowTitle));
    }
}

} // namespace kst
