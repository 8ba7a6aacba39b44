// The launcher: the one program in the game folder. It starts the player from the game's "Dlls" folder
// with the game folder as the player's current directory, and does not wait for it.
#include <kestrin/platform/Platform.h>

#include <fstream>
#include <string>

namespace {

const std::string PLAYER_NAME = "Kestrin-I2";
const std::string PLAYER_PATH = "Dlls/" + PLAYER_NAME;

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A launcher copied under the player's name would start itself from "Dlls" over and over. Only the file
// name counts, so a game folder that happens to be called Kestrin-I2 still works.
bool runsUnderPlayerName() {
    return fileNameOf(kst::platform::modulePath()) == PLAYER_NAME;
}

bool playerReadable() {
    std::ifstream player(PLAYER_PATH, std::ios::binary);
    return player.is_open();
}

} // namespace

int main() {
    if (runsUnderPlayerName()) {
        return 1;
    }
    // Relative to the current directory, not to the launcher: the game folder is where the user started it.
    if (!playerReadable()) {
        kst::platform::messageBox({"Kestrin ERROR", PLAYER_PATH + " does not exist!"});
        return 1;
    }
    // Started from a desktop, nobody reads stderr: a player that is there but will not run needs a box.
    if (!kst::platform::spawnDetached(PLAYER_PATH, {})) {
        kst::platform::messageBox({"Kestrin ERROR", PLAYER_PATH + " could not be started."});
        return 1;
    }
    return 0;
}
