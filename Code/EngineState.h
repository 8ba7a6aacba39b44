#pragma once
#include <cstdint>

namespace kst {

enum class EngineState : std::uint8_t {
    ENGINE_NORMAL = 0,
    ENGINE_SAVING = 1,        // the second frame of a save: drawn and presented whatever the pacing
    ENGINE_SCREENSHOT = 2,    // the thumbnail frame: drawn whatever the pacing and left unpresented
    ENGINE_LOADING = 3,       // a save slot is being loaded
    ENGINE_TESTPLAY_EXIT = 4, // the player chose to end test play from an error box
};

} // namespace kst
