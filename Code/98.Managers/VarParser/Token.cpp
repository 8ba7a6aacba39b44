#include "98.Managers/VarParser/Token.h"

namespace kst {

std::wstring TokenTypeName(TokenType type) {
    switch (type) {
    case TokenType::UNDEFINED:
        return L"UNDEFINED";
    case TokenType::INVALID:
        return L"INVALID";
    case TokenType::BLANK:
        return L"BLANK";
    case TokenType::OBJECT:
        return L"OBJECT";
    case TokenType::NUMBER:
        return L"NUMBER";
    case TokenType::STRING:
        return L"STRING";
    case TokenType::IDENTIFIER:
        return L"IDENTIFIER";
    default:
        return L"other";
    }
}

Token Token::Number(int value) {
    return {TokenType::NUMBER, std::to_wstring(value)};
}

Token Token::FromLiteral(const std::wstring&) {
    return Invalid();
}

Token Token::FromVarRecord(const VarRecord& record) {
    switch (static_cast<VarType>(record.type)) {
    case VarType::NUMBER:
        return {TokenType::NUMBER, record.literal};
    case VarType::STRING:
        return {TokenType::STRING, record.literal};
    case VarType::TRUE_VALUE:
        return {TokenType::TRUE, record.literal};
    case VarType::FALSE_VALUE:
        return {TokenType::FALSE, record.literal};
    }
    return {TokenType::UNDEFINED, record.literal};
}

VarRecord Token::ToVarRecord(VarRange range) const {
    VarType stored = VarType::STRING;
    switch (type) {
    case TokenType::NUMBER:
        stored = VarType::NUMBER;
        break;
    case TokenType::TRUE:
        stored = VarType::TRUE_VALUE;
        break;
    case TokenType::FALSE:
        stored = VarType::FALSE_VALUE;
        break;
    default:
        break;
    }
    return {static_cast<std::uint8_t>(stored), static_cast<std::uint8_t>(range), literal};
}

bool Token::SameType(const Token& a, const Token& b) {
    return a.type == b.type || (a.isBoolean() && b.isBoolean());
}

} // namespace kst
