// The player: hosts the engine in a window of its own and drives its frame loop until the game ends.
#include <kestrin/platform/Platform.h>

#include "Interface/EngineExports.h"

namespace {

// Linux has no module instance handle; the engine only keeps the value for its hosts.
constexpr KstInstanceHandle PLAYER_INSTANCE = nullptr;

void reportNoWindow() {
    kst::platform::MessageBoxRequest request;
    request.caption = "Error";
    request.text = "Error creating render window!";
    request.buttons = kst::platform::MessageBoxButtons::Ok;
    request.owner = 0; // the engine has no window to own it
    kst::platform::messageBox(request);
}

} // namespace

int main() {
    SetupBugTrapExceptionHandler();
    if (CreateRenderWindow_Simple(PLAYER_INSTANCE, nullptr) == 0) {
        reportNoWindow();
        return 1;
    }
    // The engine paces its own drawing and waits inside the frame until the next one is due; the loop
    // hands it the thread again a millisecond after each.
    while (!getGameOver()) {
        UpdateRenderWindow();
        kst::platform::sleepMilliseconds(1);
    }
    CloseCore();
    DestroyRenderWindow();
    return 0;
}
