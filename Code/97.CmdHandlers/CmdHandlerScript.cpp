// Jumps to labels and other script files, and the check of the parser stack's depth.
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Script/ParserTrace.h"

namespace kst::CmdHandlers {

namespace {

constexpr int kReleaseMemoryOnJump = 2;

// Null when no script is being parsed, so callers must test the result. CurParser is asked only
// after the count shows that there is a parser to return.
std::shared_ptr<Parser> currentParser() {
    auto* parsers = ParserMgr::GetInstance();
    return parsers->getParserCount() > 0 ? parsers->CurParser() : nullptr;
}

// Through the registry, so that the jump runs whatever the releaseUnusedMemory command does.
void releaseUnusedMemoryOnJump() {
    auto* sysVars = Core::SysVars();
    if (!sysVars || sysVars->memoryManagementType != kReleaseMemoryOnJump) {
        return;
    }
    LogMgr::GetInstance()->Print(L"\nReleaseUnusedMemory:2 (on jump).\n");
    if (auto release = CCommandMgr::GetInstance()->getCommand(L"releaseUnusedMemory")) {
        const TokenList noTokens;
        const std::wstring noLine;
        release->Execute(CommandCall{noTokens, noLine, false});
    }
}

// A final jump finishes the sub parsers first and then sends the main parser to the file; an
// ordinary jump moves the parser it was given.
int jumpToScriptFile(const std::shared_ptr<Parser>& current, const TokenList& tokens, bool final) {
    auto target = current;
    if (final) {
        auto* parsers = ParserMgr::GetInstance();
        parsers->FinishSubParsers();
        target = parsers->MainParser();
    }
    if (!target) {
        return 0;
    }
    // The third token is passed on only when there are exactly three: `jump b.txt start` passes
    // "start", while two or four tokens pass an empty string.
    target->GoToScript(tokens[1], tokens.size() == 3 ? tokens[2] : std::wstring());
    target->setParserState(ParserState::PARSE_CONT);
    return 0;
}

// A missing bookmark (-1) and a line of 0 both come back as 0, so a positive result means that the
// bookmark was found and the parser set to go on.
int jumpToLabel(const std::shared_ptr<Parser>& current, const std::wstring& label) {
    const int line = current->GotoBookmark(label);
    if (line == -1) {
        LogMgr::GetInstance()->Print(
            L"[ExecuteJump] searched bookmark: '%s' does not exist. restored script. \n", label);
        return 0;
    }
    if (line <= 0) {
        return 0;
    }
    ParserTrace::line(L"[ExecuteJump] searched bookmark: '%s' found at line: %i \n", label, line);
    current->setParserState(ParserState::PARSE_CONT);
    return line;
}

} // namespace

int ExecuteJump(const TokenList& tokens, bool final) {
    // In the loading state the command returns before memory is released or a parser is touched.
    if (Core::CoreVars()->engineState == EngineState::ENGINE_LOADING) {
        return -1;
    }
    releaseUnusedMemoryOnJump();
    auto current = currentParser();
    if (!current || tokens.size() < 2) {
        return 0;
    }
    // The editor shows the main script line by line; only the player follows its jumps.
    if (!Core::isGameMode() && current->getScriptType() == ScriptType::MAIN) {
        LogMgr::GetInstance()->Print(
            L"[ExecuteJump] (gameplaymode: %s) PROHIBIT SCRIPT JUMP IN MAIN SCRIPT \n", L"false");
        return 0;
    }
    // A target with ".txt" anywhere in it is taken as a file, everything else as a label. `final`
    // matters only for files: a final jump to a label acts like a plain one.
    if (tokens[1].find(L".txt") != std::wstring::npos) {
        return jumpToScriptFile(current, tokens, final);
    }
    return jumpToLabel(current, tokens[1]);
}

int ExecuteJumpCmd(const TokenList& tokens) {
    return ExecuteJump(tokens, false);
}

int ExecuteFinalJump(const TokenList& tokens) {
    return ExecuteJump(tokens, true);
}

// A mismatch is only logged; neither the parser stack nor the state of a parser changes.
void ExecuteCheckParserIndex(const TokenList& tokens) {
    auto current = currentParser();
    if (!Core::isGameMode() || tokens.size() < 2 || !current) {
        return;
    }
    int wanted = 0;
    if (!NHelper::areNumbers(tokens[1]) || !NHelper::parseInt(tokens[1], wanted)) {
        return;
    }
    if (wanted != current->GetParserIndex()) {
        LogMgr::GetInstance()->Print(L"[ExecuteCheckParserIndex] ERROR. cur parser idx:%i (wanted idx:%i)",
                                     current->GetParserIndex(), wanted);
    }
}

} // namespace kst::CmdHandlers
