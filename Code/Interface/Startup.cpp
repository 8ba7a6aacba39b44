// Bringing the engine up: the once-per-process preparation and the exports that make the render window.
#include "Interface/EngineExports.h"

#include <kestrin/platform/Platform.h>

#include <string_view>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Interface/DLL.h"

using namespace kst;

namespace {

// Started from the game's "Dlls" folder the game's files lie one folder up. Only the last folder counts:
// a game kept under ".../MyDlls/game" or "/srv/Dlls/game" is still started from its own folder.
bool startedInDlls(const std::string& directory) {
    // The view only narrows, so nothing is copied. "/srv/game/Dlls/" loses its trailing slash, the
    // last slash is then at index 9, and "Dlls" remains: true.
    std::string_view path = directory;
    // A lone "/" is kept; its last part is empty, which gives false.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last == "Dlls";
}

// X errors and other platform reports end up in the engine's log.
void logPlatformLine(const std::string& line) {
    LogMgr::GetInstance()->Print(NHelper::s2ws(line));
}

// Log and reports go to the game's folder in both cases: started in "/srv/game/Dlls" the folder
// becomes "/srv/game/Dlls/..", which is /srv/game.
void installCrashReporter() {
    std::string directory = platform::currentDirectory();
    std::string logFolder = startedInDlls(directory) ? directory + "/.." : directory;
    platform::CrashReporterSettings settings;
    settings.applicationName = "Kestrin has encountered an error";
    settings.supportEmail = KESTRIN_SUPPORT_EMAIL;
    settings.supportUrl = KESTRIN_SUPPORT_URL;
    settings.logFilePath = logFolder + "/debug.txt";
    settings.reportFolder = logFolder;
    platform::installCrashReporter(settings);
}

std::wstring wideOrEmpty(const wchar_t* text) {
    // Constructing a std::wstring from a null pointer is undefined, so C callers' nulls are turned
    // into empty texts here.
    return text ? std::wstring(text) : std::wstring();
}

// "Window", "FullScreen" or "FullWindow"; false for anything else.
bool applicationSizeMode(const std::string& text, std::uint8_t& mode) {
    // The comparison is exact, including case: "fullscreen" is refused, and mode then keeps the
    // caller's value.
    if (text == "Window") {
        mode = 1;
    } else if (text == "FullScreen") {
        mode = 0;
    } else if (text == "FullWindow") {
        mode = 2;
    } else {
        return false;
    }
    return true;
}

} // namespace

// Repeated calls return at once, so a host may call this itself and still use
// CreateRenderWindow_Simple, which calls it first. The first caller's thread becomes the engine
// thread.
KST_EXPORT void SetupBugTrapExceptionHandler() {
    static bool done = false;
    if (done) {
        return;
    }
    Core::setEngineThread();
    // Set before the crash reporter is installed, so that platform reports during the installation
    // reach the log too.
    platform::setLogCallback(&logPlatformLine);
    NHelper::setBaseDirectory(startedInDlls(platform::currentDirectory()) ? L"../" : L"");
    installCrashReporter();
    LogMgr::GetInstance()->Print(L"SetupBugTrapExceptionHandler COMPLETE. \n\n");
    done = true;
}

KST_EXPORT KstWindowHandle CreateRenderWindow_Simple(KstInstanceHandle instance, void* /*ignored*/) {
    SetupBugTrapExceptionHandler();
    pugi::xml_document settingsFile;
    if (!NHelper::loadSettingsXml(settingsFile)) {
        return 0;
    }
    // pugixml answers a missing node or attribute with an empty one. A file without these nodes
    // therefore needs no check here: ApplicationSize reads as "" and is refused below.
    auto settings = settingsFile.child("Marrowind").child("Settings");
    std::uint8_t mode = 0;
    if (!applicationSizeMode(settings.attribute("ApplicationSize").as_string(), mode)) {
        NHelper::SystemMessage("NovleConfig.xml ApplicationSize incorrect");
        return 0;
    }
    // Parent 0 and "application" ask for the player's own window. A missing Width or Height is
    // passed on as 0.
    return DLL::GetInstance()->CreateRenderWindow(
        instance, 0, settings.attribute("Width").as_int(0), settings.attribute("Height").as_int(0),
        NHelper::s2ws(settings.attribute("NovelTitle").as_string()),
        NHelper::s2ws(settings.attribute("InitialScript").as_string()), L"", L"application", mode);
}

KST_EXPORT KstWindowHandle CreateRenderWindow(KstInstanceHandle instance, KstWindowHandle parent, int width,
                                              int height, const wchar_t* title, const wchar_t* initialScript,
                                              const wchar_t* scriptText, const wchar_t* mode,
                                              std::uint8_t windowMode) {
    // A null mode becomes empty text and so, like anything but "application", asks for a child
    // window of parent.
    return DLL::GetInstance()->CreateRenderWindow(instance, parent, width, height, wideOrEmpty(title),
                                                  wideOrEmpty(initialScript), wideOrEmpty(scriptText),
                                                  wideOrEmpty(mode), windowMode);
}

KST_EXPORT void InitNovelSettings(KstInstanceHandle instance, KstWindowHandle parent, const wchar_t* title,
                                  const wchar_t* scriptName, const wchar_t* scriptText, const wchar_t* mode,
                                  std::uint8_t windowMode) {
    DLL::GetInstance()->InitNovelSettings(instance, parent, wideOrEmpty(title), wideOrEmpty(scriptName),
                                          wideOrEmpty(scriptText), wideOrEmpty(mode), windowMode);
}
