#include "98.Managers/VarParser/VarParser.h"

namespace kst {

VarParser::Evaluation VarParser::Evaluate(const ExprTokens&) const {
    return {};
}
Token VarParser::EvalIdentifier(const std::wstring&) const {
    return Token::Undefined();
}

} // namespace kst
