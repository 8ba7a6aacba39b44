// The particle editor's preview window.
#include "Interface/EngineExports.h"
#include "Interface/ParticlePreview.h"

using namespace kst;

// Returns 0 while a render window or game state exists, so a host has to close those before it
// asks for a preview.
KST_EXPORT KstWindowHandle CreateRenderWindow_ParticleSys(KstInstanceHandle instance, KstWindowHandle parent,
                                                          int width, int height) {
    return ParticlePreview::GetInstance()->Create(instance, parent, width, height);
}

KST_EXPORT void UpdateRenderWindow_ParticleSys() {
    ParticlePreview::GetInstance()->Update();
}

// Create refuses while a render window exists, so DestroyRenderWindow has to follow before another
// preview.
KST_EXPORT void DestroyRenderWindow_ParticleSys() {
    ParticlePreview::GetInstance()->Destroy();
}

KST_EXPORT void SetParticleInfo(const wchar_t* texture, int maxCount, int reserved, int lifeMinMs,
                                int lifeMaxMs, int centreX, int centreY, int spreadX, int spreadY, int thirdX,
                                int thirdY) {
    // A null texture becomes an empty name; centreX 10 and centreY 20 travel on as the vector (10,
    // 20).
    ParticlePreview::GetInstance()->SetParticleInfo(texture ? texture : L"", maxCount, reserved, lifeMinMs,
                                                    lifeMaxMs, {centreX, centreY}, {spreadX, spreadY},
                                                    {thirdX, thirdY});
}
