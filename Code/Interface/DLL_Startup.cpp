// Bringing the engine up: the render window in application or editor mode, the OpenGL check, and the
// first game state with its pools and its main parser.
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>

#include <kestrin/platform/Platform.h>

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "Interface/DLL.h"
#include "Interface/EngineExports.h"
#include "Interface/ParticlePreview.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "WindowLayout.h"

namespace kst {

namespace {

constexpr const wchar_t kApplicationMode[] = L"application";

// What the start-up keeps for InitNovelSettings, which a host may call separately.
struct StartupRecord {
    platform::FolderLock gameFolderLock; // the player's, held for the life of the process
    bool isApplication = false;
    WindowHandle renderWindow = 0;
    WindowHandle childWindow = 0; // the editor's child window
    std::wstring windowTitle;     // the novel title followed by " -Kestrin "
};

StartupRecord& startup() {
    static StartupRecord record;
    return record;
}

LogMgr& log() {
    return *LogMgr::GetInstance();
}

void openLogUnlessDisabled(const pugi::xml_document& settingsFile) {
    bool disabled =
        settingsFile.child("Marrowind").child("Settings").attribute("disableDebugLog").as_bool(false);
    if (!disabled) {
        log().Open(NHelper::baseDirectory() + L"debug.txt");
    }
}

void logVersionAndUsage(bool application) {
    log().Print(L"\nDLL VERSION: " + getEngineVersionW() + L"\n");
    log().Print(L"\nDirectory: " + NHelper::modulePath() + L"\n");
    log().Print(L"Engine Usage: %s \n", std::wstring(application ? L"application" : L"editor"));
}

std::wstring initialScriptText(const std::wstring& scriptText, const std::wstring& initialScript) {
    if (!scriptText.empty()) {
        return scriptText;
    }
    std::wstring text;
    if (!NStream::ReadTxtFile(NHelper::baseDirectory() + RES_SCRIPTS.first + initialScript, text)) {
        text.clear();
    }
    return text;
}

// The player's window mode is the one the settings file kept; a missing one means full screen.
bool storedWindowMode(std::uint8_t& windowMode) {
    pugi::xml_document settingsFile;
    if (!NHelper::loadSettingsXml(settingsFile)) {
        return false;
    }
    int stored =
        settingsFile.child("Marrowind").child("GameSettings").attribute("qv_sysWindowMode").as_int(0);
    // Out of range stays out of range, so that the window mode refuses it instead of wrapping to a mode.
    windowMode = stored >= 0 && stored <= 255 ? static_cast<std::uint8_t>(stored) : 255;
    return true;
}

// Without a display the window library ends the process, so the start stops here with the reason logged.
bool displayReachable() {
    platform::DisplayProbe display = platform::probeDisplay();
    if (display.name.empty()) {
        log().Print(
            L"[DLL::CreateRenderWindow] ERROR: no X display to open a window on: DISPLAY is not set \n");
        return false;
    }
    if (!display.reachable) {
        log().Print(L"[DLL::CreateRenderWindow] ERROR: the X display %s cannot be opened \n",
                    NHelper::s2ws(display.name));
        return false;
    }
    return true;
}

bool validRenderSize(int width, int height) {
    int largest = Core::LargestWindowSide();
    if (width > 0 && height > 0 && width <= largest && height <= largest) {
        return true;
    }
    log().Print(
        L"[DLL::CreateRenderWindow] ERROR: invalid render size width:%i height:%i (each from 1 to %i) \n",
        width, height, largest);
    return false;
}

// A second player in the same game folder would truncate the first one's log and share its settings
// file's temporary copy; it stops before it touches either. The lock is kept until the process ends.
bool lockGameFolder() {
    std::string folder = NHelper::ws2s(NHelper::baseDirectory());
    platform::FolderLock lock(folder);
    if (lock.state() == platform::FolderLockState::HeldByAnother) {
        std::string shown =
            folder.empty() || folder.front() != '/' ? platform::currentDirectory() + "/" + folder : folder;
        NHelper::SystemMessage("Kestrin is already running the game in " + shown +
                               "\nClose it before starting the game again.");
        return false;
    }
    startup().gameFolderLock = std::move(lock);
    return true;
}

bool createEditorWindow(InstanceHandle instance, WindowHandle parent, int width, int height) {
    WindowHandle previousChild = startup().childWindow;
    if (!DLL::GetInstance()->CreateChildWindow(instance, parent, width, height)) {
        return false;
    }
    Core::pRenderWindow = std::make_unique<sf::RenderWindow>(
        static_cast<sf::WindowHandle>(startup().childWindow), Core::GameContextSettings());
    Core::pRenderWindow->setView(WindowLayout::stretchedView({width, height}));
    startup().renderWindow = startup().childWindow;
    // A host that makes the render window again gets a new child; the old one would stay behind in its
    // window, unused, for the life of the process.
    if (previousChild != 0) {
        platform::destroyWindow(previousChild);
    }
    return true;
}

bool createPlayerWindow(int width, int height, std::uint8_t& windowMode) {
    if (!storedWindowMode(windowMode)) {
        return false;
    }
    Core::CoreVars()->isApplication = true;
    // The player's own window: a kill, Ctrl-C or a closed terminal end the game like closing it.
    platform::catchTerminationRequests();
    Core::CreateApplicationWindow(windowMode, width, height);
    if (Core::pRenderWindow) {
        startup().renderWindow = static_cast<WindowHandle>(Core::pRenderWindow->getSystemHandle());
    }
    return true;
}

std::wstring glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    std::wstring wide = text ? NHelper::s2ws(text) : std::wstring();
    return wide.empty() ? std::wstring(L"undefined") : wide;
}

} // namespace

