/* The engine library's C interface, for the player and for an editor that embeds the engine in its own
 * window. Compiles as C and as C++. Texts are wide C strings; window handles are X11 window ids (0 for
 * none); booleans are one byte. Every function is to be called on the thread that made the window. */
#ifndef KESTRIN_ENGINE_EXPORTS_H
#define KESTRIN_ENGINE_EXPORTS_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#include <wchar.h>
#endif

#ifdef __cplusplus
#define KST_EXTERN_C extern "C"
#else
#define KST_EXTERN_C
#endif

#if defined(KESTRIN_BUILDING_ENGINE)
#define KST_EXPORT KST_EXTERN_C __attribute__((visibility("default")))
#else
#define KST_EXPORT KST_EXTERN_C
#endif

typedef unsigned long KstWindowHandle;
typedef void* KstInstanceHandle;

/* What getDLLInformation reports every time. */
typedef struct KstInformation {
    int mouseX; /* the mouse in world coordinates */
    int mouseY;
    int updatesPerSecond;
    int rendersPerSecond;
    int reserved; /* always 0 */
} KstInformation;

/* The editor's preview image after the user moved or chose it. */
typedef struct KstSelection {
    int status; /* 0: nothing to report */
    int width;  /* the image's size and zoom (percent), for a chosen image */
    int height;
    int zoom;
    int kind; /* 1 moved, 2 chosen */
} KstSelection;

/* ---- life cycle ---- */
KST_EXPORT void SetupBugTrapExceptionHandler(void);
KST_EXPORT KstWindowHandle CreateRenderWindow_Simple(KstInstanceHandle instance, void* ignored);
/* mode "application" makes the player's own window; anything else (the editor) a child window of parent. */
KST_EXPORT KstWindowHandle CreateRenderWindow(KstInstanceHandle instance, KstWindowHandle parent, int width,
                                              int height, const wchar_t* title, const wchar_t* initialScript,
                                              const wchar_t* scriptText, const wchar_t* mode,
                                              uint8_t windowMode);
KST_EXPORT void InitNovelSettings(KstInstanceHandle instance, KstWindowHandle parent, const wchar_t* title,
                                  const wchar_t* scriptName, const wchar_t* scriptText, const wchar_t* mode,
                                  uint8_t windowMode);
KST_EXPORT void UpdateRenderWindow(void);
KST_EXPORT bool getGameOver(void);
KST_EXPORT void setGameOver(void);
KST_EXPORT void CloseCore(void);
KST_EXPORT void DestroyRenderWindow(void);

/* ---- version and state ---- */
KST_EXPORT const wchar_t* getDLLVersion(void);
/* Writes the version and a zero; the buffer must hold 6 characters. Returns 5. */
KST_EXPORT int fillDLLVersion(wchar_t* buffer);
/* The mouse and the frame rates; writes the main script's parser state and, when asked, the preview
 * image's selection (its name, with the zero, at most 260 characters, goes into imageName). Five zeros
 * while the engine saves, loads or ends test play. */
KST_EXPORT KstInformation getDLLInformation(int* parserState, wchar_t* imageName, KstSelection* selection,
                                            bool wantSelection);
KST_EXPORT bool isEngineFunctional(void);
KST_EXPORT void OutputDebugStringN(const wchar_t* text);

/* ---- editor control ---- */
KST_EXPORT void setGameMode(bool on); /* test play on or off */
KST_EXPORT bool getGameMode(void);
/* Shows the script at a line (-1: no particular line); resetScript replaces the text. */
KST_EXPORT void setNovelScriptText(const wchar_t* scriptName, const wchar_t* scriptText, int line,
                                   bool resetScript);
KST_EXPORT void StopNovelParsing(void);
KST_EXPORT void reloadCommands(void);
KST_EXPORT void AddCG(const wchar_t* imageName);
KST_EXPORT void setTweenAnimationDisplay(bool on);
KST_EXPORT void setPlayMusicDuringEdit(bool on);
KST_EXPORT void setBoundingBoxDisplay(bool on);
KST_EXPORT void setRenderWindowProportion(float proportion);
KST_EXPORT void setEngineResolution(int width, int height);
KST_EXPORT void setEngineFullscreen(bool on);
KST_EXPORT bool getEngineFullscreen(void);
KST_EXPORT int getEngineWidth(void);
KST_EXPORT int getEngineHeight(void);
KST_EXPORT int getEngineColour(void);

/* ---- archive tools: the password for the packing tool (25 letters and digits), the in-place scramble */
KST_EXPORT const wchar_t* getKey(void);
/* Writes the password and two zero characters; the buffer must hold 27 characters. Returns 26. */
KST_EXPORT int fillKey(wchar_t* buffer);
KST_EXPORT bool compressQVDAT(const wchar_t* path);

/* ---- the particle editor's preview window ---- */
KST_EXPORT KstWindowHandle CreateRenderWindow_ParticleSys(KstInstanceHandle instance, KstWindowHandle parent,
                                                          int width, int height);
KST_EXPORT void UpdateRenderWindow_ParticleSys(void);
KST_EXPORT void DestroyRenderWindow_ParticleSys(void);
KST_EXPORT void SetParticleInfo(const wchar_t* texture, int maxCount, int reserved, int lifeMinMs,
                                int lifeMaxMs, int centreX, int centreY, int spreadX, int spreadY, int thirdX,
                                int thirdY);

#endif
