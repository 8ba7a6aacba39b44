/*
 * Runs one script's reading cycle: it decides when a read may start, when it must break off and
 * when a wait ends. AutoContScript_ifNeeded is the game's per-frame entry; it releases a wait that
 * has ended and calls ReadScript, which readies the state and hands over to ReadLines. The parser
 * state and the current line number link these steps, and a command that starts a wait stops the
 * reading by changing that state. JumpToLine and setScriptText move the stream and the line number
 * together, so that the next read begins on the intended line.
 */
#include "Script/Parser.h"

#include <algorithm>
#include <limits>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Text/NBacklog.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Script/ParserTrace.h"

namespace kst {

namespace {

bool skippingText() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->TextReadMethod == 2;
}

// Without system variables the default of a newly made EditorSwitches decides.
bool tweenDisplayOn() {
    auto* sysVars = Core::SysVars();
    return sysVars ? sysVars->editorSwitches.tweenDisplay : EditorSwitches{}.tweenDisplay;
}

bool entityHoldsTweenOf(const std::shared_ptr<NEntity>& entity, const Parser& parser, std::uint64_t serial) {
    if (!entity) {
        return false;
    }
    const auto& tweens = entity->getTweens();
    return std::any_of(tweens.begin(), tweens.end(),
                       [&](const auto& entry) { return entry.second.belongsToWait(parser, serial); });
}

// Only the tweens of the line that began the wait count: a loop running elsewhere must not hold it up.
bool anyEntityHoldsTweenOf(const Parser& parser, std::uint64_t serial) {
    if (!Core::SysVars()) {
        return false; // no game state, so no entity
    }
    auto* entities = Core::Entities();
    for (const auto& [layer, list] : entities->entityLayers) {
        for (const auto& entity : list) {
            if (entityHoldsTweenOf(entity, parser, serial)) {
                return true;
            }
        }
    }
    return entityHoldsTweenOf(entities->pCamera, parser, serial);
}

// The cast drops fractions, so a wait never ends early: 499.9 ms counts as 499 and is still below
// 500.
std::int64_t wholeMillisecondsSince(ParserClock::TimePoint start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ParserClock::now() - start).count();
}

} // namespace

// The parameter has been moved from by the time the body runs, so the log uses m_scriptName.
Parser::Parser(std::wstring scriptName, const std::wstring& scriptText, ScriptType type)
    : m_scriptName(std::move(scriptName)), m_infile(scriptText), m_scriptType(type) {
    CheckScriptLoaded();
    auto& log = *LogMgr::GetInstance();
    if (type == ScriptType::MAIN) {
        log.Print(L"[Parser] CREATING MAIN PARSER... \n");
    }
    log.Print(
        L"\n///////////////////////////////////////////////////////\n[Parser] CONSTRUCTOR: script opened. "
        L"filename: \"%s\" \n///////////////////////////////////////////////////////\n",
        m_scriptName);
}

Parser::~Parser() {
    m_infile.str(std::wstring());
    LogMgr::GetInstance()->Print(
        L"[~Parser] DESTRUCTION complete. final_script:\"%s\" \n///////////////////////////////////////////"
        L"////////////\n",
        m_scriptName);
}

// With the index at -1 IsCoveredBySubParser answers false, so it is the flag that makes
// ReadScriptBreak end a loop still running on this parser.
void Parser::markRemovedFromStack() {
    m_removedFromStack = true;
    m_parserIndex = -1;
}

// Only the top of the stack is uncovered: with three parsers, index 1 is covered (2 < 3) and index
// 2 is not (3 < 3).
bool Parser::IsCoveredBySubParser() const {
    if (m_parserIndex == -1 || !ParserMgr::HasInstance()) {
        return false;
    }
    return m_parserIndex + 1 < ParserMgr::GetInstance()->getParserCount();
}

bool Parser::CheckScriptLoaded() {
    // Only the stream flags are tested, so a fresh stream over an empty text passes.
    if (m_infile.good()) {
        return true;
    }
    LogMgr::GetInstance()->Print(L"\n[Parser] WARNING: SCRIPT CORRUPTED OR NOT LOADED!!! \"%s\" \n",
                                 m_scriptName);
    return false;
}

