#pragma once
// A value of the expression language, or one of its operators: a kind and the literal text.
#include <string>
#include <vector>

#include "98.Managers/VarParser/VarRecord.h"

namespace kst {

enum class TokenType : int {
    UNDEFINED = 0,
    INVALID = 1,
    BLANK = 2,
    OBJECT = 3,
    NUMBER = 4,
    STRING = 5,
    IDENTIFIER = 6,
    ASSIGN = 7,
    PLUS = 8,
    MINUS = 9,
    NOT = 10,
    MULTIPLY = 11,
    DIVIDE = 12,
    MODULO = 13,
    UNARY_PLUS = 14,
    UNARY_MINUS = 15,
    UNARY_NOT = 16,
    LESS = 21,
    GREATER = 22,
    LESS_EQUAL = 23,
    GREATER_EQUAL = 24,
    BIT_OR = 25,
    BIT_AND = 26,
    OR = 27,
    AND = 28,
    EQUAL = 29,
    NOT_EQUAL = 30,
    PAREN_OPEN = 31,
    PAREN_CLOSE = 32,
    LET = 35,
    TRUE = 36,
    FALSE = 37,
};

// "UNDEFINED" … "IDENTIFIER" for the value kinds 0 to 6, "other" for everything else.
std::wstring TokenTypeName(TokenType type);

struct Token {
    TokenType type = TokenType::UNDEFINED;
    std::wstring literal = L"undefined";

    static Token Undefined() { return {TokenType::UNDEFINED, L"undefined"}; }
    static Token Invalid() { return {TokenType::INVALID, L"invalid"}; }
    static Token Blank() { return {TokenType::BLANK, L""}; }
    static Token True() { return {TokenType::TRUE, L"true"}; }
    static Token False() { return {TokenType::FALSE, L"false"}; }
    static Token Boolean(bool value) { return value ? True() : False(); }
    static Token Number(int value);

    // A stored or looked-up text as a value: empty is BLANK, a number is a NUMBER (its integer part),
    // a quoted text a STRING, the words true and false; anything else is INVALID.
    static Token FromLiteral(const std::wstring& text);
    static Token FromVarRecord(const VarRecord& record);
    VarRecord ToVarRecord(VarRange range) const;

    // Equal kinds; true and false count as one kind.
    static bool SameType(const Token& a, const Token& b);

    bool isBoolean() const { return type == TokenType::TRUE || type == TokenType::FALSE; }
    bool operator==(const Token& other) const { return type == other.type && literal == other.literal; }
    bool operator!=(const Token& other) const { return !(*this == other); }
};

using ExprTokens = std::vector<Token>;

} // namespace kst
