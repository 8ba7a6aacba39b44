/*
 * Works out the value of a token list. Evaluate splits the tokens of a parenthesis level into a
 * queue of operators and a queue of values, parks outer levels on a stack, and has Reduce bring a
 * level down to one token when it closes or the list ends. Reduce looks names up through resolved
 * just before they are used and leaves the calculation to ApplyUnary and ApplyBinary. These return
 * false when the operands do not suit the operator, which Evaluate turns into an INVALID value
 * with ok set to false.
 */
#include <cstdint>
#include <limits>
#include <vector>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/VarParser/VarParser.h"
#include "Core.h"
#include "NovelState.h"

namespace kst {

namespace {

// NOT belongs here although ApplyBinary refuses it: Evaluate asks this about the previous token,
// so in a == !!b the second "!" is still taken as unary.
bool isBinaryOperator(TokenType type) {
    switch (type) {
    case TokenType::ASSIGN:
    case TokenType::PLUS:
    case TokenType::MINUS:
    case TokenType::NOT:
    case TokenType::MULTIPLY:
    case TokenType::DIVIDE:
    case TokenType::MODULO:
    case TokenType::LESS:
    case TokenType::GREATER:
    case TokenType::LESS_EQUAL:
    case TokenType::GREATER_EQUAL:
    case TokenType::BIT_OR:
    case TokenType::BIT_AND:
    case TokenType::OR:
    case TokenType::AND:
    case TokenType::EQUAL:
    case TokenType::NOT_EQUAL:
        return true;
    default:
        return false;
    }
}

bool isUnaryOperator(TokenType type) {
    return type == TokenType::UNARY_PLUS || type == TokenType::UNARY_MINUS || type == TokenType::UNARY_NOT;
}

Token asUnary(const Token& op) {
    switch (op.type) {
    case TokenType::PLUS:
        return {TokenType::UNARY_PLUS, op.literal};
    case TokenType::MINUS:
        return {TokenType::UNARY_MINUS, op.literal};
    default:
        return {TokenType::UNARY_NOT, op.literal};
    }
}

bool canBeUnary(TokenType type) {
    return type == TokenType::PLUS || type == TokenType::MINUS || type == TokenType::NOT;
}

// Decimal digits with an optional leading minus, saturated to the int range.
int readNumber(const std::wstring& literal) {
    std::size_t i = 0;
    const bool negative = !literal.empty() && literal[0] == L'-';
    if (negative || (!literal.empty() && literal[0] == L'+')) {
        i = 1;
    }
    // The limit is 2147483648 for a negative number and 2147483647 otherwise, held in 64 bits
    // because the first does not fit an int. Stopping at the limit also keeps the magnitude from
    // overflowing however long the digits run: 9999999999 reads as 2147483647.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                        : std::numeric_limits<int>::max();
    std::int64_t magnitude = 0;
    for (; i < literal.size() && literal[i] >= L'0' && literal[i] <= L'9'; ++i) {
        magnitude = magnitude * 10 + (literal[i] - L'0');
        if (magnitude >= limit) {
            magnitude = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Two's complement wrap-around, as the scripts were written against.
int wrap(std::uint32_t bits) {
    // Bit patterns above 2147483647 stand for negative values: 2147483647 + 1 arrives as
    // 2147483648, and taking off 4294967296 gives -2147483648.
    return static_cast<int>(
        static_cast<std::int64_t>(bits) -
        (bits > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ? (1LL << 32) : 0));
}

std::wstring stringInside(const std::wstring& literal) {
    if (literal.size() >= 2 && literal.front() == L'"' && literal.back() == L'"') {
        return literal.substr(1, literal.size() - 2);
    }
    return literal;
}

bool bothNumbers(const Token& left, const Token& right) {
    return left.type == TokenType::NUMBER && right.type == TokenType::NUMBER;
}

bool arithmetic(TokenType op, int a, int b, int& result) {
    // Sums, differences and products are formed unsigned, where overflow is defined to wrap; on
    // int it would be undefined behaviour.
    const auto ua = static_cast<std::uint32_t>(a);
    const auto ub = static_cast<std::uint32_t>(b);
    switch (op) {
    case TokenType::PLUS:
        result = wrap(ua + ub);
        return true;
    case TokenType::MINUS:
        result = wrap(ua - ub);
        return true;
    case TokenType::MULTIPLY:
        result = wrap(ua * ub);
        return true;
    case TokenType::BIT_OR:
        result = a | b;
        return true;
    case TokenType::BIT_AND:
        result = a & b;
        return true;
    case TokenType::DIVIDE:
    case TokenType::MODULO:
        // Both are calculation errors rather than undefined behaviour.
        if (b == 0 || (a == std::numeric_limits<int>::min() && b == -1)) {
            return false;
        }
        // Division truncates toward zero, so -7 / 2 is -3 and -7 % 2 is -1.
        result = op == TokenType::DIVIDE ? a / b : a % b;
        return true;
    default:
        return false;
    }
}

bool comparison(TokenType op, int a, int b) {
    switch (op) {
    case TokenType::LESS:
        return a < b;
    case TokenType::GREATER:
        return a > b;
    case TokenType::LESS_EQUAL:
        return a <= b;
    // Stands for GREATER_EQUAL, the one kind left that ApplyBinary sends here; a further
    // comparison would need its own case.
    default:
        return a >= b;
    }
}

} // namespace

VarParser::Evaluation VarParser::Evaluate(const ExprTokens& tokens) const {
    Evaluation evaluation;
    const auto fail = [&evaluation]() {
        evaluation.value = Token::Invalid();
        evaluation.ok = false;
        return evaluation;
    };
    std::vector<Level> outer;
    Level level;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.type == TokenType::PAREN_OPEN) {
            // The level gets fresh queues right after the move, since a move leaves the old
            // contents unspecified. In (1+2)*3 the outer level waits empty, the group reduces to
            // 3, and that 3 becomes the first value of the restored level, giving 9.
            outer.push_back(std::move(level));
            level = Level{};
        } else if (token.type == TokenType::PAREN_CLOSE) {
            Token value;
            if (outer.empty() || !Reduce(level, value, evaluation.diagnostic)) {
                return fail();
            }
            level = std::move(outer.back());
            outer.pop_back();
            level.values.push_back(std::move(value));
        } else if (canBeUnary(token.type) && i + 1 < tokens.size() &&
                   (level.values.empty() || (i > 0 && isBinaryOperator(tokens[i - 1].type)))) {
            // A sign or "!" is unary while its level has no values yet or right after another
            // operator, but not as the last token: "5 -" keeps a binary MINUS and fails in Reduce
            // for lack of values.
            level.operators.push_back(asUnary(token));
        } else if (isBinaryOperator(token.type)) {
            level.operators.push_back(token);
        } else {
            level.values.push_back(token);
        }
    }
    // A "(" left open loses only the outer part: the innermost level is what is reduced.
    Token value;
    if (!Reduce(level, value, evaluation.diagnostic)) {
        return fail();
    }
    evaluation.value = std::move(value);
    return evaluation;
}

// Applies the operators of one level strictly in the order they were written; no precedence.
bool VarParser::Reduce(Level& level, Token& result, std::wstring& diagnostic) const {
    auto& values = level.values;
    if (level.operators.empty()) {
        if (values.empty()) {
            result = Token::Blank();
            return true;
        }
        if (values.size() > 1) {
            diagnostic = L"invalid expression: no ops, but 2+ values\n";
            return false;
        }
        result = resolved(values.front());
        return true;
    }
    while (!level.operators.empty()) {
        const Token op = std::move(level.operators.front());
        level.operators.pop_front();
        const std::size_t needed = isUnaryOperator(op.type) ? 1 : 2;
        if (values.size() < needed) {
            diagnostic = L"invalid expression: lack of values\n";
            return false;
        }
        Token applied;
        bool ok = false;
        if (needed == 1) {
            // A unary operator acts on whatever is in front when its turn comes: -2 + 3 negates 2
            // first and gives 1, while 2 * -3 multiplies to 6 and then negates to -6.
            const Token operand = resolved(values.front());
            values.pop_front();
            ok = ApplyUnary(op, operand, applied);
        } else {
            // Both sides are looked up before the operator runs, so || and && do not
            // short-circuit. The copies are needed because the two originals are popped next.
            const Token left = resolved(values[0]);
            const Token right = resolved(values[1]);
            values.pop_front();
            values.pop_front();
            ok = ApplyBinary(op, left, right, applied);
        }
        if (!ok) {
            return false;
        }
        // The result goes back to the front to be the next operator's left operand: 10 - 4 - 3
        // gives 6 and then 3, where adding it at the back would compute 3 - 6.
        values.push_front(std::move(applied));
    }
    // Values left over had no operator to use them up, as in 1 2 + 3, where the sum 3 and the last
    // 3 remain.
    if (values.size() != 1) {
        return false;
    }
    result = std::move(values.front());
    return true;
}

Token VarParser::resolved(const Token& value) const {
    return value.type == TokenType::IDENTIFIER ? EvalIdentifier(value.literal) : value;
}

bool VarParser::ApplyUnary(const Token& op, const Token& operand, Token& result) {
    switch (op.type) {
    case TokenType::UNARY_MINUS:
        if (operand.type != TokenType::NUMBER) {
            return false;
        }
        result = Token::Number(wrap(0u - static_cast<std::uint32_t>(readNumber(operand.literal))));
        return true;
    case TokenType::UNARY_PLUS:
        if (operand.type != TokenType::NUMBER) {
            return false;
        }
        result = operand;
        return true;
    case TokenType::UNARY_NOT:
        if (!operand.isBoolean()) {
            return false;
        }
        result = Token::Boolean(operand.type == TokenType::FALSE);
        return true;
    default:
        return false;
    }
}

bool VarParser::ApplyBinary(const Token& op, const Token& left, const Token& right, Token& result) {
    switch (op.type) {
    case TokenType::PLUS:
        if (left.type == TokenType::STRING && right.type == TokenType::STRING) {
            result = {TokenType::STRING,
                      L"\"" + stringInside(left.literal) + stringInside(right.literal) + L"\""};
            return true;
        }
        // Anything but two strings must be two numbers from here on, so a string plus a number
        // fails and is not converted.
        [[fallthrough]];
    case TokenType::MINUS:
    case TokenType::MULTIPLY:
    case TokenType::DIVIDE:
    case TokenType::MODULO:
    case TokenType::BIT_OR:
    case TokenType::BIT_AND: {
        int value = 0;
        if (!bothNumbers(left, right) ||
            !arithmetic(op.type, readNumber(left.literal), readNumber(right.literal), value)) {
            return false;
        }
        result = Token::Number(value);
        return true;
    }
    case TokenType::LESS:
    case TokenType::GREATER:
    case TokenType::LESS_EQUAL:
    case TokenType::GREATER_EQUAL:
        if (!bothNumbers(left, right)) {
            return false;
        }
        result = Token::Boolean(comparison(op.type, readNumber(left.literal), readNumber(right.literal)));
        return true;
    case TokenType::OR:
    case TokenType::AND: {
        if (!left.isBoolean() || !right.isBoolean()) {
            return false;
        }
        const bool a = left.type == TokenType::TRUE;
        const bool b = right.type == TokenType::TRUE;
        result = Token::Boolean(op.type == TokenType::OR ? (a || b) : (a && b));
        return true;
    }
    // Equality accepts operands of any kind and compares kind and literal text, so 1 == "1" is
    // false and not an error.
    case TokenType::EQUAL:
        result = Token::Boolean(left == right);
        return true;
    case TokenType::NOT_EQUAL:
        result = Token::Boolean(left != right);
        return true;
    default:
        return false; // "=", "!" in binary position and let have no value of their own
    }
}

Token VarParser::EvalIdentifier(const std::wstring& name) const {
    const auto text = lookupVariableText(name);
    // An unknown name shows up as this bare word. A string literal has quotes around it, so the
    // quoted text "undefined" is not mistaken for it.
    if (text == L"undefined") {
        return Token::Undefined();
    }
    return Token::FromLiteral(text);
}

std::wstring VarParser::lookupVariableText(const std::wstring& name) {
    return CmdHandlers::getVariableValue(name);
}

} // namespace kst