bool Parser::isTextAtEnd() {
    // Peeking notices the end before a read fails. It also sets eofbit there, which JumpToLine and
    // setScriptText clear before they reuse the stream.
    return m_infile.eof() || m_infile.peek() == std::char_traits<wchar_t>::eof();
}

// PARSE_SCRIPT_FIN can be left only by code that writes m_ParserState directly, as
// ResumeStateForRead does in the editor.
void Parser::setParserState(ParserState state) {
    if (m_ParserState == ParserState::PARSE_SCRIPT_FIN) {
        LogMgr::GetInstance()->Print(L"warning. [Parser::setParserState] parser state currently: "
                                     L"PARSE_SCRIPT_FIN. preventing state change");
        return;
    }
    m_ParserState = state;
}

// ---- the reading cycle -----------------------------------------------------------------------------

void Parser::ReadScript(int untilLine) {
    auto* vars = Core::CoreVars();
    if (vars->gameOver || m_ParserState == ParserState::PARSE_STOP) {
        return;
    }
    // A handler may remove this parser from the stack while its own loop runs (a load, a message-box
    // answer, the end of test play); the loop must still find the parser alive when the handler returns.
    auto keepAlive = weak_from_this().lock();
    auto started = std::chrono::steady_clock::now();
    m_readUntilLine = untilLine;
    m_yieldedToNextFrame = false;
    // Between reads the number names the last line executed, so it steps on to the line about to
    // run: 7 becomes 8. This must precede ResumeStateForRead, which compares the number with
    // m_waitLine. The decrement after ReadLines restores the meaning it has between reads, and it
    // also runs when the game ended meanwhile.
    ++m_readLineNo;
    m_parseTokens.clear();
    ResumeStateForRead();
    ReadLines();
    --m_readLineNo;
    if (vars->gameOver) {
        return;
    }
    auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    int mainLine = ParserMgr::HasInstance() ? ParserMgr::GetInstance()->MainParserLineNo() : 0;
    ParserTrace::line(L"[Parser::ReadScript] duration:%ims. script:'%s'(idx:%i) read until line:%i "
                      L"(mainscriptline:%i) \n\n",
                      static_cast<int>(spent.count()), m_scriptName, m_parserIndex, m_readLineNo, mainLine);
}

void Parser::ResumeStateForRead() {
    const ParserState state = m_ParserState;
    if (state == ParserState::WAIT_CMDFIN && m_waitLine >= m_readLineNo) {
        // The line that began the wait is being read again.
        m_ParserState = ParserState::PARSE_CONT;
        return;
    }
    // PARSE_FIN is left to the last branch because it resumes in both modes. In game mode the
    // other states stay as they are, and ReadScriptBreak then stops the read at once.
    if (state != ParserState::PARSE_FIN && !Core::isGameMode()) {
        // The editor reads on through waits that only a player could end.
        switch (state) {
        case ParserState::PARSE_SCRIPT_FIN:
        case ParserState::WAIT_CMDFIN:
        case ParserState::WAIT_BTNSEL:
        case ParserState::WAIT_MSGBOXSEL:
        case ParserState::WAIT_MOVIEFIN:
            m_ParserState = ParserState::PARSE_CONT;
            break;
        default:
            break;
        }
        return;
    }
    if (state == ParserState::PARSE_FIN) {
        m_ParserState = ParserState::PARSE_CONT;
    }
}

