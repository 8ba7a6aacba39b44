#pragma once
// The one Lua state that all Lua code of scripts runs in: inline `lua` lines and ".lua" files. Globals
// made by one chunk are seen by the next until a chunk fails; then the state is thrown away and a fresh
// one, with the engine's functions registered again, takes its place.
#include <memory>
#include <string>

struct lua_State;

namespace kst {

template <class T> class Singleton;

class CExternScriptMgr {
public:
    static CExternScriptMgr* GetInstance();
    static void CloseInstance();

    ~CExternScriptMgr();
    CExternScriptMgr(const CExternScriptMgr&) = delete;
    CExternScriptMgr& operator=(const CExternScriptMgr&) = delete;

    // Runs "Scripts/" + name, read as text from the game's files or archives.
    void LoadFile(const std::wstring& name);
    // Runs the code as one chunk. `name` is what the error line calls the chunk; empty for inline code,
    // which the line then quotes whole.
    void Load(const std::wstring& code, const std::wstring& name);
    // A fresh state with every standard library and the engine's functions.
    void ResetLuaState();

    // The message handler of a chunk: turns the error object into its text and nothing more.
    static int OnLoadError(lua_State* L);
    // Lua's last resort for an error outside any protected call, before it aborts.
    static int OnLuaPanic(lua_State* L);

    // The state chunks run on now (tests and benchmarks look at it).
    lua_State* state() const { return m_state.get(); }

private:
    friend class Singleton<CExternScriptMgr>;
    CExternScriptMgr();

    // A chunk run from inside another one (a `lua` line through ksCmd) shares the outer chunk's state:
    // a failure then marks the state for renewal, which happens once the outermost chunk has returned.
    void renewStateIfFailed(bool failed);

    std::shared_ptr<lua_State> m_state;
    int m_runningChunks = 0;
    bool m_renewalPending = false;
};

} // namespace kst
