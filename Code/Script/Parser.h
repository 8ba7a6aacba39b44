#pragma once
// One script being read.
#include <memory>
#include <string>

#include "Script/ParserState.h"

namespace kst {

class Parser : public std::enable_shared_from_this<Parser> {
public:
    Parser(std::wstring scriptName, std::wstring scriptText, int stackIndex, ScriptType type);

    ParserState getParserState() const { return m_ParserState; }
    // A parser whose script has finished stays finished.
    void setParserState(ParserState state);

    int getCurLine() const { return m_curLine; }
    void JumpToLine(int line) { m_curLine = line; }
    int getStackIndex() const { return m_stackIndex; }
    ScriptType getScriptType() const { return m_scriptType; }
    const std::wstring& getScriptName() const { return m_scriptName; }
    const std::wstring& getScriptText() const { return m_scriptText; }

    void ReadScript(int untilLine);
    void SaveCurReadlineTracker() {}

private:
    std::wstring m_scriptName;
    std::wstring m_scriptText;
    int m_stackIndex;
    ScriptType m_scriptType;
    int m_curLine = 0;
    ParserState m_ParserState = ParserState::PARSE_STOP;
};

} // namespace kst