WindowHandle DLL::CreateRenderWindow(InstanceHandle instance, WindowHandle parent, int width, int height,
                                     const std::wstring& title, const std::wstring& initialScript,
                                     const std::wstring& scriptText, const std::wstring& mode,
                                     std::uint8_t windowMode) {
    SetupBugTrapExceptionHandler();
    // The preview's engine state would be taken for the game's; the host destroys the preview first.
    if (ParticlePreview::GetInstance()->isOpen()) {
        log().Print(L"[DLL::CreateRenderWindow] WARNING. the particle preview is open: no render window \n");
        return 0;
    }
    bool application = mode == kApplicationMode;
    Core::CoreVars()->isApplication = application;

    pugi::xml_document settingsFile;
    if (!NHelper::loadSettingsXml(settingsFile)) {
        return 0;
    }
    if (application && !lockGameFolder()) {
        return 0;
    }
    openLogUnlessDisabled(settingsFile);
    logVersionAndUsage(application);
    if (!displayReachable()) {
        return 0;
    }
    // A window of no size is refused by the X server, and one past the largest stalls its creation; say
    // so here rather than in an X error or a hang.
    if (!validRenderSize(width, height)) {
        return 0;
    }

    std::wstring text = initialScriptText(scriptText, initialScript);
    startup().isApplication = application;
    bool created = application ? createPlayerWindow(width, height, windowMode)
                               : createEditorWindow(instance, parent, width, height);
    if (!created) {
        return 0;
    }
    if (!Core::pRenderWindow) {
        ReportFailedCheck("kst::Core::pRenderWindow != nullptr", __FILE__, __LINE__, "CreateRenderWindow");
        return 0;
    }
    if (!CheckOpenGL()) {
        return 0;
    }

    startup().windowTitle = title + L" -Kestrin ";
    Core::pRenderWindow->setTitle(sf::String(startup().windowTitle));
    Core::pRenderWindow->clear(sf::Color::Black);
    if (application) {
        InitNovelSettings(instance, parent, title, initialScript, text, mode, windowMode);
        Core::pRenderWindow->requestFocus();
    } else {
        Core::pRenderWindow->setActive(false);
    }
    Core::pRenderWindow->setKeyRepeatEnabled(false);
    log().Print(L"[DLL::CreateRenderWindow] COMPLETE\n\n");
    return startup().renderWindow;
}

