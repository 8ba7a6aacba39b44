// Expressions: the input, as UTF-8 text, goes through the three ways scripts evaluate: "{{ }}"
// substitution, the parenthesised groups of a command line (the conditions of `if`) and the evaluation
// of a whole expression (the value of `var`), with variables of every kind defined.
#include <cstddef>
#include <cstdint>

#include "98.Managers/VarParser/VarParser.h"
#include "Core.h"
#include "FuzzGame.h"
#include "NovelState.h"

using namespace kst;

namespace {

void defineVariables() {
    auto& table = Core::SysVars()->variables.getCurrent(true);
    auto define = [&table](const wchar_t* name, VarType type, VarRange range, const wchar_t* literal) {
        table[name] = VarRecord{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(range), literal};
    };
    define(L"n", VarType::NUMBER, VarRange::VAR, L"12");
    define(L"f", VarType::NUMBER, VarRange::DATAVAR, L"-2.5");
    define(L"big", VarType::NUMBER, VarRange::VAR, L"2147483647");
    define(L"s", VarType::STRING, VarRange::VAR, L"\"text\"");
    define(L"empty", VarType::STRING, VarRange::GLOBALVAR, L"\"\"");
    define(L"yes", VarType::TRUE_VALUE, VarRange::VAR, L"true");
    define(L"no", VarType::FALSE_VALUE, VarRange::VAR, L"false");
    define(L"qv_sysTextSpeed", VarType::NUMBER, VarRange::SETTING, L"30");
    // A record whose type is no type: the table can hold one after a damaged global file.
    table[L"odd"] = VarRecord{9, 0, L"?"};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::FuzzGame::instance();
    Core::InitPreviewNovelState();
    Core::CoreVars()->gameMode = true;
    defineVariables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = NHelper::s2ws(fuzz::bytesOf(data, size));
    const auto* parser = VarParser::GetInstance();
    parser->ReplaceBraces(text);
    parser->EvalParentheses(text);
    parser->Calc(text);
    return 0;
}
