#include "Interface/DLL.h"

#include "Core.h"
#include "Utility/Singleton.h"

namespace kst {

DLL* DLL::GetInstance() { return Singleton<DLL>::get(); }

void DLL::setGameMode(bool on) {
    auto* vars = Core::CoreVars();
    vars->engineState = EngineState::ENGINE_NORMAL;
    vars->gameMode = on;
}

} // namespace kst
