// The particle editor's preview window. Until the preview is built the exports are here so that an
// editor finds every name: no window is made and nothing is drawn.
#include "Interface/EngineExports.h"

KST_EXPORT KstWindowHandle CreateRenderWindow_ParticleSys(KstInstanceHandle /*instance*/,
                                                          KstWindowHandle /*parent*/, int /*width*/,
                                                          int /*height*/) {
    return 0;
}

KST_EXPORT void UpdateRenderWindow_ParticleSys() {}

KST_EXPORT void DestroyRenderWindow_ParticleSys() {}

KST_EXPORT void SetParticleInfo(const wchar_t* /*textureName*/, int /*param1*/, int /*param2*/,
                                int /*param3*/, int /*param4*/, int /*x1*/, int /*y1*/, int /*x2*/,
                                int /*y2*/, int /*x3*/, int /*y3*/) {}
