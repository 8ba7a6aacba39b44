#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "Core.h"

namespace kst {

namespace {

CommandResult doNothing(const CommandCall&) {
    return CommandResult::None();
}

// Adapts a handler that returns nothing.
template <class Function> CommandHandler withoutResult(Function function) {
    return [function](const CommandCall& call) {
        function(call.tokens);
        return CommandResult::None();
    };
}

} // namespace

// The one table from command to handler. Commands whose handler is still to come stay unbound and are
// reported when a line reaches them.
void CCommandMgr::bindCommandHandlers() {
    bindHandler(L"bookmark", doNothing); // a label line: jumps look for it, reading passes it
    bindHandler(L"imageQuality", doNothing);
    bindHandler(L"cameraReset", withoutResult(CmdHandlers::ExecuteCameraReset));
    // A script's screen command keeps the window size of the settings.
    bindHandler(L"screen", withoutResult([](const TokenList& tokens) { Core::SetWindowMode(tokens, 0, 0); }));
}

} // namespace kst
