// Questions a script asks with `dialog`, and the answer its message-box script gives with `dialogResult`.
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/MsgBoxMgr/MsgBoxMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::CmdHandlers {

namespace {

bool currentParserReadsMessageBox() {
    auto* parsers = ParserMgr::GetInstance();
    return parsers->getParserCount() > 0 &&
           parsers->CurParser()->getScriptName() == Core::SysVars()->msgboxScript;
}

// The action of a `dialog` line: everything after its question, as one command line.
std::wstring dialogActionLine(const TokenList& tokens) {
    std::wstring line;
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        line += (i > 2 ? L" " : L"") + tokens[i];
    }
    return line;
}

// Runs on whichever parser is current when the answer comes: the box's own, which then reads on.
void runActionOnCurrentParser(const std::wstring& actionLine) {
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() == 0) {
        return;
    }
    std::wstring line = actionLine;
    TokenList tokens;
    parsers->CurParser()->ParseTokensKeepTokens(line, tokens, true);
}

void logAlreadyRunning() {
    LogMgr::GetInstance()->Print(
        L"[CmdHandlers::ExecuteMessageBox] MSGBOX SCRIPT ALREADY RUNNING. return. \n");
}

} // namespace

void ExecuteMessageBox(const std::wstring& text, std::function<void()> callback) {
    if (!Core::MsgboxScriptExists()) {
        LogMgr::GetInstance()->Print(L"[CmdHandlers::ExecuteMessageBox] MSGBOX DOES NOT EXIST. CONTINUE. \n");
        return;
    }
    if (currentParserReadsMessageBox()) {
        logAlreadyRunning();
        return;
    }
    CMsgBoxMgr::GetInstance()->ExecuteMessageBox(text, std::move(callback));
}

void ExecuteDialog(const TokenList& tokens) {
    if (!Core::isGameMode() || tokens.size() < 2) {
        return;
    }
    // Refused already here: a box that asks and then ends would otherwise ask itself again every frame.
    if (currentParserReadsMessageBox()) {
        logAlreadyRunning();
        return;
    }
    const std::wstring question = NHelper::unquote(tokens[1]);
    const std::wstring actionLine = dialogActionLine(tokens);
    // Asked in a later frame, outside the read loop that met the line.
    Core::AddLineFunction([question, actionLine] {
        ExecuteMessageBox(question, [actionLine] { runActionOnCurrentParser(actionLine); });
    });
}

void ExecuteDialogResult(const TokenList& tokens) {
    const bool yes = tokens.size() >= 2 && tokens[1] == L"yes";
    CMsgBoxMgr::GetInstance()->SelectionComplete(yes ? CMsgBoxMgr::ANSWER_YES : CMsgBoxMgr::ANSWER_NO);
}

} // namespace kst::CmdHandlers
