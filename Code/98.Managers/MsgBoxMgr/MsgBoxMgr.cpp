/*
 * Asks a yes/no question through the message-box script and holds the action that a yes will run.
 * ExecuteMessageBox stores the text and callback and runs the script; SelectionComplete takes the
 * answer, ends the question and lets the waiting parser go on. Both go through isBusy, which also
 * closes a question whose box is gone.
 */
#include "98.Managers/MsgBoxMgr/MsgBoxMgr.h"

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

constexpr const wchar_t kQuestionVariable[] = L"qv_msg_str";

// Straight into the current table: the question is no scene state that a line should record.
void setQuestionVariable(const std::wstring& text) {
    VarRecord record;
    record.type = static_cast<std::uint8_t>(VarType::STRING);
    record.range = static_cast<std::uint8_t>(VarRange::VAR);
    record.literal = L"\"" + text + L"\"";
    Core::SysVars()->variables.getCurrent()[kQuestionVariable] = record;
}

std::shared_ptr<Parser> waitingBoxParser() {
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() == 0) {
        return nullptr;
    }
    auto current = parsers->CurParser();
    return current->getParserState() == ParserState::WAIT_MSGBOXSEL ? current : nullptr;
}

} // namespace

CMsgBoxMgr* CMsgBoxMgr::GetInstance() {
    return Singleton<CMsgBoxMgr>::get();
}

void CMsgBoxMgr::CloseInstance() {
    Singleton<CMsgBoxMgr>::close();
}

bool CMsgBoxMgr::isBusy() {
    // While m_opening is set, m_boxParser is still empty; the check below would take that for a
    // vanished box and close the question during its first read.
    if (!m_busy || m_opening) {
        return m_busy;
    }
    auto box = m_boxParser.lock();
    if (!box || box->isRemovedFromStack()) {
        LogMgr::GetInstance()->Print(L"[CMsgBoxMgr] the message box ended without an answer \n");
        closeQuestion();
    }
    return m_busy;
}

void CMsgBoxMgr::closeQuestion() {
    m_busy = false;
    m_opening = false;
    m_onYes = nullptr;
    m_boxParser.reset();
}

void CMsgBoxMgr::ExecuteMessageBox(const std::wstring& text, AnswerCallback callback) {
    auto& log = *LogMgr::GetInstance();
    if (!Core::MsgboxScriptExists()) {
        log.Print(L"[CmdHandlers::ExecuteMessageBox] MSGBOX DOES NOT EXIST. CONTINUE. \n");
        if (callback) {
            callback();
        }
        return;
    }
    if (isBusy()) {
        log.Print(L"[CMsgBoxMgr::ExecuteMessageBox] a question is open: dropped: %s \n", text);
        return;
    }
    setQuestionVariable(text);
    m_onYes = std::move(callback);
    // Set before the script runs, since an answer given during the first read counts only if
    // isBusy already returns true.
    m_busy = true;
    runBoxScript();
}

// The box may answer, or end, during its first read; only a box still open afterwards is watched.
void CMsgBoxMgr::runBoxScript() {
    auto* parsers = ParserMgr::GetInstance();
    // The count before the call is the index a new parser gets: with 2 parsers at 0 and 1, the box
    // lands at 2. If the count is still 2 afterwards, no box remains.
    const int boxIndex = parsers->getParserCount();
    m_opening = true;
    CmdHandlers::ExecuteScript({L"script", Core::SysVars()->msgboxScript}, ScriptType::MSGBOX);
    m_opening = false;
    if (!m_busy) {
        return;
    }
    auto box = parsers->getParserCount() > boxIndex ? parsers->parserAt(boxIndex) : nullptr;
    if (box && box->getScriptType() == ScriptType::MSGBOX) {
        m_boxParser = box;
    } else {
        LogMgr::GetInstance()->Print(L"[CMsgBoxMgr] the message box ended without an answer \n");
        closeQuestion();
    }
}

void CMsgBoxMgr::SelectionComplete(std::uint8_t answer) {
    const bool open = isBusy();
    // Moved out first because closeQuestion clears m_onYes. Closing before the action runs lets
    // that action ask a question of its own without being dropped as busy.
    AnswerCallback onYes = std::move(m_onYes);
    closeQuestion();
    // Taken before the action, which may itself open a new box that must go on waiting.
    auto waiting = waitingBoxParser();
    if (answer == ANSWER_YES && open && onYes) {
        onYes();
    }
    // The action may have removed this parser or changed its state, so both are tested again
    // before it is released.
    if (waiting && !waiting->isRemovedFromStack() &&
        waiting->getParserState() == ParserState::WAIT_MSGBOXSEL) {
        LogMgr::GetInstance()->Print(L"WAIT_MSGBOXSEL COMPLETE: RELEASING WAIT_MSGBOXSEL \n");
        waiting->setParserState(ParserState::PARSE_CONT);
    }
}

} // namespace kst
