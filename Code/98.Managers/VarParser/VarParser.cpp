/*
 * Turns script text into values: it swaps braced expressions and parenthesised groups in a line
 * for their results, and cuts expressions into tokens. ReplaceBraces and EvalParentheses find the
 * pieces and hand them to Calc, which runs Tokenize and then Evaluate and logs a failure. The path
 * can recurse, because lexString sends the inside of a quoted string back through ReplaceBraces.
 * Nothing is kept between calls; the read position is passed by reference from Tokenize down to
 * the lexers.
 */
#include "98.Managers/VarParser/VarParser.h"

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "Utility/NHelper.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

// These characters end a word in lexToken. Each of them needs its own case in the switch there:
// one listed here without a case would reach the word loop, which would stop at once without
// moving the position, and Tokenize would never finish.
bool isOperatorCharacter(wchar_t c) {
    switch (c) {
    case L'=':
    case L'+':
    case L'-':
    case L'!':
    case L'*':
    case L'/':
    case L'%':
    case L'<':
    case L'>':
    case L'|':
    case L'&':
    case L'(':
    case L')':
        return true;
    default:
        return false;
    }
}

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

bool isUnescapedQuote(const std::wstring& text, std::size_t position) {
    return text[position] == L'"' && (position == 0 || text[position - 1] != L'\\');
}

// In the editor the main script is shown as written, braces included.
bool bracesStayAsWritten() {
    if (Core::isGameMode() || !ParserMgr::HasInstance()) {
        return false;
    }
    auto* parsers = ParserMgr::GetInstance();
    auto current = parsers->CurParser();
    // The null test matters: with neither a current nor a main parser the two would compare equal
    // and count as the main script.
    return current && current == parsers->MainParser();
}

// Matching is exact and case-sensitive, and these four words win over variables of the same name,
// which an expression therefore cannot look up. The word undefined yields the same token as an
// unknown variable, so x == undefined is true when x does not exist.
Token wordToken(const std::wstring& word) {
    if (word == L"let") {
        return {TokenType::LET, word};
    }
    if (word == L"true") {
        return Token::True();
    }
    if (word == L"false") {
        return Token::False();
    }
    if (word == L"undefined") {
        return Token::Undefined();
    }
    return {TokenType::IDENTIFIER, word};
}

} // namespace

VarParser* VarParser::GetInstance() {
    return Singleton<VarParser>::get();
}

std::wstring VarParser::ReplaceBraces(const std::wstring& line) const {
    if (bracesStayAsWritten()) {
        return line;
    }
    constexpr auto npos = std::wstring::npos;
    std::wstring result;
    std::size_t position = 0;
    std::size_t open = line.find(L"{{");
    std::size_t close = line.find(L"}}");
    if (open != npos && close != npos && close < open + 2) {
        // A "}}" before the first "{{" closes nothing: it stays as text.
        close = line.find(L"}}", open + 1);
    }
    // For a{{1+2}}b open is 1 and close is 6, so the three characters from index 3 are calculated,
    // copying resumes at 8 and the result is a3b. An opener without a closer stays as text, and
    // inserted results are not scanned again.
    while (open != npos && close != npos) {
        result.append(line, position, open - position);
        const auto expression = line.substr(open + 2, close - open - 2);
        result += NHelper::unquote(Calc(expression).literal);
        position = close + 2;
        open = line.find(L"{{", close + 1);
        close = open == npos ? npos : line.find(L"}}", open + 1);
    }
    result.append(line, position, npos);
    return result;
}

std::wstring VarParser::EvalParentheses(const std::wstring& line) const {
    std::wstring result;
    std::wstring group;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (depth == 0 && isUnescapedQuote(line, i)) {
            quoted = !quoted;
        }
        if (c == L'(' && !quoted) {
            group += c;
            ++depth;
        } else if (c == L')' && !quoted) {
            group += c;
            // A stray ")" makes the depth negative and stays in the buffer, so no later group of the
            // line is evaluated as written.
            if (depth-- == 1) {
                // The group goes to Calc with its outer parentheses, and nothing around it is
                // calculated: (1+2)*2 becomes 3*2 here, not 6.
                result += Calc(group).literal;
                group.clear();
            }
        } else if (depth < 1) {
            result += c;
        } else {
            group += c;
        }
    }
    return result;
}

