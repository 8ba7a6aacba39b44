#include "Interface/EngineExports.h"

#include <SFML/Graphics/RenderWindow.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"

using namespace kst;

KST_EXPORT void UpdateRenderWindow() {
    Core::UpdateEngine(true, true);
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
    const auto& version = getEngineVersionW();
    version.copy(buffer, version.size());
    buffer[version.size()] = L'\0';
    return static_cast<int>(version.size());
}

KST_EXPORT bool isEngineFunctional() {
    return Core::SysVars() != nullptr;
}

KST_EXPORT void OutputDebugStringN(const wchar_t* text) {
    // "% " would start a conversion; the text itself is never a format.
    LogMgr::GetInstance()->Print(NHelper::replaceAllCopy(text ? text : L"", L"% ", L"%% "));
}
