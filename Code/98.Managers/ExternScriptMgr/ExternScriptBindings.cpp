// Each function reads its arguments, does its engine work through LuaBoundary::runEngineWork and only
// then pushes a result or raises an error: see LuaBoundary.h for why the order matters.
#include "98.Managers/ExternScriptMgr/ExternScriptBindings.h"

#include <memory>
#include <string>
#include <string_view>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ExternScriptMgr/LuaBoundary.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Resources/NStream.h"
#include "Utility/Utf8.h"

namespace kst::ExternScriptBindings {

namespace {

using LuaBoundary::pushTextProtected;
using LuaBoundary::raiseEngineError;
using LuaBoundary::runEngineWork;

// A string argument as it stands in Lua: the bytes stay Lua's, alive while the argument is on the stack.
// A number argument is accepted and becomes its text; anything else is Lua's own argument error.
std::string_view stringArgument(lua_State* L, int index) {
    std::size_t size = 0;
    const char* data = luaL_checklstring(L, index, &size);
    return {data, size};
}

std::wstring wide(std::string_view text) {
    return utf8::decode(text);
}

// The line counts as a sub-script line while it runs, so that the editor performs what Lua asks for. The
// type goes back on the very parser it was taken from, whatever the line did to the stack; the parser's
// own type stays, so that a save made by the line records the script as it is.
class SubScriptLine {
public:
    explicit SubScriptLine(std::shared_ptr<Parser> parser)
        : m_parser(std::move(parser)), m_type(m_parser->getLineScriptType()) {
        m_parser->setLineScriptType(ScriptType::SUB);
    }
    ~SubScriptLine() { m_parser->setLineScriptType(m_type); }
    SubScriptLine(const SubScriptLine&) = delete;
    SubScriptLine& operator=(const SubScriptLine&) = delete;

private:
    std::shared_ptr<Parser> m_parser;
    std::optional<ScriptType> m_type;
};

void runScriptLine(std::string_view utf8Line) {
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() == 0) {
        return;
    }
    auto parser = parsers->CurParser();
    if (!parser) {
        return;
    }
    SubScriptLine asSubScript(parser);
    std::wstring line = wide(utf8Line);
    TokenList tokens;
    parser->ParseTokensKeepTokens(line, tokens, true);
}

std::wstring withoutSurroundingQuotes(std::wstring value) {
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

void assign(VarRange range, std::string_view name, std::string_view value) {
    CmdHandlers::ExecuteVarSet({L"var", wide(name), L"=", wide(value)}, range);
}

// ---- the nine functions ----

int ksCmd(lua_State* L) {
    const auto line = stringArgument(L, 1);
    if (!runEngineWork(L, [&] { runScriptLine(line); })) {
        return raiseEngineError(L);
    }
    return 0;
}

int ksGetVar(lua_State* L) {
    const auto name = stringArgument(L, 1);
    if (!runEngineWork(L, [&] {
            return pushTextProtected(
                L, utf8::encode(withoutSurroundingQuotes(CmdHandlers::getVariableValue(wide(name)))));
        })) {
        return raiseEngineError(L);
    }
    return 1;
}

int setVariable(lua_State* L, VarRange range) {
    const auto name = stringArgument(L, 1);
    const auto value = stringArgument(L, 2);
    if (!runEngineWork(L, [&] { assign(range, name, value); })) {
        return raiseEngineError(L);
    }
    return 0;
}

int ksSetVar(lua_State* L) {
    return setVariable(L, VarRange::VAR);
}

int ksSetDataVar(lua_State* L) {
    return setVariable(L, VarRange::DATAVAR);
}

int ksSetGlobalVar(lua_State* L) {
    return setVariable(L, VarRange::GLOBALVAR);
}

int ksLog(lua_State* L) {
    const auto text = stringArgument(L, 1);
    // Written as it is: a "%" in Lua's text is never a format.
    if (!runEngineWork(L, [&] { LogMgr::GetInstance()->Print(wide(text)); })) {
        return raiseEngineError(L);
    }
    return 0;
}

// The box commands themselves, with a heading that says the text came from Lua.
int showSystemBox(lua_State* L, void (*command)(const TokenList&), const wchar_t* word,
                  const wchar_t* heading) {
    const auto text = stringArgument(L, 1);
    if (!runEngineWork(L, [&] { command({word, heading + wide(text)}); })) {
        return raiseEngineError(L);
    }
    return 0;
}

int ksSystemMessage(lua_State* L) {
    return showSystemBox(L, CmdHandlers::ExecuteSystemMessage, L"SystemMessage", L"[Lua message]\n");
}

int ksSystemError(lua_State* L) {
    return showSystemBox(L, CmdHandlers::ExecuteSystemError, L"SystemError", L"[Lua error]\n");
}

int ksFileExists(lua_State* L) {
    const auto path = stringArgument(L, 1);
    bool exists = false;
    if (!runEngineWork(L, [&] { exists = NStream::TxtFileExists(wide(path)); })) {
        return raiseEngineError(L);
    }
    lua_pushboolean(L, exists ? 1 : 0);
    return 1;
}

const luaL_Reg kEngineFunctions[] = {
    {"ksCmd", ksCmd},
    {"ksGetVar", ksGetVar},
    {"ksSetVar", ksSetVar},
    {"ksSetDataVar", ksSetDataVar},
    {"ksSetGlobalVar", ksSetGlobalVar},
    {"ksLog", ksLog},
    {"ksSystemMessage", ksSystemMessage},
    {"ksSystemError", ksSystemError},
    {"ksFileExists", ksFileExists},
    {nullptr, nullptr},
};

} // namespace

void registerEngineFunctions(lua_State* L) {
    lua_pushglobaltable(L);
    luaL_setfuncs(L, kEngineFunctions, 0);
    lua_pop(L, 1);
}

} // namespace kst::ExternScriptBindings
