#include "98.Managers/ExternScriptMgr/LuaBoundary.h"

namespace kst::LuaBoundary {

namespace {

struct Text {
    const char* data;
    std::size_t size;
};

int pushText(lua_State* L) {
    const auto* text = static_cast<const Text*>(lua_touserdata(L, 1));
    lua_pushlstring(L, text->data, text->size);
    return 1;
}

} // namespace

bool pushTextProtected(lua_State* L, std::string_view text) noexcept {
    Text bytes{text.data(), text.size()};
    // A light C function and a light userdata allocate nothing, so neither push can raise.
    lua_pushcfunction(L, pushText);
    lua_pushlightuserdata(L, &bytes);
    return lua_pcall(L, 1, 1, 0) == LUA_OK;
}

int raiseEngineError(lua_State* L) {
    if (lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

} // namespace kst::LuaBoundary
