// The read loop and the dispatcher: script text becomes command calls.
#include <algorithm>
#include <cwchar>
#include <exception>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/VarParser/VarParser.h"
#include "Core.h"
#include "NovelState.h"
#include "Script/InlineLua.h"
#include "Script/Parser.h"
#include "Script/ParserTrace.h"

namespace kst {

namespace {

// Registration numbers of the commands that the reading itself has to know.
constexpr int kMacroCommand = 10;
constexpr int kLuaCommand = 12;
constexpr int kNewTextCommand = 26;       // "
constexpr int kContinuedTextCommand = 27; // -"
constexpr int kTildeCommand = 28;         // ~

constexpr wchar_t kByteOrderMark = L'\uFEFF';

// A jump loop without a wait would otherwise never hand the frame back: no drawing, no input, no close.
// The figure keeps a frame at a few milliseconds of reading while no sensible script meets it.
constexpr int kLinesBeforeYield = 10000;

std::shared_ptr<NovelCommand> command(int registration) {
    return CCommandMgr::GetInstance()->getCommandSlot(registration);
}

// The macro word is taken once, from the registry as it is when the first line is read.
const std::wstring& macroWord() {
    static const std::wstring word = [] {
        auto macro = command(kMacroCommand);
        return macro ? macro->getTokenCommand() : std::wstring(L"macro");
    }();
    return word;
}

// A line that defines a macro is not rewritten by the macros defined before it.
bool definesMacro(const std::wstring& line) {
    static const std::wstring tildeWord = L"~" + macroWord();
    auto at = line.find(macroWord());
    return at == 0 || at == 1 || line.find(tildeWord) != std::wstring::npos;
}

// Lua code keeps its parentheses: the command word alone tells a Lua line, not what the line contains.
bool isLuaWord(const std::wstring& token) {
    auto lua = command(kLuaCommand);
    if (!lua) {
        return false;
    }
    std::wstring word = (!token.empty() && token[0] == L'.') ? token.substr(1) : token;
    const auto& accepted = lua->getAcceptedTokens();
    return std::find(accepted.begin(), accepted.end(), word) != accepted.end();
}

bool isScreenTransition(const NovelCommand& matched) {
    const auto& word = matched.getEnglishCommand();
    return word == L"screenIn" || word == L"screenOut";
}

bool beginsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

std::size_t firstNonBlank(const std::wstring& line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (!NHelper::isBlank(line[at])) {
            return at;
        }
    }
    return std::wstring::npos;
}

// Scenario mode reads a line as text unless it begins with "~".
bool readsAsCommand(const std::wstring& line, bool scenario) {
    const auto first = firstNonBlank(line);
    return !scenario || (first != std::wstring::npos && line[first] == L'~');
}

void removeCarriageReturns(std::wstring& line) {
    line.erase(std::remove(line.begin(), line.end(), L'\r'), line.end());
}

// Outside scenario mode "//" starts a remark, except right after ":" (an address keeps its scheme).
void stripReadLineComment(std::wstring& line) {
    auto at = line.find(L"//");
    if (at == 0) {
        line.clear();
    } else if (at != std::wstring::npos && line[at - 1] != L':') {
        line.erase(at);
    }
}

// True when a macro restored from a save slot changed the line.
bool applyMacros(std::wstring& line) {
    macroWord(); // fixed by the first line read, whether or not any macro exists yet
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return false;
    }
    const auto& table = sysVars->macros.getCurrent();
    return !table.empty() && !definesMacro(line) && table.apply(line);
}

void logFailedHandler(const NovelCommand& command, const std::wstring& reason, const Parser& where) {
    LogMgr::GetInstance()->Print(
        L"ERROR. [ParseTokens] command:'%s' failed (%s). script-name:%s curline:%i \n",
        command.getEnglishCommand(), reason, where.getScriptName(), where.getCurLine());
}

