#pragma once
// The expression language of scripts: "{{" "}}" substitution, parenthesised groups and the evaluator.
// Operators have no precedence: each level applies its operators strictly in the order they were written
// (2 + 3 * 2 is 10). That order is the language that existing scripts rely on.
#include <deque>
#include <string>

#include "98.Managers/VarParser/Token.h"

namespace kst {

template <class T> class Singleton;

class VarParser {
public:
    // Kept until the process ends; it holds no state between calls.
    static VarParser* GetInstance();

    // The outcome of evaluating a token list; `diagnostic` is the reduction's own log line, if any.
    struct Evaluation {
        Token value = Token::Blank();
        bool ok = true;
        std::wstring diagnostic;
    };

    // Every "{{" … "}}" replaced by its value without quotes. In the editor the main script keeps them.
    std::wstring ReplaceBraces(const std::wstring& line) const;
    // Every outermost "(" … ")" group replaced by its value's literal (strings keep their quotes).
    std::wstring EvalParentheses(const std::wstring& line) const;
    // The value of an expression; INVALID (logged) when it cannot be evaluated, BLANK when empty.
    Token Calc(const std::wstring& expression) const;

    ExprTokens Tokenize(const std::wstring& expression) const;
    Evaluation Evaluate(const ExprTokens& tokens) const;
    // A name's value as a variable; an unknown name is UNDEFINED.
    Token EvalIdentifier(const std::wstring& name) const;

private:
    friend class Singleton<VarParser>;
    VarParser() = default;

    using Queue = std::deque<Token>;
    struct Level {
        Queue operators;
        Queue values;
    };

    Token lexToken(const std::wstring& text, std::size_t& position) const;
    Token lexString(const std::wstring& text, std::size_t& position) const;
    bool Reduce(Level& level, Token& result, std::wstring& diagnostic) const;
    Token resolved(const Token& value) const;
    static bool ApplyUnary(const Token& op, const Token& operand, Token& result);
    static bool ApplyBinary(const Token& op, const Token& left, const Token& right, Token& result);

    // The variable table's text for a name, "undefined" when there is none. The one place that knows
    // where variables live, so the full variable lookup can take its place.
    static std::wstring lookupVariableText(const std::wstring& name);
};

} // namespace kst
