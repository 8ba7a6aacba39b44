// Bringing the engine up: the once-per-process preparation and the render window.
#include "Interface/EngineExports.h"

#include "Core.h"

using namespace kst;

KST_EXPORT void SetupBugTrapExceptionHandler() {
    Core::setEngineThread();
}

// No window can be made yet in this build.
KST_EXPORT KstWindowHandle CreateRenderWindow_Simple(KstInstanceHandle /*instance*/, void* /*ignored*/) {
    return 0;
}