// A handler that throws (a file that turns out to be a folder, a value no handler foresaw) costs its own
// line, never the game: the line has no further effect and reading goes on.
CommandResult execute(const std::shared_ptr<NovelCommand>& matched, const TokenList& tokens,
                      const std::wstring& line, bool synchronous, const Parser& where) {
    if (!matched) {
        return CommandResult::None();
    }
    // A copy of the handle: a handler that rebuilds the registry must not destroy the running command.
    auto running = matched;
    try {
        return running->Execute(CommandCall{tokens, line, synchronous});
    } catch (const std::exception& failure) {
        logFailedHandler(*running, NHelper::s2ws(failure.what()), where);
    } catch (...) {
        logFailedHandler(*running, L"unknown exception", where);
    }
    return CommandResult::None();
}

} // namespace

void Parser::ReadLines() {
    if (m_ParserState == ParserState::PARSE_FIN) {
        m_ParserState = ParserState::PARSE_CONT;
    }
    std::wstring line;
    TokenList tokens;
    int linesRead = 0;
    while (!ReadScriptBreak()) {
        if (++linesRead > kLinesBeforeYield && mayYieldToNextFrame()) {
            reportLongRun();
            m_yieldedToNextFrame = true;
            return; // still PARSE_CONT: the per-frame release reads on
        }
        TrackReadLine();
        tokens.clear();
        line = readNextLine();
        m_scenarioMode.trim();
        rewriteReadLine(line);
        tokens = NHelper::splitTokens(line, false);
        int nextLine = ParseTokens(line, tokens, false);
        CObjMgr::GetInstance()->CheckEntitiesAreSane();
        if (nextLine != m_readLineNo) {
            ReadScriptJumpedToLine(nextLine);
        }
        ++m_readLineNo;
    }
    m_longRunReported = false;
    if (m_ParserState == ParserState::PARSE_CONT && !IsCoveredBySubParser()) {
        m_ParserState = ParserState::PARSE_FIN;
    }
}

// Only the player reads on in the next frame; the editor reads a script through to the line it shows.
bool Parser::mayYieldToNextFrame() const {
    return Core::isGameMode() && m_ParserState == ParserState::PARSE_CONT;
}

void Parser::reportLongRun() {
    if (m_longRunReported) {
        return;
    }
    m_longRunReported = true;
    LogMgr::GetInstance()->Print(L"WARNING. [Parser::ReadLines] %i lines read without a stop. script:%s "
                                 L"curline:%i. a loop without a wait? reading goes on in the next frame \n",
                                 kLinesBeforeYield, m_scriptName, m_readLineNo);
}

std::wstring Parser::readNextLine() {
    std::wstring line;
    std::getline(m_infile, line);
    return line;
}

// The rewrites of a line read from the text, before it is split: byte-order mark, remark, macros and
// "{{" "}}" expressions, in this order.
void Parser::rewriteReadLine(std::wstring& line) {
    if (!line.empty() && line[0] == kByteOrderMark) {
        line.erase(0, 1);
    }
    if (!line.empty() && (line[0] == L'~' || !isScenarioMode())) {
        stripReadLineComment(line);
    }
    if (applyMacros(line) && readsAsCommand(line, isScenarioMode()) && mayRunInlineLua(line)) {
        LogMgr::GetInstance()->Print(
            L"WARNING. [Parser] a macro from a save slot made a Lua line: dropped. line:%s \n", line);
        line.clear();
    }
    if (line.find(L"{{") != std::wstring::npos) {
        line = VarParser::GetInstance()->ReplaceBraces(line);
    }
}

