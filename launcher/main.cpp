// The launcher: starts the player from the game's "Dlls" folder.
#include <kestrin/platform/Platform.h>

int main() {
    return 0;
}
