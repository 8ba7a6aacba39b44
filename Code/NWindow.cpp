/*
 * Handles the window's close requests and moves the text on by itself in the automatic and
 * skipping modes. Requests wait in a queue until ProcessWindowRequests turns them into the end of
 * the game or a question to the player. ApplyTextreadMethod looks at the text box and the parser
 * on each call and, once the text may go on, sets the parser to PARSE_CONT. It never blocks: the
 * automatic wait is measured across calls with a start time and a restart flag.
 */
#include "NWindow.h"

#include <kestrin/platform/Platform.h>

#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/MsgBoxMgr/MsgBoxMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

constexpr const wchar_t* kEndGameMessageKey = MSG_END_GAME;

using Clock = std::chrono::steady_clock;

// The steady clock keeps a wait right even when the system time is changed.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The text box that receives text lines, when it is one.
std::shared_ptr<NTextbox> currentTextbox() {
    auto entity = CmdHandlers::getEntityWithName(SysVars::CurTextareaName());
    if (!entity || entity->getType() != NType::TEXTBOX) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<NTextbox>(entity);
}

// The automatic wait in milliseconds; a setting that does not read as a number waits not at all.
long long autoWaitMs() {
    // Looked up on each call, so a changed setting counts even for a wait already running. A
    // missing variable means no wait, and fractions are cut: 1500.9 gives 1500.
    auto& table = Core::SysVars()->variables.getCurrent();
    auto found = table.find(QV_SYS_AUTO_WAIT);
    double value = 0;
    if (found == table.end() || !NHelper::parseDouble(found->second.literal, value)) {
        return 0;
    }
    return static_cast<long long>(value);
}

bool anyVoicePlaying() {
    auto& log = *LogMgr::GetInstance();
    // The log is silent during the lookup, which is repeated while automatic reading waits for a
    // voice.
    log.SetEnabled(false);
    auto voices = CmdHandlers::getEntitiesWithNType(NType::SOUND_VOICE);
    log.SetEnabled(true);
    return CmdHandlers::isAnySoundPlaying(voices);
}

// A null parser is in no state, so a true result also means the pointer can be used.
bool parserIn(const std::shared_ptr<Parser>& parser, ParserState state) {
    return parser && parser->getParserState() == state;
}

} // namespace

NWindow* NWindow::GetInstance() {
    return Singleton<NWindow>::get();
}

void NWindow::PushWindowRequest(int request) {
    m_windowRequests.push_back(request);
}

void NWindow::ProcessWindowRequests() {
    auto* vars = Core::CoreVars();
    // Asked to end from outside (kill, Ctrl-C, a closed terminal): nobody may be there to answer the quit
    // question, so the game ends at once and the player shuts the engine down in order.
    if (vars->isApplication && platform::terminationRequested()) {
        // Keeps the line from being logged again on each call while the game is ending.
        if (!vars->gameOver) {
            LogMgr::GetInstance()->Print(L"[NWindow] termination requested: the game ends \n");
        }
        vars->gameOver = true;
        return;
    }
    while (!m_windowRequests.empty()) {
        int request = m_windowRequests.front();
        m_windowRequests.pop_front();
        // Outside the application, close requests are taken from the queue and dropped.
        if (request != REQUEST_CLOSE || !vars->isApplication) {
            continue;
        }
        // Without a message box script the question cannot be shown, so closing ends the game at
        // once.
        if (!Core::MsgboxScriptExists()) {
            vars->gameOver = true;
            return;
        }
        auto question = CCommandMgr::GetInstance()->getDisplayString(kEndGameMessageKey);
        // The game goes on while the question is open; gameOver is set only when this callback
        // runs.
        CMsgBoxMgr::GetInstance()->ExecuteMessageBox(question, [] { Core::CoreVars()->gameOver = true; });
    }
}

void NWindow::ApplyTextreadMethod() {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return;
    }
    switch (sysVars->TextReadMethod) {
    case 0:
        return;
    case 1:
        applyAutomaticReading();
        return;
    case 2:
        applySkipReading();
        return;
    default:
        LogMgr::GetInstance()->Print(L"ERROR. (ApplyTextreadMethod) INVALID TEXT READ METHOD \n");
        return;
    }
}

void NWindow::applyAutomaticReading() {
    auto textbox = currentTextbox();
    auto parser = ParserMgr::GetInstance()->CurParser();
    // With a text box, the text must have stopped flowing and the parser must have finished.
    // Without one there is nothing to read, so neither the wait nor the parser's state holds this
    // step back.
    bool textShown = !textbox || (!textbox->isFlowing() && parserIn(parser, ParserState::PARSE_FIN));
    if (!textShown) {
        return;
    }
    // The clock starts on the first call that finds the text complete. With a wait of 1500 ms that
    // call sees about 0 ms and clears the flag, and later calls measure from the same start until
    // 1500 is reached.
    if (textbox && m_autoWaitRestart) {
        m_autoWaitStart = Clock::now();
    }
    long long elapsed = millisecondsSince(m_autoWaitStart);
    if (textbox && elapsed < autoWaitMs()) {
        m_autoWaitRestart = false;
        return;
    }
    // A voice may outlast the wait. The start time is kept, so the text goes on at the first call
    // after the voice ends, without a second wait.
    if (anyVoicePlaying()) {
        m_autoWaitRestart = false;
        return;
    }
    if (parserIn(parser, ParserState::PARSE_FIN)) {
        LogMgr::GetInstance()->Print(L"TEXT AUTO. PARSE CONT. TIME PASSED:%fms \n",
                                     static_cast<double>(elapsed));
        parser->setParserState(ParserState::PARSE_CONT);
    }
    // The wait is over, so the next complete text starts its own.
    m_autoWaitRestart = true;
}

void NWindow::applySkipReading() {
    auto textbox = currentTextbox();
    auto parser = ParserMgr::GetInstance()->CurParser();
    // Skipping still lets the text box finish its flow, but ignores the automatic wait and playing
    // voices. Unlike automatic reading it also moves on from WAIT_CMDFIN.
    if (textbox && textbox->isFlowing()) {
        return;
    }
    if (parserIn(parser, ParserState::PARSE_FIN) || parserIn(parser, ParserState::WAIT_CMDFIN)) {
        parser->setParserState(ParserState::PARSE_CONT);
    }
}

} // namespace kst