int Parser::ParseTokens(std::wstring& line, TokenList& tokens, bool immediate) {
    // The handlers below may remove this parser from the stack.
    auto keepAlive = weak_from_this().lock();
    ParserTrace::line(L"[PARSETOKENS] line:%s (scenario:%s) (script:%s, lineNo:%i) \n", line,
                      isScenarioMode() ? L"T" : L"F", m_scriptName, m_readLineNo);
    if (tokens.empty()) {
        ParserTrace::line(L"WARNING. [Parser::ParseTokens] parseTokens.size() == 0. reparsing "
                          L"Parser.completeline \n");
        tokens = NHelper::splitTokens(line, false);
    }

    // "~" ends scenario mode and is no part of the command.
    auto first = firstNonBlank(line);
    if (first != std::wstring::npos && line[first] == L'~') {
        pushScenarioMode(false);
        if (!tokens.empty() && !tokens[0].empty()) {
            tokens[0].erase(0, 1);
        }
        line.erase(0, first + 1);
    }

    m_scenarioMode.trim();
    const bool scenario = isScenarioMode();
    const bool isText = !immediate && scenario;
    if (line.empty() && !isText) {
        return m_readLineNo;
    }

    if (!scenario) {
        auto at = line.find(L"//");
        if (at != std::wstring::npos && at >= 2 && line[at - 1] != L':') {
            line.erase(at);
            if (line[0] == L'~') {
                line.erase(0, 1);
            }
            tokens = NHelper::splitTokens(line, false);
        }
        if (line.size() >= 2 && (beginsWith(line, L"//") || beginsWith(line, L"~//"))) {
            return m_readLineNo;
        }
    }
    removeCarriageReturns(line);

    if (isText) {
        m_parseTokens = tokens;
        if (beginsWith(line, L"\"")) {
            execute(command(kNewTextCommand), tokens, line, false, *this);
        } else {
            if (!beginsWith(line, L"-\"")) {
                line = L"-\"" + line; // a line without a mark continues the text
            }
            execute(command(kContinuedTextCommand), tokens, line, false, *this);
        }
        return m_readLineNo;
    }
    if (tokens.empty()) {
        return m_readLineNo;
    }

    for (int registration : {kNewTextCommand, kContinuedTextCommand}) {
        auto textCommand = command(registration);
        if (textCommand && textCommand->Matches(tokens)) {
            m_parseTokens = tokens;
            execute(textCommand, tokens, line, false, *this);
            pushScenarioMode(true);
            return m_readLineNo;
        }
    }
    auto tilde = command(kTildeCommand);
    if (tilde && tilde->Matches(tokens)) {
        m_parseTokens = tokens;
        execute(tilde, tokens, line, false, *this);
        return m_readLineNo;
    }

    if (isLuaWord(tokens[0])) {
        tokens = NHelper::splitTokens(line, false);
    } else {
        if (line.find_first_of(L"()") != std::wstring::npos) {
            line = VarParser::GetInstance()->EvalParentheses(line);
        }
        tokens = NHelper::splitTokens(line, true);
    }
    if (tokens.empty()) {
        return m_readLineNo;
    }

    bool synchronous = false;
    if (!tokens[0].empty() && tokens[0][0] == L'.') {
        LogMgr::GetInstance()->Print(L"[ParseTokens] SYNC COMMAND wants to be executed \n");
        tokens[0].erase(0, 1);
        synchronous = true;
    }
    m_parseTokens = tokens;

    for (const auto& candidate : CCommandMgr::GetInstance()->getDispatchOrder()) {
        if (!candidate->Matches(tokens)) {
            continue;
        }
        // Screen transitions always wait, with or without the dot.
        const bool waits = synchronous || isScreenTransition(*candidate);
        if (waits) {
            ++m_syncSerial;
        }
        CommandResult result = execute(candidate, tokens, line, waits, *this);
        if (result.kind == CommandResult::Kind::LINE && result.value != 0) {
            return result.value;
        }
        if (result.kind == CommandResult::Kind::DURATION && waits) {
            startSynchronousWait(result.value);
        }
        return m_readLineNo;
    }

    // A script_fin with extra tokens is left alone without a word.
    if (tokens[0] != L"script_fin") {
        LogMgr::GetInstance()->Print(L"WARNING. [ParseTokens] UNKNOWN or INVALID COMMAND:'%s' script-name:%s "
                                     L"curline:%i \n",
                                     tokens[0], m_scriptName, m_readLineNo);
    }
    return m_readLineNo;
}

int Parser::ParseTokensKeepTokens(std::wstring& line, TokenList& tokens, bool immediate) {
    TokenList kept = m_parseTokens;
    int result = ParseTokens(line, tokens, immediate);
    m_parseTokens = std::move(kept);
    return result;
}

} // namespace kst
