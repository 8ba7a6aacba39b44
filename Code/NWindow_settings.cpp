// The game's settings file and the global variables, read into a new game state.
#include "NWindow.h"

namespace kst {

bool NWindow::loadNovelSettings() {
    return true;
}

} // namespace kst
