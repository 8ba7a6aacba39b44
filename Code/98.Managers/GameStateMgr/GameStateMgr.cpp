#include "98.Managers/GameStateMgr/GameStateMgr.h"

#include "98.Managers/LogMgr/LogMgr.h"

namespace kst::GameStateMgr {

// Stand-ins until the save format exists: the commands in front of them are complete.
void saveSaveData(const std::wstring& stem, int width, int height) {
    LogMgr::GetInstance()->Print(
        L"WARNING. [GameStateMgr::saveSaveData] not built yet. stem:%s width:%i height:%i \n", stem, width,
        height);
}

} // namespace kst::GameStateMgr
