// Script variables: how any name becomes a value, the assignment commands with their operators, the
// global variables' part of the global file, and `if`.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "97.CmdHandlers/SaveSlots.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/VarParser/GlobalVarsFile.h"
#include "98.Managers/VarParser/VarParser.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"

namespace kst::CmdHandlers {

namespace {

// The word handed back for a name without a usable value. It is an ordinary string, so callers of
// getVariableValue must compare with it to notice a failure.
constexpr const wchar_t kUndefined[] = L"undefined";
// This is also the beginning of the longer prefix below, so one test in getVariableValue catches
// both forms and saveSlotInformation tells them apart. Their lengths, 11 and 14, are repeated
// there as numbers and must change with them.
constexpr const wchar_t kSaveInfoPrefix[] = L"qv_saveinfo";
constexpr const wchar_t kSaveInfoTextPrefix[] = L"qv_saveinfoStr";

std::shared_ptr<Parser> currentParser() {
    // The count is checked before the current parser is requested, so callers get null when no
    // script is running.
    auto* parsers = ParserMgr::GetInstance();
    return parsers->getParserCount() > 0 ? parsers->CurParser() : nullptr;
}

// In the editor the main script shows the scene of a line; its variable lines must not change the
// values the editor reads back.
bool mainScriptInEditor() {
    if (Core::isGameMode()) {
        return false;
    }
    // With no parser the answer is false, so an assignment made outside a running script goes
    // through. Scripts of other types may also assign in the editor.
    auto parser = currentParser();
    return parser && parser->getScriptType() == ScriptType::MAIN;
}

// The pointer leads into the recorded tables. Use it before storeVariable pushes another one, and
// do not keep it across that call.
const VariableTable* currentTable() {
    auto* sysVars = Core::SysVars();
    return sysVars ? &sysVars->variables.getCurrent() : nullptr;
}

const VarRecord* findVariable(const std::wstring& name) {
    const auto* table = currentTable();
    if (!table) {
        return nullptr;
    }
    auto found = table->find(name);
    return found == table->end() ? nullptr : &found->second;
}

// A record of any other type reads as undefined, whatever its literal says.
bool hasKnownType(const VarRecord& record) {
    // The test relies on NUMBER being the first and FALSE_VALUE the last of the valid types in
    // VarType; a type added outside that span would read as undefined.
    return record.type >= static_cast<std::uint8_t>(VarType::NUMBER) &&
           record.type <= static_cast<std::uint8_t>(VarType::FALSE_VALUE);
}

bool isNumberVariable(const VarRecord* record) {
    return record && record->type == static_cast<std::uint8_t>(VarType::NUMBER);
}

// A literal that must be a number: text gets the number test's warning, a number beyond the int range
// saturates.
bool readNumber(const std::wstring& literal, int& value) {
    return NHelper::areNumbers(literal) && NHelper::parseInt(literal, value);
}

// ---- save-slot information ----

std::wstring saveSlotInformation(const std::wstring& name) {
    if (!isNumberVariable(findVariable(QV_SLOTS_PER_PAGE))) {
        return kUndefined;
    }
    // The longer prefix has to be tested here, because a text request also matches the short one.
    // "qv_saveinfoStr3" and "qv_saveinfo3" both leave "3" as the slot, but ask for the saved text
    // and the save date.
    const bool wantsText = NHelper::startsWith(name, kSaveInfoTextPrefix);
    const std::wstring slotText = name.substr(wantsText ? 14 : 11);
    if (!NHelper::areNumbers(slotText)) {
        return kUndefined;
    }
    const int slot = getSaveSlotIndex(slotText);
    if (slot < 0) {
        ReportFailedCheck("actual_slot_num >= 0", "CmdHandlerVar", __LINE__, "getVariableValue");
    }
    pugi::xml_document document;
    const std::wstring path =
        Core::SysVars()->writeDirectory + saveSlotStem(slot) + L".xml";
    if (!NHelper::loadXmlFile(document, path, true)) {
        return L"";
    }
    const char* attribute = wantsText ? "saveCurText" : "saveDate";
    // The quotes make the result a string literal, like any text value of a script. A missing node
    // or attribute reads as empty text in pugixml, so it still yields a quoted value.
    return L"\"" + NHelper::s2ws(document.child("Info").attribute(attribute).value()) + L"\"";
}

// ---- the other kinds of name ----

std::optional<std::wstring> timeKeywordValue(const std::wstring& name) {
    static const std::pair<const wchar_t*, const wchar_t*> kTimeKeywords[] = {
        {L"CmdOptions_curYear", L"%y"}, {L"CmdOptions_curMonth", L"%m"}, {L"CmdOptions_curDay", L"%d"},
        {L"CmdOptions_curHour", L"%H"}, {L"CmdOptions_curMin", L"%M"},   {L"CmdOptions_curSec", L"%S"},
    };
    const auto* commands = CCommandMgr::GetInstance();
    // The names are compared with the display strings current at the time of the call, so the word
    // a script must use follows the command table and not the keys above.
    for (const auto& [key, format] : kTimeKeywords) {
        if (commands->getDisplayString(key) == name) {
            return NHelper::formatCurrentTime(format);
        }
    }
    return std::nullopt;
}

std::optional<std::wstring> parameterValue(const std::wstring& name) {
    auto parser = currentParser();
    if (!parser) {
        return std::nullopt;
    }
    // The first parameter with the name wins.
    for (const auto& [parameter, value] : parser->getScriptVars()) {
        if (parameter == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::wstring quotedWithoutLineBreaks(std::wstring text) {
    // A value has to fit on one script line. Breaks are removed without putting a space in their
    // place, so two lines "ab" and "cd" become "abcd".
    text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\n' || c == L'\r'; }),
               text.end());
    return L"\"" + text + L"\"";
}

// A variable shadows an entity of the same name: the registry answers with the variable placeholder,
// which counts as no entity here.
std::optional<std::wstring> entityValue(const std::wstring& name) {
    auto entity = getEntityWithName(name);
    if (!entity || entity->getType() == NType::VARIABLE) {
        return std::nullopt;
    }
    if (auto textbox = std::dynamic_pointer_cast<NTextbox>(entity)) {
        // This is a reference, so the trim changes the textbox's own states and not a copy.
        auto& states = textbox->getTextStates();
        states.trim();
        if (!states.empty()) {
            return quotedWithoutLineBreaks(states.getCurrent().getText());
        }
    }
    // Any other entity, and a textbox without states, has its mere existence as its value, which
    // lets a condition test whether it is there.
    return std::wstring(L"true");
}

// ---- assignments ----

void logRangeMismatch(const VarRecord& existing, VarRange wanted) {
    LogMgr::GetInstance()->Print(
        L"[CmdHandlers::ExecuteVarSet] ERROR. \nexisting var range:%d != wanted range:%d \n",
        static_cast<int>(existing.range), static_cast<int>(wanted));
}

std::optional<Token> randomRightHandSide(const TokenList& tokens) {
    // The expected line is command, name, operator, random, bound. Only the drawn number is
    // returned, so the operator still applies to it: "+= random 6" adds the draw to the old value.
    if (tokens.size() < 5) {
        return std::nullopt;
    }
    int bound = 0;
    if (!readNumber(tokens[4], bound)) {
        return std::nullopt;
    }
    // No draw from 0 down to a negative bound has a meaning a script could rely on.
    if (bound < 0) {
        LogMgr::GetInstance()->Print(
            L"[CmdHandlers::ExecuteVarSet] ERROR. \nrandom bound:%s is negative. var:'%s' keeps its value \n",
            tokens[4], tokens[1]);
        return std::nullopt;
    }
    return Token::Number(NHelper::randomInt(0, bound));
}

std::optional<Token> rightHandSide(const TokenList& tokens) {
    if (tokens[3] == L"random") {
        return randomRightHandSide(tokens);
    }
    // Everything after the operator is one expression, however many tokens it was split into.
    const TokenList valueTokens(tokens.begin() + 3, tokens.end());
    Token value = VarParser::GetInstance()->Calc(NHelper::joinTokens(valueTokens));
    // A failed expression is refused like an unknown name: storing the word invalid would turn the
    // variable into a string that no later number operator accepts.
    if (value.type == TokenType::UNDEFINED || value.type == TokenType::INVALID) {
        LogMgr::GetInstance()->Print(L"[CmdHandlers::ExecuteVarSet] ERROR. \nrhs type:%s \n",
                                     TokenTypeName(value.type));
        return std::nullopt;
    }
    return value;
}

std::wstring withoutQuotes(const std::wstring& literal) {
    // The length test keeps a single quote mark from counting as both the opening and the closing
    // one. Only the outer pair is removed.
    if (literal.size() >= 2 && literal.front() == L'"' && literal.back() == L'"') {
        return literal.substr(1, literal.size() - 2);
    }
    return literal;
}

void logInvalidPair(const Token& left, const Token& right) {
    LogMgr::GetInstance()->Print(
        L"[CmdHandlers::ExecuteVarSet] ERROR. \ninvalid pair. lhs type:%s, rhs type:%s \n",
        TokenTypeName(left.type), TokenTypeName(right.type));
}

std::optional<Token> assign(const Token& left, const Token& right) {
    // A new variable accepts a value of any type. An existing one keeps its type, so a variable
    // holding 5 refuses a text and stays 5.
    const bool newVariable = left.type == TokenType::BLANK || left.type == TokenType::UNDEFINED;
    if (!newVariable && !Token::SameType(left, right)) {
        LogMgr::GetInstance()->Print(L"[CmdHandlers::ExecuteVarSet] ERROR. \nlhs type:%s != rhs type:%s \n",
                                     TokenTypeName(left.type), TokenTypeName(right.type));
        return std::nullopt;
    }
    return right;
}

// Integer arithmetic that cannot overflow: the exact result saturates to the int range.
std::optional<std::int64_t> arithmetic(wchar_t op, std::int64_t left, std::int64_t right) {
    // The operands come from int values, so even the largest product fits in 64 bits. Division
    // cuts toward zero: -7 / 2 gives -3 and -7 % 2 gives -1. The lowest int divided by -1 also
    // fits here and is limited by the caller. A zero divisor gives no result.
    switch (op) {
    case L'+':
        return left + right;
    case L'-':
        return left - right;
    case L'*':
        return left * right;
    case L'/':
        return right == 0 ? std::nullopt : std::optional<std::int64_t>(left / right);
    case L'%':
        return right == 0 ? std::nullopt : std::optional<std::int64_t>(left % right);
    default:
        return std::nullopt;
    }
}

std::optional<Token> numberOperator(const std::wstring& op, const Token& left, const Token& right,
                                    const std::wstring& name) {
    int a = 0;
    int b = 0;
    if (!readNumber(left.literal, a) || !readNumber(right.literal, b)) {
        return std::nullopt;
    }
    // The first character of the compound operator selects the operation, "+=" giving '+'.
    // applyOperator has already refused unknown operators, so an empty result can only mean a zero
    // divisor.
    auto result = arithmetic(op[0], a, b);
    if (!result) {
        LogMgr::GetInstance()->Print(
            L"[CmdHandlers::ExecuteVarSet] ERROR. \noperator:'%s' by zero. var:'%s' keeps its value \n", op,
            name);
        return std::nullopt;
    }
    // The limit is applied once, to the exact result: 2000000000 + 2000000000 gives 2147483647 and
    // does not wrap to a negative number.
    return Token::Number(static_cast<int>(
        std::clamp<std::int64_t>(*result, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

bool isNumberOperator(const std::wstring& op) {
    return op == L"+=" || op == L"-=" || op == L"*=" || op == L"/=" || op == L"%=";
}

std::optional<Token> applyOperator(const std::wstring& op, const Token& left, const Token& right,
                                   const std::wstring& name) {
    // Plain assignment is the only operator that accepts a variable without a value. For the
    // others a new variable is still blank, so "+=" on an unknown name ends as an invalid pair.
    if (op == L"=") {
        return assign(left, right);
    }
    if (!isNumberOperator(op)) {
        LogMgr::GetInstance()->Print(L"[CmdHandlers::ExecuteVar] ERROR: \noperator:'%s' DOES NOT EXIST \n",
                                     op);
        return std::nullopt;
    }
    if (op == L"+=" && left.type == TokenType::STRING && right.type == TokenType::STRING) {
        // The inner quotes are dropped so that the result has one pair: "ab" += "cd" stores
        // "abcd".
        return Token{TokenType::STRING,
                     L"\"" + withoutQuotes(left.literal) + withoutQuotes(right.literal) + L"\""};
    }
    if (left.type != TokenType::NUMBER || right.type != TokenType::NUMBER) {
        logInvalidPair(left, right);
        return std::nullopt;
    }
    return numberOperator(op, left, right, name);
}

// Every assignment records a whole table for the current line, so that the editor shows each line
// with the values it saw.
void storeVariable(SysVars& sysVars, const std::wstring& name, VarRecord record) {
    // The change is made to a copy, since editing the current table in place would also alter what
    // an earlier line recorded.
    VariableTable table = sysVars.variables.getCurrent();
    table[name] = std::move(record);
    sysVars.variables.push(std::move(table));
}

void writeSettingVariable(const std::wstring& name, const std::wstring& literal) {
    pugi::xml_document document;
    // The whole document is loaded, changed and saved to keep the other settings. If loading fails
    // nothing is saved, so the file is not replaced by one holding this variable alone.
    if (!NHelper::loadSettingsXml(document)) {
        return;
    }
    auto gameSettings = NHelper::childOrNew(NHelper::childOrNew(document, "Marrowind"), "GameSettings");
    NHelper::attributeOrNew(gameSettings, NHelper::ws2s(name).c_str())
        .set_value(NHelper::ws2s(literal).c_str());
    NHelper::saveSettingsXml(document);
}

} // namespace

// The order of the tests is the order of precedence, and the first kind that matches decides.
// Literals come back unchanged, quotes included; a leading quote mark is enough to count as one.
std::wstring getVariableValue(const std::wstring& name) {
    if (name.empty()) {
        LogMgr::GetInstance()->Print(L"[getVariableValue] WARNING: var name is of length < 0 \n");
        return kUndefined;
    }
    if (name[0] == L'\'' || name[0] == L'"' || NHelper::areNumbers(name)) {
        return name;
    }
    if (NHelper::startsWith(name, kSaveInfoPrefix)) {
        return saveSlotInformation(name);
    }
    if (auto time = timeKeywordValue(name)) {
        return *time;
    }
    // An underscore only gives script parameters the first chance. If none has the name, the
    // search goes on with entities and variables.
    if (name[0] == L'_') {
        if (auto parameter = parameterValue(name)) {
            return *parameter;
        }
    }
    if (auto entity = entityValue(name)) {
        return *entity;
    }
    if (const VarRecord* variable = findVariable(name)) {
        // A record of unknown type is reported as undefined without the warning below, which is
        // kept for names found nowhere.
        return hasKnownType(*variable) ? variable->literal : kUndefined;
    }
    LogMgr::GetInstance()->Print(L"[getVariableValue] WARNING: value:'%s' DOES NOT EXIST \n", name);
    return kUndefined;
}

// The shared body of the assignment commands. Nothing is stored until every step has succeeded, so
// a failure at any point leaves the variable with its old value.
void ExecuteVarSet(const TokenList& tokens, VarRange range) {
    auto* sysVars = Core::SysVars();
    // At least four tokens are needed: command, name, operator and the beginning of the value.
    if (tokens.size() < 4 || !sysVars || mainScriptInEditor()) {
        return;
    }
    const std::wstring& name = tokens[1];
    Token left = Token::Blank();
    if (const VarRecord* existing = findVariable(name)) {
        // The first assignment fixes the range of a name. Another command may not reassign it, so
        // one name cannot exist in two ranges.
        if (existing->range != static_cast<std::uint8_t>(range)) {
            logRangeMismatch(*existing, range);
            return;
        }
        left = Token::FromVarRecord(*existing);
    }
    auto right = rightHandSide(tokens);
    if (!right) {
        return;
    }
    auto result = applyOperator(tokens[2], left, *right, name);
    if (!result) {
        return;
    }
    VarRecord record = result->ToVarRecord(range);
    // The literal is copied because the record is moved away in the next step and the settings
    // file still needs the text.
    const std::wstring literal = record.literal;
    storeVariable(*sysVars, name, std::move(record));
    if (range == VarRange::SETTING) {
        writeSettingVariable(name, literal);
    }
}

void ExecuteVar(const TokenList& tokens) {
    ExecuteVarSet(tokens, VarRange::VAR);
}

void ExecuteDataVar(const TokenList& tokens) {
    ExecuteVarSet(tokens, VarRange::DATAVAR);
}

// This changes only the table in memory; ExecuteSaveGlobalVars is what brings global variables
// into their file.
void ExecuteGlobalVar(const TokenList& tokens) {
    ExecuteVarSet(tokens, VarRange::GLOBALVAR);
}

void ExecuteSaveGlobalVars(const TokenList& /*tokens*/) {
    const auto* table = currentTable();
    if (!Core::isGameMode() || !table) {
        return;
    }
    pugi::xml_document document;
    // The existing document is loaded first and then updated. A failed load ends the command, so
    // nothing is written over the file.
    if (!GlobalVarsFile::load(document)) {
        return;
    }
    GlobalVarsFile::writeGlobalVariables(document, *table);
    GlobalVarsFile::save(document);
}

void ExecuteIf(const TokenList& tokens) {
    auto parser = currentParser();
    if (tokens.size() < 2 || !parser || mainScriptInEditor()) {
        return;
    }
    // The condition was evaluated by the dispatcher, so the line arrives as: if, true or false, tokens.
    const std::wstring elseWord = CCommandMgr::GetInstance()->getDisplayString(L"CmdOptions_else");
    const auto thenBegin =
        tokens.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(tokens.size()));
    // The first else word splits the line, even if a nested condition follows. "if true a b else c
    // d" runs "a b", and with false it runs "c d". An empty else word means that there is no
    // second half.
    const auto elseAt = elseWord.empty() ? tokens.end() : std::find(thenBegin, tokens.end(), elseWord);
    // Only the exact word true selects the first half; any other value, undefined included,
    // selects the second. Without an else that half is empty and nothing runs.
    TokenList chosen = tokens[1] == L"true"
                           ? TokenList(thenBegin, elseAt)
                           : TokenList(elseAt == tokens.end() ? elseAt : elseAt + 1, tokens.end());
    if (chosen.empty()) {
        return;
    }
    // The parser's stored tokens are replaced before the command runs, because a handler may
    // compare its own tokens with them, as ExecuteMove does in the editor.
    parser->SetParseTokens(chosen);
    std::wstring line = NHelper::joinTokens(chosen);
    // The chosen half is a command whatever the scenario mode: the `if` line itself was one.
    parser->ParseTokens(line, chosen, true);
}

} // namespace kst::CmdHandlers
