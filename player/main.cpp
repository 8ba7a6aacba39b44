// The player: hosts the engine in a window of its own and drives its frame loop until the game ends.
#include <kestrin/platform/Platform.h>

#include "Interface/EngineExports.h"

int main() {
    SetupBugTrapExceptionHandler();
    if (CreateRenderWindow_Simple(nullptr, nullptr) == 0) {
        kst::platform::messageBox({"Kestrin ERROR", "Error creating render window!"});
        return 1;
    }
    while (!getGameOver()) {
        UpdateRenderWindow();
        kst::platform::sleepMilliseconds(1);
    }
    CloseCore();
    DestroyRenderWindow();
    return 0;
}
