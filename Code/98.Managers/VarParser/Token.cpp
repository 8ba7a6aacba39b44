/*
 * Turns values into tokens and back: from an int, from literal text in a script's notation, and
 * from and to the stored variable record. A token is a type plus its text, and the text is what
 * passes between the forms. Text that fits no literal form gives an invalid token, not an error.
 */
#include "98.Managers/VarParser/Token.h"

#include "Utility/NHelper.h"

namespace kst {

// Types without a case of their own, TRUE and FALSE among them, give "other".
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

// Decimal digits by hand: std::to_wstring goes through vswprintf, which dominates a calculation.
Token Token::Number(int value) {
    // Room enough for the longest int, -2147483648, which takes 11 characters.
    wchar_t digits[12];
    wchar_t* end = digits + 12;
    wchar_t* begin = end;
    // Negated as unsigned, because the magnitude of the smallest int does not fit in an int.
    auto magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // Digits come out lowest first, so the buffer fills from its end. The body runs at least once,
    // which makes 0 come out as "0".
    do {
        *--begin = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *--begin = L'-';
    }
    return {TokenType::NUMBER, std::wstring(begin, end)};
}

Token Token::FromLiteral(const std::wstring& text) {
    if (text.empty()) {
        return Blank();
    }
    // The token's text is rebuilt from the parsed int, not copied from the input.
    if (NHelper::areNumbers(text)) {
        int value = 0;
        NHelper::parseInt(text, value);
        return Number(value);
    }
    if (text.front() == L'"') {
        // The quotes stay part of the literal. The size check rejects a lone quote, which is its
        // own first and last character.
        return text.size() >= 2 && text.back() == L'"' ? Token{TokenType::STRING, text} : Invalid();
    }
    if (text == L"true") {
        return True();
    }
    if (text == L"false") {
        return False();
    }
    return Invalid();
}

// Takes the stored text unchecked; a type byte that matches no case gives UNDEFINED.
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

// Whatever is not a number or a boolean is stored as a string, so an invalid or blank token reads
// back as STRING.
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

// TRUE and FALSE are separate token types but count as one here.
bool Token::SameType(const Token& a, const Token& b) {
    return a.type == b.type || (a.isBoolean() && b.isBoolean());
}

} // namespace kst
