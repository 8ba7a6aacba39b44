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
// mode "application" makes the player's own window; anything else (the editor) a child window of parent.
KST_EXPORT KstWindowHandle CreateRenderWindow(KstInstanceHandle instance, KstWindowHandle parent, int width,
                                              int height, const wchar_t* title, const wchar_t* initialScript,
                                              const wchar_t* scriptText, const wchar_t* mode,
                                              std::uint8_t windowMode);
KST_EXPORT void InitNovelSettings(KstInstanceHandle instance, KstWindowHandle parent, const wchar_t* title,
                                  const wchar_t* scriptName, const wchar_t* scriptText, const wchar_t* mode,
                                  std::uint8_t windowMode);
KST_EXPORT void UpdateRenderWindow();
KST_EXPORT bool getGameOver();
KST_EXPORT void setGameOver();
KST_EXPORT void CloseCore();
KST_EXPORT void DestroyRenderWindow();

KST_EXPORT const wchar_t* getDLLVersion();
KST_EXPORT int fillDLLVersion(wchar_t* buffer);
KST_EXPORT bool isEngineFunctional();
KST_EXPORT void OutputDebugStringN(const wchar_t* text);

// The archive password for the packing tool (25 letters and digits), and the in-place scramble of a file.
KST_EXPORT const wchar_t* getKey();
// Writes the password and two zero characters; the buffer must hold 27 characters. Returns 26.
KST_EXPORT int fillKey(wchar_t* buffer);
KST_EXPORT bool compressQVDAT(const wchar_t* path);

// ---- the editor's particle preview ----
// A child window of parent showing one particle emitter; 0 when it cannot be made or while a render
// window or game state exists. The host maps the window.
KST_EXPORT KstWindowHandle CreateRenderWindow_ParticleSys(KstInstanceHandle instance, KstWindowHandle parent,
                                                          int width, int height);
// One preview frame, drawn at every call.
KST_EXPORT void UpdateRenderWindow_ParticleSys();
// Ends the preview's engine; DestroyRenderWindow then releases the window.
KST_EXPORT void DestroyRenderWindow_ParticleSys();
// A new emitter: its texture (a name under "Particles/" or an absolute path), the particle count
// (0-10,000), a reserved value, the lifetime range in ms, the centre and the half-size of the spawn area,
// and a reserved pair.
KST_EXPORT void SetParticleInfo(const wchar_t* texture, int maxCount, int reserved, int lifeMinMs,
                                int lifeMaxMs, int centreX, int centreY, int spreadX, int spreadY, int thirdX,
                                int thirdY);
