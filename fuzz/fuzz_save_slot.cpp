// A save slot's state file, which anyone can hand a player: the whole input is parsed and checked as the
// loader does before it touches the game. Nothing of the game exists here, so a check that reached for it
// would crash; the resources the file names are not read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/GameStateMgr/SaveSlotReader.h"
#include "Core.h"
#include "FuzzGame.h"

using namespace kst;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::FuzzGame::instance();
    Core::InitPreviewNovelState();
    CCommandMgr::GetInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SaveSlot::State state;
    std::wstring reason;
    SaveSlot::parseState(reinterpret_cast<const char*>(data), size, state, reason);
    return 0;
}
