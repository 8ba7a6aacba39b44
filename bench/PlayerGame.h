#pragma once
// A game folder for benchmarks that start the player: by default the player of this build in a fresh
// copy of the repo's sample game; with KESTRIN_GAME_DIR naming an installed game folder (scripts/play.sh
// makes ./game), a fresh copy of that folder with its own player and engine.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/support/ChildProcess.h"
#include "../tests/support/SampleGame.h"

namespace kst::bench {

// The line the engine logs once the window exists and has been cleared; the first frame follows.
inline const std::string kFirstFrameLine = "[DLL::CreateRenderWindow] COMPLETE";

inline void layOutGame(const std::filesystem::path& game) {
    const char* installed = std::getenv("KESTRIN_GAME_DIR");
    if (installed != nullptr && *installed != '\0') {
        std::filesystem::copy(installed, game, std::filesystem::copy_options::recursive);
        return;
    }
    kst::test::copySampleGame(game);
    // The font comes from the system when the game is installed; the page's text needs it.
    const std::filesystem::path font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (std::filesystem::exists(font)) {
        std::filesystem::create_directories(game / "Fonts");
        std::filesystem::copy_file(font, game / "Fonts" / "ipag.ttf");
    }
    std::filesystem::create_directories(game / "Dlls");
    std::filesystem::copy_file(KESTRIN_PLAYER_PATH, game / "Dlls" / "Kestrin-I2");
}

inline bool logHolds(const std::filesystem::path& log, const std::string& line) {
    return kst::test::readTextFile(log).find(line) != std::string::npos;
}

} // namespace kst::bench
