#pragma once
#include <string>
#include <vector>

namespace kst {

// A fragment shader with the variable tokens of the command that set it; an empty name switches the
// entity's effect off.
struct ShaderEffect {
    std::wstring shaderName;
    std::vector<std::wstring> variables;
};

} // namespace kst
