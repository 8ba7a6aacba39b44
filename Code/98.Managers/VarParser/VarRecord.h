#pragma once
// A stored script variable.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace kst {

enum class VarType : std::uint8_t { NUMBER = 3, STRING = 4, TRUE_VALUE = 5, FALSE_VALUE = 6 };
enum class VarRange : std::uint8_t { VAR = 0, DATAVAR = 1, GLOBALVAR = 2, SETTING = 3 };

struct VarRecord {
    std::uint8_t type = 0;  // a VarType; other values read as undefined
    std::uint8_t range = 0; // a VarRange
    std::wstring literal;   // strings keep their double quotes
};

using VariableTable = std::unordered_map<std::wstring, VarRecord>;

} // namespace kst
