#pragma once
#include <string>

namespace kst {

// One key or mouse trigger: the script line it was set at and the line it runs when it fires.
struct InputTrigger {
    int triggerLine = 0;
    std::wstring trigger_function;
};

} // namespace kst
