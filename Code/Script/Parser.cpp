#include "Script/Parser.h"

namespace kst {

Parser::Parser(std::wstring scriptName, std::wstring scriptText, int stackIndex, ScriptType type)
    : m_scriptName(std::move(scriptName)), m_scriptText(std::move(scriptText)), m_stackIndex(stackIndex),
      m_scriptType(type) {}

void Parser::setParserState(ParserState state) {
    if (m_ParserState == ParserState::PARSE_SCRIPT_FIN) {
        return;
    }
    m_ParserState = state;
}

// Reading commands arrives with the interpreter; until then a script is read as a whole at once.
void Parser::ReadScript(int /*untilLine*/) {
    setParserState(ParserState::PARSE_FIN);
}

} // namespace kst
