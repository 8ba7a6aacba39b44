#include "98.Managers/ExternScriptMgr/ExternScriptMgr.h"

#include <cstdio>
#include <string>
#include <utility>

#include <lua.hpp>

#include "98.Managers/ExternScriptMgr/ExternScriptBindings.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Utility/NHelper.h"
#include "Utility/Singleton.h"
#include "Utility/Utf8.h"

namespace kst {

namespace {

constexpr wchar_t kByteOrderMark = L'\uFEFF';
// The handler and the chunk, pushed before the protected call.
constexpr int kSlotsForAChunk = 2;

// Runs protected, so that running out of memory while the libraries are opened is an error status
// rather than a panic.
int openLibrariesAndEngineFunctions(lua_State* L) {
    luaL_openlibs(L);
    ExternScriptBindings::registerEngineFunctions(L);
    return 0;
}

// Counts the chunks on the stack of calls for the length of one Load, however it is left.
class RunningChunk {
public:
    explicit RunningChunk(int& count) : m_count(count) { ++m_count; }
    ~RunningChunk() { --m_count; }
    RunningChunk(const RunningChunk&) = delete;
    RunningChunk& operator=(const RunningChunk&) = delete;

private:
    int& m_count;
};

// The message handler has made every error object a string; a failure to load is one already.
std::wstring errorText(lua_State* L) {
    if (lua_type(L, -1) != LUA_TSTRING) {
        return L"(error object is not a string)";
    }
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    return utf8::decode(std::string_view(text, size));
}

int memoryInUse(lua_State* L) {
    return lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
}

} // namespace

CExternScriptMgr* CExternScriptMgr::GetInstance() {
    return Singleton<CExternScriptMgr>::get();
}

void CExternScriptMgr::CloseInstance() {
    Singleton<CExternScriptMgr>::close();
}

CExternScriptMgr::CExternScriptMgr() {
    ResetLuaState();
}

CExternScriptMgr::~CExternScriptMgr() = default;

void CExternScriptMgr::ResetLuaState() {
    lua_State* L = luaL_newstate();
    if (!L) {
        LogMgr::GetInstance()->Print(L"ERROR [CExternScriptMgr::ResetLuaState] no memory for a Lua state \n");
        return;
    }
    std::shared_ptr<lua_State> fresh(L, lua_close);
    lua_atpanic(L, OnLuaPanic);
    lua_pushcfunction(L, openLibrariesAndEngineFunctions);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        LogMgr::GetInstance()->Print(L"ERROR [CExternScriptMgr::ResetLuaState] %s \n", errorText(L));
        lua_pop(L, 1);
    }
    // The old state is closed here, after the new one took its place: finalizers that run while it
    // closes and call back into the engine already find the new state.
    auto old = std::exchange(m_state, std::move(fresh));
}

void CExternScriptMgr::LoadFile(const std::wstring& name) {
    std::wstring code;
    if (!NStream::ReadTxtFile(NHelper::baseDirectory() + RES_SCRIPTS.first + name, code)) {
        LogMgr::GetInstance()->Print(L"ERROR [CExternScriptMgr::LoadFile] FAILED! dest-script:%s \n", name);
        return;
    }
    // Lua's own file loader skips a byte order mark as well; an editor on Windows writes one.
    if (!code.empty() && code.front() == kByteOrderMark) {
        code.erase(0, 1);
    }
    Load(code, name);
}

void CExternScriptMgr::Load(const std::wstring& code, const std::wstring& name) {
    // The chunk's own handle: its state stays alive to the end of this call whatever the chunk causes.
    const std::shared_ptr<lua_State> state = m_state;
    lua_State* L = state.get();
    auto* log = LogMgr::GetInstance();
    if (!L || !lua_checkstack(L, kSlotsForAChunk)) {
        log->Print(L"ERROR! (CExternScriptMgr::Load) no Lua state to run script:'%s' \n",
                   name.empty() ? code : name);
        return;
    }
    const std::string utf8Code = utf8::encode(code);
    const int top = lua_gettop(L);
    int status = LUA_OK;
    {
        RunningChunk running(m_runningChunks);
        lua_pushcfunction(L, OnLoadError);
        status = luaL_loadbuffer(L, utf8Code.data(), utf8Code.size(), "");
        if (status == LUA_OK) {
            status = lua_pcall(L, 0, 0, top + 1);
        }
    }
    const bool failed = status != LUA_OK;
    if (failed) {
        log->Print(L"ERROR! (CExternScriptMgr::Load) \nscript:\n'%s'\n is not valid.\n\nerror:\n%s\n\n"
                   L"[WARNING: will restart lua VM]",
                   name.empty() ? code : name, errorText(L));
    }
    lua_settop(L, top);
    renewStateIfFailed(failed);
    if (lua_State* current = m_state.get()) {
        log->Print(L"Lua memory used:%i \n", memoryInUse(current));
        lua_gc(current, LUA_GCCOLLECT, 0);
    }
}

void CExternScriptMgr::renewStateIfFailed(bool failed) {
    m_renewalPending = m_renewalPending || failed;
    if (m_renewalPending && m_runningChunks == 0) {
        m_renewalPending = false;
        ResetLuaState();
    }
}

int CExternScriptMgr::OnLoadError(lua_State* L) {
    // As the stand-alone interpreter does: a string (or number) as it is, else its __tostring, else its
    // type, so that `error({})` still says something.
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        lua_tostring(L, 1);
        lua_settop(L, 1);
        return 1;
    }
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
        return 1;
    }
    lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    return 1;
}

int CExternScriptMgr::OnLuaPanic(lua_State* L) {
    const char* message =
        lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
    std::fputs(message, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return -1;
}

} // namespace kst
