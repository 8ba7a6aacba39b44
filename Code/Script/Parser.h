#pragma once
// One script being read: its whole text, the line reached, the state that says whether reading may go
// on or what it waits for, and what belongs to this one reading (tokens, read ranges, parameters of a
// called script, scenario mode, the running wait). Parsers live on ParserMgr's stack; only the top one
// reads.
#include <chrono>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "80.Obj/Entity/LineStateMap.h"
#include "Script/LabelIndex.h"
#include "Script/ParserClock.h"
#include "Script/ParserState.h"
#include "Script/ReadLineTracker.h"
#include "Utility/NHelper.h"

namespace kst {

class Parser : public std::enable_shared_from_this<Parser> {
public:
    using ScriptVars = std::vector<std::pair<std::wstring, std::wstring>>;

    Parser(std::wstring scriptName, const std::wstring& scriptText, ScriptType type);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // ---- place on the stack (set by ParserMgr) ----
    int GetParserIndex() const { return m_parserIndex; }
    void SetParserIndex(int index) { m_parserIndex = index; }
    // ParserMgr calls this when it removes the parser; a read loop still running on it then stops.
    void markRemovedFromStack();
    // A parser kept aside and pushed again (the editor's, after a load in test play) reads again.
    void markBackOnStack() { m_removedFromStack = false; }
    bool isRemovedFromStack() const { return m_removedFromStack; }
    bool IsCoveredBySubParser() const;

    // ---- script ----
    std::wstring GetScriptName() const { return m_scriptName; }
    const std::wstring& getScriptName() const { return m_scriptName; }
    std::wstring GetScriptText() const { return m_infile.str(); }
    std::wstring getScriptText() const { return m_infile.str(); }
    // The type the parser acts as now: a line the Lua bridge runs acts as a sub-script line.
    ScriptType getScriptType() const { return m_lineScriptType.value_or(m_scriptType); }
    // The type of the script itself, whatever line is running: what a save slot records.
    ScriptType getOwnScriptType() const { return m_scriptType; }
    void setScriptType(ScriptType type) { m_scriptType = type; }
    // The Lua bridge runs its lines as sub-script lines for their duration; empty ends that.
    void setLineScriptType(std::optional<ScriptType> type) { m_lineScriptType = type; }
    std::optional<ScriptType> getLineScriptType() const { return m_lineScriptType; }
    bool CheckScriptLoaded();
    // True once no character is left to read; a final line feed does not count as another line.
    bool isTextAtEnd();

    // ---- reading position ----
    // The line being executed while reading; between reads the last line executed.
    int getCurLine() const { return m_readLineNo; }
    void setCurLine(int line) { m_readLineNo = line; }
    int getRefLine() const { return m_refLine; }
    void setRefLine(int line) { m_refLine = line; }
    // Positions the reading before `line`, so that the next read executes it.
    void JumpToLine(int line);
    // Positions a text stream at the start of a 1-based line (0: the start).
    static bool GotoLine(std::wistream& stream, unsigned line);

    // ---- state ----
    ParserState getParserState() const { return m_ParserState; }
    // A parser whose script has finished stays finished.
    void setParserState(ParserState state);
    // The wait command and the text lines write the state as it is, bypassing the finished-script rule.
    void setParserStateDirect(ParserState state) { m_ParserState = state; }

    // ---- tokens, scenario mode, parameters, read ranges ----
    const TokenList& getParseTokens() const { return m_parseTokens; }
    void SetParseTokens(TokenList tokens) { m_parseTokens = std::move(tokens); }
    void pushScenarioMode(bool on) { m_scenarioMode.push(on); }
    bool isScenarioMode() { return m_scenarioMode.getCurrent(); }
    void TrimLineStates() { m_scenarioMode.trim(); }
    ScriptVars& getScriptVars() { return m_scriptVars; }
    std::map<int, int>& getReadRanges() { return m_readRanges; }

    // ---- reading ----
    void ReadScript(int untilLine);
    bool ReadScriptBreak();
    // True after a read that stopped only because it had run too long: the frame that follows draws and
    // handles input as if the script waited, and the next one reads on.
    bool yieldedToNextFrame() const { return m_yieldedToNextFrame; }
    void ReadScriptJumpedToLine(int line);
    // Executes one line on this parser; returns the line at which reading goes on. Line and tokens are
    // rewritten in place. An immediate line (triggered from outside) is never text because of scenario
    // mode.
    int ParseTokens(std::wstring& line, TokenList& tokens, bool immediate);
    // For lines run in the middle of other work: the parser's current tokens survive the call.
    int ParseTokensKeepTokens(std::wstring& line, TokenList& tokens, bool immediate);

    // ---- waits ----
    // The per-frame release of waits (game mode only).
    void AutoContScript_ifNeeded();
    void StartTimedWait(int ms);
    ParserClock::TimePoint getWaitStart() const { return m_waitStart; }
    std::int64_t getWaitDuration() const { return m_waitDuration.count(); }
    int getWaitLine() const { return m_waitLine; }
    // Counts the synchronous lines this parser has run; the tweens of a line carry its serial, so that
    // only they end the wait that line began.
    std::uint64_t getSyncSerial() const { return m_syncSerial; }

    // ---- editor ----
    void setScriptText(const std::wstring& name, const std::wstring& text, bool resetToFirstLine);

    // ---- labels, other scripts and parameters ----
    // The line of the label, or -1; found, the stream stands below the label line.
    int GotoBookmark(const std::wstring& name);
    // Replaces the script by another file, at a label when one is named.
    void GoToScript(const std::wstring& scriptName, const std::wstring& labelName);
    // Declares parameters of the script; a name already declared is not added again.
    void SetScriptVarNames(const TokenList& names);
    // Gives the declared parameters the caller's arguments, in order.
    void PushScriptVarNames(const TokenList& arguments);

    // ---- read-line tracker (kept with the global file) ----
    void TrackReadLine();
    bool SaveCurReadlineTracker();
    bool LoadCurReadlineTracker();

private:
    void ResumeStateForRead();
    void ReadLines();
    bool mayYieldToNextFrame() const;
    void reportLongRun();
    std::wstring readNextLine();
    void rewriteReadLine(std::wstring& line);
    void startSynchronousWait(int durationMs);
    void releaseTweenWaitIfIdle();
    bool releaseTimedWaitIfDue();
    void resetSystemStateForNewScript();
    const LabelIndex& labelIndex();
    void replaceTextForJump(const std::wstring& scriptName, const std::wstring& text);
    void endSkippingAtUnreadLine(int line, const ReadLineTracker::Position& position);

    int m_parserIndex = -1;
    int m_readLineNo = 0;
    int m_readUntilLine = 0;
    TokenList m_parseTokens;
    int m_refLine = 0;
    std::wstring m_scriptName;
    std::wstringstream m_infile;
    std::map<int, int> m_readRanges;
    ScriptVars m_scriptVars;
    LineStateMap<bool> m_scenarioMode{false};
    ParserState m_ParserState = ParserState::PARSE_FIN;
    ScriptType m_scriptType;
    std::optional<ScriptType> m_lineScriptType;
    ParserClock::TimePoint m_waitStart{};
    std::chrono::milliseconds m_waitDuration{0};
    int m_waitLine = 0;
    std::uint64_t m_syncSerial = 0;
    bool m_removedFromStack = false;
    bool m_yieldedToNextFrame = false;
    bool m_longRunReported = false; // one warning for a run of yields, not one per frame
    LabelIndex m_labelIndex;        // built from m_infile; dropped whenever the text is replaced
};

} // namespace kst