Token VarParser::Calc(const std::wstring& expression) const {
    const auto tokens = Tokenize(expression);
    // Empty or all-blank text is a valid BLANK and is not logged.
    if (tokens.empty()) {
        return Token::Blank();
    }
    const auto evaluation = Evaluate(tokens);
    if (!evaluation.ok) {
        auto* log = LogMgr::GetInstance();
        if (!evaluation.diagnostic.empty()) {
            log->Print(evaluation.diagnostic);
        }
        log->Print(L"ERROR. invalid calc expression: %s\n", expression);
    }
    return evaluation.value;
}

ExprTokens VarParser::Tokenize(const std::wstring& expression) const {
    ExprTokens tokens;
    std::size_t position = 0;
    while (position < expression.size()) {
        if (NHelper::isBlank(expression[position])) {
            ++position;
            continue;
        }
        tokens.push_back(lexToken(expression, position));
    }
    return tokens;
}

// One token from `position`, which is left after it.
Token VarParser::lexToken(const std::wstring& text, std::size_t& position) const {
    const wchar_t c = text[position];
    const bool followedByEquals = position + 1 < text.size() && text[position + 1] == L'=';
    const auto single = [&](TokenType type) {
        ++position;
        return Token{type, std::wstring(1, c)};
    };
    const auto pair = [&](TokenType type) {
        position += 2;
        return Token{type, text.substr(position - 2, 2)};
    };
    switch (c) {
    case L'=':
        return followedByEquals ? pair(TokenType::EQUAL) : single(TokenType::ASSIGN);
    case L'!':
        return followedByEquals ? pair(TokenType::NOT_EQUAL) : single(TokenType::NOT);
    case L'<':
        return followedByEquals ? pair(TokenType::LESS_EQUAL) : single(TokenType::LESS);
    case L'>':
        return followedByEquals ? pair(TokenType::GREATER_EQUAL) : single(TokenType::GREATER);
    case L'|':
        return position + 1 < text.size() && text[position + 1] == L'|' ? pair(TokenType::OR)
                                                                        : single(TokenType::BIT_OR);
    case L'&':
        return position + 1 < text.size() && text[position + 1] == L'&' ? pair(TokenType::AND)
                                                                        : single(TokenType::BIT_AND);
    case L'+':
        return single(TokenType::PLUS);
    case L'-':
        return single(TokenType::MINUS);
    case L'*':
        return single(TokenType::MULTIPLY);
    case L'/':
        return single(TokenType::DIVIDE);
    case L'%':
        return single(TokenType::MODULO);
    case L'(':
        return single(TokenType::PAREN_OPEN);
    case L')':
        return single(TokenType::PAREN_CLOSE);
    case L'"':
        return lexString(text, position);
    default:
        break;
    }
    const std::size_t start = position;
    // Only digits belong to a number, so 12ab gives NUMBER 12 and then the word ab. A sign is a
    // token of its own, and Evaluate decides whether it is unary.
    if (isDigit(c)) {
        while (position < text.size() && isDigit(text[position])) {
            ++position;
        }
        return {TokenType::NUMBER, text.substr(start, position - start)};
    }
    while (position < text.size() && !NHelper::isBlank(text[position]) &&
           !isOperatorCharacter(text[position])) {
        ++position;
    }
    return wordToken(text.substr(start, position - start));
}

// A string runs to the next unescaped quote; braces inside it are replaced, escaped quotes stay escaped.
Token VarParser::lexString(const std::wstring& text, std::size_t& position) const {
    const std::size_t start = position + 1;
    std::size_t end = start;
    while (end < text.size() && !isUnescapedQuote(text, end)) {
        ++end;
    }
    // Without a closing quote the rest of the text is used up, which ends Tokenize's loop with a
    // single INVALID token for the string.
    if (end >= text.size()) {
        position = text.size();
        return Token::Invalid();
    }
    position = end + 1;
    // The quotes are put back because a STRING literal carries them; ApplyBinary strips them when
    // it joins strings.
    return {TokenType::STRING, L"\"" + ReplaceBraces(text.substr(start, end - start)) + L"\""};
}

} // namespace kst