bool Parser::ReadScriptBreak() {
    if (m_removedFromStack || IsCoveredBySubParser()) {
        return true;
    }
    if (isTextAtEnd() || m_ParserState != ParserState::PARSE_CONT) {
        auto& log = *LogMgr::GetInstance();
        ParserTrace::line(L"[Parser::ReadScriptBreak] curline:'%s' \n", NHelper::joinTokens(m_parseTokens));
        if (m_ParserState == ParserState::PARSE_FIN) {
            log.Print(L"[Parser::ReadScriptBreak] PARSE_FIN \n");
        } else {
            log.Print(L"[Parser::ReadScriptBreak] m_infile.eof() || m_ParserState != PARSE_CONT. "
                      L"m_ParserState:%i \n",
                      static_cast<int>(m_ParserState));
        }
        return true;
    }
    if (Core::CoreVars()->gameOver) {
        return true;
    }
    // Only the main parser stops at the editor's line; a sub-script runs until it stops by itself.
    return m_parserIndex == 0 && m_readUntilLine != -1 && m_readLineNo > m_readUntilLine;
}

// Changes only the line number; the stream is not moved, so the caller has to position it.
void Parser::ReadScriptJumpedToLine(int line) {
    LogMgr::GetInstance()->Print(L"[Parser::ReadScriptJumpedToLine] jump occured from:%i to line:%i "
                                 L"(+refline:%i) \n",
                                 m_readLineNo, line, line + m_refLine);
    m_readLineNo = line;
}

// ---- waits -------------------------------------------------------------------------------------------

void Parser::AutoContScript_ifNeeded() {
    if (!Core::isGameMode()) {
        return;
    }
    // If no shared_ptr owns the parser, lock() gives an empty pointer here, where
    // shared_from_this() would throw.
    auto keepAlive = weak_from_this().lock();
    if (m_ParserState == ParserState::WAIT_CMDFIN) {
        releaseTweenWaitIfIdle();
        return; // reading resumes in the next frame
    }
    // Unlike the tween wait above, a timed wait that is due falls through, so the script reads on
    // in the same frame.
    if (m_ParserState == ParserState::SYNC_EXEC && !releaseTimedWaitIfDue()) {
        return;
    }
    if (m_ParserState == ParserState::PARSE_CONT) {
        LogMgr::GetInstance()->Print(L"[AutoContScript_ifNeeded] PARSE_CONT: AUTO CONTINUE SCRIPT. "
                                     L"start_readlineno:%i \n",
                                     m_readLineNo);
        ReadScript(-1);
    }
}

// A synchronous command normally ends with its tween; when no tween is left to end it, the script must
// not hang.
void Parser::releaseTweenWaitIfIdle() {
    if (anyEntityHoldsTweenOf(*this, m_syncSerial)) {
        return;
    }
    LogMgr::GetInstance()->Print(
        L"\n[AutoContScript_ifNeeded] WARNING. ParserState::WAIT_CMDFIN but no tweens running. \n");
    setParserState(ParserState::PARSE_CONT);
}

bool Parser::releaseTimedWaitIfDue() {
    if (wholeMillisecondsSince(m_waitStart) < m_waitDuration.count()) {
        return false;
    }
    LogMgr::GetInstance()->Print(L"[AutoContScript_ifNeeded] SYNC_EXEC COMPLETE. duration:%ims \n",
                                 static_cast<int>(m_waitDuration.count()));
    setParserState(ParserState::PARSE_CONT);
    // Start and duration are reset after the log line has used them; getWaitDuration then reports
    // 0.
    m_waitStart = ParserClock::now();
    m_waitDuration = std::chrono::milliseconds(0);
    return true;
}

// When a condition rules the wait out, the state stays untouched and the script simply reads on.
// That covers zero and negative times, skipped text, and the editor with its tween display off.
void Parser::StartTimedWait(int ms) {
    if (ms <= 0 || skippingText() || (!Core::isGameMode() && !tweenDisplayOn())) {
        return;
    }
    m_waitStart = ParserClock::now();
    m_waitDuration = std::chrono::milliseconds(ms);
    m_waitLine = m_readLineNo;
    m_ParserState = ParserState::SYNC_EXEC;
}

