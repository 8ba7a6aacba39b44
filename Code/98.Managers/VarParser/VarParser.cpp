#include "98.Managers/VarParser/VarParser.h"

#include "Utility/Singleton.h"

namespace kst {

VarParser* VarParser::GetInstance() {
    return Singleton<VarParser>::get();
}

std::wstring VarParser::ReplaceBraces(const std::wstring& line) const {
    return line;
}
std::wstring VarParser::EvalParentheses(const std::wstring& line) const {
    return line;
}
Token VarParser::Calc(const std::wstring&) const {
    return Token::Blank();
}
ExprTokens VarParser::Tokenize(const std::wstring&) const {
    return {};
}

} // namespace kst