bool DLL::CreateChildWindow(InstanceHandle instance, WindowHandle parent, int width, int height) {
    WindowHandle child = MakeChildWindow(instance, parent, width, height);
    if (child == 0) {
        return false;
    }
    startup().childWindow = child;
    return true;
}

WindowHandle DLL::MakeChildWindow(InstanceHandle /*instance*/, WindowHandle parent, int width, int height) {
    auto child = platform::createChildWindow(parent, width, height);
    if (child == 0) {
        log().Print(L"[DLL::CreateChildWindow] ERROR creating render window! parent:%lu \n", parent);
        platform::messageBox(
            {"\nERROR", "\nERROR creating render window!", platform::MessageBoxButtons::Ok, 0});
    }
    return child;
}

bool DLL::CheckOpenGL() {
    Core::ActivateRenderWindow();
    sf::ContextSettings settings = Core::pRenderWindow->getSettings();
    int major = static_cast<int>(settings.majorVersion);
    int minor = static_cast<int>(settings.minorVersion);
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);

    log().Print(L"\nOpenGL VERSION: %i.%i\n", major, minor);
    log().Print(L"Renderer: %s \n", glText(GL_RENDERER));
    log().Print(L"GLSL version: %s \n", glText(GL_SHADING_LANGUAGE_VERSION));
    log().Print(L"OpenGL depth_bits:%u, stencil_bits:%u, antialiasing_level:%u \n", settings.depthBits,
                settings.stencilBits, settings.antialiasingLevel);
    log().Print(L"Max Texture size:%i \n\n", static_cast<int>(maxTextureSize));

    if (major < 2 || (major == 2 && minor == 0)) {
        log().Print(
            L"\n(InitNovelSettings) ERROR: Kestrin requires OpenGL Version 2.1 and up. Current version: "
            L"%i.%i. \n",
            major, minor);
        return false;
    }
    return true;
}

void DLL::InitNovelSettings(InstanceHandle instance, WindowHandle parent, const std::wstring& /*title*/,
                            const std::wstring& scriptName, const std::wstring& scriptText,
                            const std::wstring& /*mode*/, std::uint8_t windowMode) {
    // A host that goes on after a failed CreateRenderWindow gets no game state rather than one without
    // a window to draw into.
    if (!Core::pRenderWindow) {
        log().Print(L"[DLL::InitNovelSettings] no render window: nothing initialised \n");
        return;
    }
    Core::ActivateRenderWindow();
    Core::texturePool = std::make_unique<ResourcePool<Texture>>();
    Core::fontPool = std::make_unique<ResourcePool<Font>>();
    ParserMgr::CloseInstance();
    ParserMgr::GetInstance()->CreateMainParser(scriptName, scriptText);

    bool application = startup().isApplication;
    Core::InitNovelState(application);
    if (!Core::Entities()) {
        ReportFailedCheck("kst::Core::Entities() != nullptr", __FILE__, __LINE__, "InitNovelSettings");
    }
    if (!Core::SysVars()) {
        ReportFailedCheck("kst::Core::SysVars() != nullptr", __FILE__, __LINE__, "InitNovelSettings");
    }

    auto* vars = Core::CoreVars();
    vars->parentWindow = parent;
    vars->moduleInstance = instance;
    vars->renderWindowHandle = startup().renderWindow;
    vars->windowMode = windowMode;
    vars->windowTitle = startup().windowTitle;
    vars->gameOver = false;
    vars->isApplication = application;
    vars->gameMode = application;
    log().Print(L"[DLL::InitNovelSettings] COMPLETE\n");

    if (application) {
        if (auto parser = ParserMgr::GetInstance()->CurParser()) {
            parser->ReadScript(-1);
        }
    }
}

} // namespace kst
