#pragma once
// The nine functions through which Lua code talks to the engine: ksCmd, ksGetVar, ksSetVar,
// ksSetDataVar, ksSetGlobalVar, ksLog, ksSystemMessage, ksSystemError and ksFileExists.
struct lua_State;

namespace kst::ExternScriptBindings {

// Makes the nine functions globals of the state. May raise a Lua (memory) error: call it protected.
void registerEngineFunctions(lua_State* L);

} // namespace kst::ExternScriptBindings
