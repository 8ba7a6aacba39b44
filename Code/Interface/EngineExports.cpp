#include "Interface/EngineExports.h"

#include <SFML/Graphics/RenderWindow.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Interface/DLL.h"

using namespace kst;

KST_EXPORT void UpdateRenderWindow() {
    Core::UpdateEngine(true, true);
    // The player calls this in a loop with a 1 ms sleep between calls; an editor host runs its own loop.
    if (Core::CoreVars()->isApplication) {
        Core::SleepUntilFrameDue(std::chrono::milliseconds(1));
    }
}

KST_EXPORT bool getGameOver() {
    return Core::CoreVars()->gameOver;
}

KST_EXPORT void setGameOver() {}

KST_EXPORT void CloseCore() {
    Core::CloseEngine();
}

KST_EXPORT void DestroyRenderWindow() {
    Core::pRenderWindow.reset();
}

KST_EXPORT const wchar_t* getDLLVersion() {
    return getEngineVersionW().c_str();
}

KST_EXPORT int fillDLLVersion(wchar_t* buffer) {
    if (!buffer) {
        return 0;
    }
    const auto& version = getEngineVersionW();
    version.copy(buffer, version.size());
    buffer[version.size()] = L'\0';
    return static_cast<int>(version.size());
}

KST_EXPORT bool isEngineFunctional() {
    return Core::SysVars() != nullptr;
}

KST_EXPORT KstInformation getDLLInformation(int* parserState, wchar_t* imageName, KstSelection* selection,
                                            bool wantSelection) {
    return DLL::GetInstance()->getDLLInformation(parserState, imageName, selection, wantSelection);
}

KST_EXPORT void OutputDebugStringN(const wchar_t* text) {
    // Without arguments the log writes the text as it is: it is never read as a format.
    LogMgr::GetInstance()->Print(text);
}