// Begins the wait of a synchronous line. The duration is recorded, but the per-frame release does
// not compare it with the clock: WAIT_CMDFIN is released there once no tween with this line's
// serial is left. In the editor only the times and the line are recorded, and the state does not
// change.
void Parser::startSynchronousWait(int durationMs) {
    bool gameMode = Core::isGameMode();
    if ((!gameMode && !tweenDisplayOn()) || durationMs < 1 || skippingText()) {
        return;
    }
    m_waitStart = ParserClock::now();
    m_waitDuration = std::chrono::milliseconds(durationMs);
    m_waitLine = m_readLineNo;
    if (gameMode) {
        m_ParserState = ParserState::WAIT_CMDFIN;
    }
}

// ---- positioning -------------------------------------------------------------------------------------

bool Parser::GotoLine(std::wistream& stream, unsigned line) {
    // The flags must be cleared first, because seekg does nothing on a stream whose failbit is
    // set.
    stream.clear();
    stream.seekg(0);
    for (unsigned skipped = 1; skipped < line && stream; ++skipped) {
        stream.ignore(std::numeric_limits<std::streamsize>::max(), L'\n');
    }
    return true;
}

void Parser::JumpToLine(int line) {
    if (!Core::isGameMode() && getScriptType() == ScriptType::MAIN) {
        Core::RemoveEntitiesFromLine(line);
    }
    m_infile.clear();
    // A negative line would turn into a huge unsigned number, so it is mapped to the start of the
    // text.
    GotoLine(m_infile, line > 0 ? static_cast<unsigned>(line) : 0u);
    m_readLineNo = line - 1;
    m_scenarioMode.trim();
    if (auto* sysVars = Core::SysVars()) {
        sysVars->buttonDefaults.trim();
        sysVars->textAutoWait.trim();
    }
}

// ---- the editor's new text ---------------------------------------------------------------------------

void Parser::setScriptText(const std::wstring& name, const std::wstring& text, bool resetToFirstLine) {
    auto& log = *LogMgr::GetInstance();
    if (name != m_scriptName) {
        if (!Core::CoreVars()->isApplication || resetToFirstLine) {
            resetSystemStateForNewScript();
        }
        m_scenarioMode = LineStateMap<bool>(false);
        m_scriptName = name;
        m_readLineNo = 1;
        log.Print(L"[Parser::setScriptText] script reset. filename: \"%s\" \n", m_scriptName);
    }
    // A parser that has not read yet stands at 0, from which JumpToLine would store -1.
    if (m_readLineNo == 0) {
        m_readLineNo = 1;
    }
    m_infile.clear();
    m_infile.str(text);
    // The index holds stream positions of the old text, which would lead label jumps to wrong
    // places in the new one.
    m_labelIndex.invalidate();
    // The editor keeps its line when only the text changes.
    JumpToLine(resetToFirstLine ? 1 : m_readLineNo);
    log.Print(L"[Parser::setScriptText] script update. filename: \"%s\" \n", m_scriptName);
}

// Another script starts from nothing: no entity and none of the settings the old one made. The mouse
// cursor, clear colour, automatic line breaks and image quality are settings of the game and stay.
void Parser::resetSystemStateForNewScript() {
    // Entities go even when there are no system variables; everything below needs them.
    CObjMgr::GetInstance()->RemoveEntities();
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return;
    }
    // The game may have no backlog, hence the null test.
    if (auto& backlog = Core::Entities()->pBacklog) {
        backlog->reset();
    }
    // The defaults come from a newly built SysVars, so a changed default there applies here too. A
    // new setting that belongs to the script must be added to this list, or it survives the change
    // of script.
    const SysVars fresh;
    sysVars->backlogShown = fresh.backlogShown;
    sysVars->keyTriggers.clear();
    sysVars->mouseTriggers.clear();
    sysVars->animations = fresh.animations;
    sysVars->macros = fresh.macros;
    sysVars->buttonDefaults = fresh.buttonDefaults;
    sysVars->backlogTextbox = fresh.backlogTextbox;
    sysVars->curUseTextareaName = fresh.curUseTextareaName;
    sysVars->textAutoWait = fresh.textAutoWait;
    sysVars->variables = fresh.variables;
    LogMgr::GetInstance()->Print(L"[Parser::setScriptText] script rest. EDITOR MODE: RESETTING SYSVARS \n");
}

} // namespace kst
