#pragma once
// The engine library's C interface. Texts are wide C strings; window handles are X11 window ids.
#include <cstdint>

#if defined(KESTRIN_BUILDING_ENGINE)
#define KST_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define KST_EXPORT extern "C"
#endif

using KstWindowHandle = unsigned long;
using KstInstanceHandle = void*;

KST_EXPORT void SetupBugTrapExceptionHandler();
KST_EXPORT KstWindowHandle CreateRenderWindow_Simple(KstInstanceHandle instance, void* ignored);
KST_EXPORT void UpdateRenderWindow();
KST_EXPORT bool getGameOver();
KST_EXPORT void setGameOver();
KST_EXPORT void CloseCore();
KST_EXPORT void DestroyRenderWindow();

KST_EXPORT const wchar_t* getDLLVersion();
KST_EXPORT int fillDLLVersion(wchar_t* buffer);
KST_EXPORT bool isEngineFunctional();
KST_EXPORT void OutputDebugStringN(const wchar_t* text);
