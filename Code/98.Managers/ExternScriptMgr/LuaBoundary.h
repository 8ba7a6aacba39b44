#pragma once
// The rules every engine function called from Lua keeps. Lua raises its errors with longjmp, which skips
// C++ destructors, and a C++ exception must never unwind through Lua's C frames. So a bridge function
// reads its arguments first (Lua's own argument errors then fire while no C++ object exists), does its
// engine work through runEngineWork, which catches everything, and raises the Lua error itself only after
// that call has returned and every C++ object of the work is gone.
#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

#include <lua.hpp>

namespace kst::LuaBoundary {

// Pushes the bytes as a Lua string inside a protected call. False when Lua ran out of memory: the error
// object then stands on the stack in place of the string, and nothing was unwound.
bool pushTextProtected(lua_State* L, std::string_view text) noexcept;

// Runs the engine work of a bridge function. The work returns nothing, or false when it left an error
// object on the stack (a failed pushTextProtected). A C++ exception ends the work; its message becomes the
// error object. True when the work succeeded.
template <class Work> bool runEngineWork(lua_State* L, Work&& work) noexcept {
    try {
        if constexpr (std::is_void_v<decltype(std::forward<Work>(work)())>) {
            std::forward<Work>(work)();
            return true;
        } else {
            return std::forward<Work>(work)();
        }
    } catch (const std::exception& error) {
        pushTextProtected(L, error.what());
    } catch (...) {
        pushTextProtected(L, "unknown C++ exception");
    }
    return false;
}

// Raises the error object that a failed runEngineWork left on the stack, with the calling line's place in
// front, as Lua's own errors have it. Call it only once no C++ object is alive in the caller's frame.
int raiseEngineError(lua_State* L);

} // namespace kst::LuaBoundary
