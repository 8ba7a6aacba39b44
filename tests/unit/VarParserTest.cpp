/*
 * Checks how script expressions are evaluated, from single tokens up to whole lines of text. A
 * line goes in through EvalParentheses, which replaces groups in parentheses, or ReplaceBraces,
 * which replaces double braces; an expression alone goes through Calc, or through Tokenize and
 * then Evaluate when the diagnostic matters. Bad expressions yield an invalid token and a log line
 * instead of an exception. Names are looked up in the novel state's variables, and the game mode
 * and current parser decide whether braces are replaced at all, so the fixture sets these up
 * before each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/VarParser/VarParser.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/NHelper.h"

using namespace kst;

namespace {

// Gives each test a main parser and switches game mode on. Tests of editor behaviour or logging
// switch it off again themselves.
class VarParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
        Core::CoreVars()->gameMode = true;
    }
    // Drops the parser manager, so parsers a test pushed do not stay on for the next one.
    void TearDown() override { ParserMgr::CloseInstance(); }

    static VarParser* parser() { return VarParser::GetInstance(); }
};

struct LineCase {
    std::wstring line;
    std::wstring expected;
};

// Runs a table through either of the two substitutions, which share one signature, so the caller
// passes the member function to use. The input line is added to each failure as narrow text.
void expectLines(const std::vector<LineCase>& cases,
                 std::wstring (VarParser::*substitute)(const std::wstring&) const) {
    for (const auto& c : cases) {
        EXPECT_EQ((VarParser::GetInstance()->*substitute)(c.line), c.expected) << NHelper::ws2s(c.line);
    }
}

// Operators apply strictly in the order they were written, unary ones included: no precedence.
TEST_F(VarParserTest, GroupsAreReplacedByTheirValue) {
    expectLines(
        {
            {L"(-4 * -4)", L"16"},
            {L"(-4 * 4)", L"-16"},
            {L"(2 * 3 + 2)", L"8"},
            {L"(2 + 3 * 2)", L"10"},
            {L"(2 + (3 * 2))", L"8"},
            {L"(5123 + 312)", L"5435"},
            {L"(10 - 2 - 3)", L"5"},
            {L"()", L""},
            {L"(123 % 2)", L"1"},
            {L"(-7 % 2)", L"-1"},
            {L"(-7 / 2)", L"-3"},
            {L"(2 & 1)", L"0"},
            {L"(2 | 1)", L"3"},
            {L"(true && false)", L"false"},
            {L"(true || false)", L"true"},
            {L"(false || false)", L"false"},
            {L"(1 >= 2 != true)", L"true"},
            {L"(1 >= 2 == true)", L"false"},
            {L"((1 >= 2 == true) == 53)", L"false"},
            {L"(+5)", L"5"},
            {L"(!true)", L"false"},
            {L"(- - 4)", L"4"},
            {L"(01 == 1)", L"false"}, // literals are compared as written
            {L"(1 == \"1\")", L"false"},
            {L"(\"a\" == \"a\")", L"true"},
            {L"(undefined == nothing)", L"true"},
            {L"(\"x\" + \"y\")", L"\"xy\""}, // a string keeps its quotes here
        },
        &VarParser::EvalParentheses);
}

// Arithmetic wraps in 32 bits; the two divisions that have no 32-bit result are calculation errors.
TEST_F(VarParserTest, IntegerEdges) {
    expectLines(
        {
            {L"(2147483647 + 1)", L"-2147483648"},
            {L"(65536 * 65536)", L"0"},
            {L"(0 - 2147483647 - 2)", L"2147483647"},
            {L"(-(0 - 2147483647 - 1))", L"-2147483648"},
            {L"(99999999999 + 0)", L"2147483647"}, // a literal beyond the range saturates
            {L"(5 / 0)", L"invalid"},
            {L"(5 % 0)", L"invalid"},
            {L"((0 - 2147483647 - 1) / (0 - 1))", L"invalid"},
            {L"((0 - 2147483647 - 1) % (0 - 1))", L"invalid"},
            {L"((0 - 2147483647 - 1) / 1)", L"-2147483648"},
        },
        &VarParser::EvalParentheses);
}

// An expression that cannot be evaluated, with the diagnostic expected from Evaluate.
struct ErrorCase {
    std::wstring expression;
    std::wstring diagnostic; // the reduction's own log line, empty when it has none
};

// Only two kinds of failure bring a diagnostic: values left over with no operator, and an operator
// short of a value. Wrong operand kinds, such as true + 1 or subtracting strings, leave it empty.
TEST_F(VarParserTest, MalformedExpressionsAreInvalidWithTheirLogLine) {
    const std::wstring noOps = L"invalid expression: no ops, but 2+ values\n";
    const std::wstring lack = L"invalid expression: lack of values\n";
    const std::vector<ErrorCase> cases = {
        {L"1 2", noOps}, {L"1.5", noOps},                   // the number 1 and the word .5
        {L"1 +", lack},  {L"-", lack},      {L"(-)", lack}, // a unary operator without its operand
        {L"(!)", lack},  {L"1 + -", lack},  {L"3 )", L""},       {L"\"a\" - \"b\"", L""}, {L"true + 1", L""},
        {L"!5", L""},    {L"-true", L""},   {L"1 && true", L""}, {L"1 < true", L""},      {L"a = 1", L""},
        {L"2 ! 3", L""}, {L"let + 1", L""}, {L"1 2 + 3", L""}, // one value too many after the operators
    };
    for (const auto& c : cases) {
        // Evaluate is called directly because Calc hands back only the token; the last check makes
        // sure that Calc agrees.
        const auto evaluation = parser()->Evaluate(parser()->Tokenize(c.expression));
        EXPECT_FALSE(evaluation.ok) << NHelper::ws2s(c.expression);
        EXPECT_EQ(evaluation.value, Token::Invalid()) << NHelper::ws2s(c.expression);
        EXPECT_EQ(evaluation.diagnostic, c.diagnostic) << NHelper::ws2s(c.expression);
        EXPECT_EQ(parser()->Calc(c.expression), Token::Invalid()) << NHelper::ws2s(c.expression);
    }
}

// The reduction's own line comes first, then the error line with the expression.
TEST_F(VarParserTest, FailuresAreLoggedWithTheExpression) {
    Core::CoreVars()->gameMode = false; // no error box
    std::string folder = (std::filesystem::temp_directory_path() / "kestrin-calc-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so folder holds the real name afterwards and
    // has to be a writable buffer.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const auto path = std::filesystem::path(folder) / "debug.txt";
    ASSERT_TRUE(LogMgr::GetInstance()->Open(NHelper::s2ws(path.string())));
    parser()->Calc(L"1 +");
    parser()->Calc(L"7 / 0");
    parser()->Calc(L"nobody");
    // Closed before reading, so that all lines are in the file.
    LogMgr::GetInstance()->Close();

    std::ifstream file(path);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Removed before the checks, so a failed one leaves no folder behind.
    std::filesystem::remove_all(folder);
    // Searching for both lines as one string also proves their order and that nothing was logged
    // between them.
    EXPECT_NE(log.find("invalid expression: lack of values\nERROR. invalid calc expression: 1 +\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR. invalid calc expression: 7 / 0\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("calc expression: nobody"), std::string::npos) << log; // an unknown name is no failure
}

// An expression with the kind and the literal of the token Calc returns.
struct CalcCase {
    std::wstring expression;
    TokenType type;
    std::wstring literal;
};

// A single value comes back as it was written: 007 keeps its zeros and a string its quotes and
// escapes. Empty or blank input is BLANK, not an error, and an unknown name is UNDEFINED. An
// unterminated string is invalid, though an unclosed group still gives its value.
TEST_F(VarParserTest, CalcValues) {
    const std::vector<CalcCase> cases = {
        {L"", TokenType::BLANK, L""},
        {L"   ", TokenType::BLANK, L""},
        {L"42", TokenType::NUMBER, L"42"},
        {L"007", TokenType::NUMBER, L"007"},
        {L"\"text with (parens)\"", TokenType::STRING, L"\"text with (parens)\""},
        {L"\"say \\\"hi\\\"\"", TokenType::STRING, L"\"say \\\"hi\\\"\""}, // escaped quotes stay escaped
        {L"\"unterminated", TokenType::INVALID, L"invalid"},
        {L"true", TokenType::TRUE, L"true"},
        {L"1<=2", TokenType::TRUE, L"true"},
        {L"3>=4", TokenType::FALSE, L"false"},
        {L"1!=1", TokenType::FALSE, L"false"},
        {L"nobody", TokenType::UNDEFINED, L"undefined"},
        {L"undefined", TokenType::UNDEFINED, L"undefined"},
        {L"(1 + 2", TokenType::NUMBER, L"3"}, // an open group loses only its outer part
    };
    for (const auto& c : cases) {
        const auto value = parser()->Calc(c.expression);
        EXPECT_EQ(value.type, c.type) << NHelper::ws2s(c.expression);
        EXPECT_EQ(value.literal, c.literal) << NHelper::ws2s(c.expression);
    }
}

// Each kind of token appears in the order of the list. The two-character operators have to be
// matched before their first character alone, or <= would become LESS and ASSIGN. A dot inside a
// word belongs to it, so x.y is one identifier.
TEST_F(VarParserTest, LexerKinds) {
    const std::vector<TokenType> expected = {
        TokenType::EQUAL,      TokenType::ASSIGN,     TokenType::NOT_EQUAL,     TokenType::NOT,
        TokenType::LESS_EQUAL, TokenType::LESS,       TokenType::GREATER_EQUAL, TokenType::GREATER,
        TokenType::OR,         TokenType::BIT_OR,     TokenType::AND,           TokenType::BIT_AND,
        TokenType::PLUS,       TokenType::MINUS,      TokenType::MULTIPLY,      TokenType::DIVIDE,
        TokenType::MODULO,     TokenType::PAREN_OPEN, TokenType::PAREN_CLOSE,   TokenType::LET,
        TokenType::TRUE,       TokenType::FALSE,      TokenType::UNDEFINED,     TokenType::IDENTIFIER,
        TokenType::NUMBER,     TokenType::IDENTIFIER,
    };
    const auto tokens = parser()->Tokenize(
        L"== = != ! <= < >= > || | && & + - * / % ( ) let true false undefined name_1 12 x.y");
    // Fatal on failure, because the loop below uses the same index for both lists.
    ASSERT_EQ(tokens.size(), expected.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].type, expected[i]) << i;
    }
    // A word ends at an operator character, a number at the first non-digit.
    const auto glued = parser()->Tokenize(L"a+12b");
    ASSERT_EQ(glued.size(), 4u);
    EXPECT_EQ(glued[0], (Token{TokenType::IDENTIFIER, L"a"}));
    EXPECT_EQ(glued[2], (Token{TokenType::NUMBER, L"12"}));
    EXPECT_EQ(glued[3], (Token{TokenType::IDENTIFIER, L"b"}));
}

// Text outside the groups is copied as it is, and parentheses inside quotes do not count, neither
// in plain text nor within a group. After a stray closing one, the parentheses themselves are
// still removed but what they hold is copied unevaluated.
TEST_F(VarParserTest, ParenthesesOutsideGroupsAndQuotes) {
    expectLines(
        {
            {L"say (1 + 1) \"(not this)\" done", L"say 2 \"(not this)\" done"},
            {L"a (1 + 1) b (2 * 3)", L"a 2 b 6"},
            {L"open (1 + ", L"open "},     // an unclosed group is dropped
            {L"a ) b (1) c", L"a  b 1 c"}, // after a stray ")" groups are not evaluated
            {L"(\"(\" + \")\")", L"\"()\""},
            {L"no groups", L"no groups"},
        },
        &VarParser::EvalParentheses);
}

// Unlike a group in parentheses, a string loses its outer quotes here and its escaped quotes
// become plain ones. Failed expressions show up in the text as the word invalid and unknown names
// as undefined. Braces without a partner stay as they are.
TEST_F(VarParserTest, BracesAreReplacedByTheValueWithoutQuotes) {
    expectLines(
        {
            {L"a {{1 + 1}} b", L"a 2 b"},
            {L"{{1}}-{{2}}", L"1-2"},
            {L"{{\"say \\\"hi\\\"\"}}", L"say \"hi\""},
            {L"x {{nobody}} y", L"x undefined y"},
            {L"x {{1 +}} y", L"x invalid y"},
            {L"{{}}", L""},
            {L"open {{1 + 1", L"open {{1 + 1"},
            {L"}} {{1}}", L"}} 1"},
        },
        &VarParser::ReplaceBraces);
    // Braces inside a string of an expression are replaced first.
    EXPECT_EQ(parser()->EvalParentheses(L"(\"asdf\" + \"{{123 + 123}}\")"), L"\"asdf246\"");
}

// Japanese scripts are typed with full-width spaces, and a no-break space slips in from pasted text:
// both separate tokens like a plain space, whatever the process locale says.
TEST_F(VarParserTest, FullWidthAndNoBreakSpacesSeparateTokens) {
    expectLines(
        {
            {L"a {{1\u3000+\u30002}} b", L"a 3 b"},
            {L"a {{\u30001 + 2\u3000}} b", L"a 3 b"},
            {L"a {{1\u00A0*\u00A03}} b", L"a 3 b"},
        },
        &VarParser::ReplaceBraces);
    expectLines(
        {
            {L"(2\u3000*\u30003)", L"6"},
            {L"(5\u00A0-\u30001)", L"4"},
        },
        &VarParser::EvalParentheses);
}

// Outside game mode the kind of the current parser decides: the main script's text comes back
// unchanged, but once a sub-script is pushed the same text is evaluated.
TEST_F(VarParserTest, InTheEditorTheMainScriptKeepsItsBraces) {
    Core::CoreVars()->gameMode = false;
    EXPECT_EQ(parser()->ReplaceBraces(L"a {{1 + 1}}"), L"a {{1 + 1}}");
    ParserMgr::GetInstance()->PushNewParser(L"sub.txt", L"", ScriptType::SUB);
    EXPECT_EQ(parser()->ReplaceBraces(L"a {{1 + 1}}"), L"a 2");
}

TEST_F(VarParserTest, IdentifiersReadTheCurrentVariableTable) {
    // Has to come first, as the variable table below is pushed into the state this sets up.
    Core::InitNovelState(true);
    VariableTable table;
    // A number may be stored with a fraction, but calculations use its whole part: 3.7 counts as
    // 3, so n + 1 is 4 and -n is -3.
    table[L"n"] = {static_cast<std::uint8_t>(VarType::NUMBER), 0, L"3.7"};
    // Strings are stored with their quotes. Parentheses keep them in the result, braces take them
    // off.
    table[L"s"] = {static_cast<std::uint8_t>(VarType::STRING), 0, L"\"hi\""};
    table[L"t"] = {static_cast<std::uint8_t>(VarType::TRUE_VALUE), 0, L"true"};
    Core::SysVars()->variables.push(table);

    expectLines(
        {
            {L"(n + 1)", L"4"},
            {L"(-n)", L"-3"},
            {L"(s + \"!\")", L"\"hi!\""},
            {L"(!t)", L"false"},
        },
        &VarParser::EvalParentheses);
    EXPECT_EQ(parser()->ReplaceBraces(L"{{s}}"), L"hi");
}

// A piece of literal text and the token expected from it.
struct LiteralCase {
    std::wstring text;
    Token value;
};

// A fraction is cut off and a leading sign accepted. A string needs two separate quotes, so one
// quote alone is invalid while two make an empty string. A bare word is invalid here, not an
// identifier.
TEST(TokenTest, FromLiteral) {
    const std::vector<LiteralCase> cases = {
        {L"", Token::Blank()},
        {L"-5", Token::Number(-5)},
        {L"3.7", Token::Number(3)},
        {L"+4", Token::Number(4)},
        {L"\"x\"", {TokenType::STRING, L"\"x\""}},
        {L"\"\"", {TokenType::STRING, L"\"\""}},
        {L"\"", Token::Invalid()},
        {L"\"x", Token::Invalid()},
        {L"true", Token::True()},
        {L"false", Token::False()},
        {L"word", Token::Invalid()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Token::FromLiteral(c.text), c.value) << NHelper::ws2s(c.text);
    }
}

// Converts tokens to variable records and back; the four kinds in the table survive the round trip
// unchanged.
TEST(TokenTest, VarRecordConversionAndKinds) {
    struct Case {
        Token value;
        // The stored type as a plain number, so a renumbering of the types makes this test fail.
        std::uint8_t stored;
    };
    const std::vector<Case> cases = {
        {Token::Number(12), 3},
        {{TokenType::STRING, L"\"s\""}, 4},
        {Token::True(), 5},
        {Token::False(), 6},
    };
    for (const auto& c : cases) {
        const auto record = c.value.ToVarRecord(VarRange::GLOBALVAR);
        EXPECT_EQ(record.type, c.stored);
        EXPECT_EQ(record.range, static_cast<std::uint8_t>(VarRange::GLOBALVAR));
        EXPECT_EQ(Token::FromVarRecord(record), c.value);
    }
    // A blank has no stored type of its own and is written as a string.
    EXPECT_EQ(Token::Blank().ToVarRecord(VarRange::VAR).type, 4);
    // A record of type 0 reads back as undefined but keeps its literal.
    EXPECT_EQ(Token::FromVarRecord({0, 0, L"x"}).type, TokenType::UNDEFINED);
    EXPECT_EQ(Token::FromVarRecord({0, 0, L"x"}).literal, L"x");

    // True and false are separate token types but count as one kind, while the number 1 and the
    // string "1" do not.
    EXPECT_TRUE(Token::SameType(Token::True(), Token::False()));
    EXPECT_FALSE(Token::SameType(Token::Number(1), {TokenType::STRING, L"\"1\""}));
    EXPECT_EQ(TokenTypeName(TokenType::IDENTIFIER), L"IDENTIFIER");
    EXPECT_EQ(TokenTypeName(TokenType::UNDEFINED), L"UNDEFINED");
    // Not every type has a name of its own; TRUE falls back to the word other.
    EXPECT_EQ(TokenTypeName(TokenType::TRUE), L"other");
}

} // namespace
