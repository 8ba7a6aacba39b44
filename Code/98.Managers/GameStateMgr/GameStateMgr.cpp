#include "98.Managers/GameStateMgr/GameStateMgr.h"

#include "98.Managers/LogMgr/LogMgr.h"

namespace kst::GameStateMgr {

// Stand-ins until the save format exists: the commands in front of them are complete.
void loadSaveData(const std::wstring& stem) {
    LogMgr::GetInstance()->Print(L"WARNING. [GameStateMgr::loadSaveData] not built yet. stem:%s \n", stem);
}

} // namespace kst::GameStateMgr
