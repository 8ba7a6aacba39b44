#pragma once
// Whether a script line could reach inline Lua. Lines that come from a save slot are data, not code: a
// slot is a file anyone can hand a player, so its lines must never run Lua.
#include <string>

namespace kst {

// True when any token of the line is a word of the `lua` command, with or without a leading "." or "~":
// the line may be the command itself or carry it further (loop, dialog, timer ...).
bool mayRunInlineLua(const std::wstring& line);

} // namespace kst
