#pragma once
// The interface object behind the exported C functions: start-up and the editor's controls.
#include <string>

#include "CoreVars.h"

namespace kst {

template <class T> class Singleton;

class DLL {
public:
    static DLL* GetInstance();

    // Test play on or off (editor); in the player only the game-mode flag changes.
    void setGameMode(bool on);

private:
    friend class Singleton<DLL>;
    DLL() = default;
};

} // namespace kst
