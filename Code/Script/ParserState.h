/*
 * Defines the states that tell whether a parser reads on, has finished or waits, and the types a
 * script can have.
 */
#pragma once
#include <cstdint>

namespace kst {

enum class ParserState : std::uint8_t {
    PARSE_STOP = 0,
    PARSE_CONT = 1,
    PARSE_FIN = 2,
    PARSE_SCRIPT_FIN = 3,
    SYNC_EXEC = 5,
    WAIT_CMDFIN = 6,
    WAIT_BTNSEL = 7,
    WAIT_MSGBOXSEL = 8,
    WAIT_MOVIEFIN = 9,
    WAIT_MOVIEFIN_USERCANEND = 10,
    WAIT_TEXTINPUT = 11,
    WAIT_PREVENT_CONTINUE = 12,
};

enum class ScriptType : std::uint8_t { MAIN = 1, SUB = 2, MSGBOX = 5 };

} // namespace kst
