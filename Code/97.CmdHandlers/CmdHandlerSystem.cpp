// The commands that talk to the engine rather than to a scene object.
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"

namespace kst::CmdHandlers {

namespace {

// The author's text and, below it, where the scripts stand, so that the box says which line sent it.
std::string systemBoxText(const TokenList& tokens) {
    std::wstring text = NHelper::unquote(tokens[1]) + L"\n\n";
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() > 0) {
        text += parsers->GetStackDump();
    }
    return NHelper::ws2s(text);
}

bool systemBoxWanted(const TokenList& tokens) {
    return Core::isGameMode() && tokens.size() >= 2;
}

} // namespace

void ExecuteSystemMessage(const TokenList& tokens) {
    if (systemBoxWanted(tokens)) {
        NHelper::SystemMessage(systemBoxText(tokens));
    }
}

void ExecuteSystemError(const TokenList& tokens) {
    if (systemBoxWanted(tokens)) {
        NHelper::EngineErrorBox(systemBoxText(tokens));
    }
}

} // namespace kst::CmdHandlers
