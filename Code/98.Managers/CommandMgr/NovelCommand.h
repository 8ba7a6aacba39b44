#pragma once
// One command of the script language: its words (English and localised, with suffix forms), the token
// limits of a matching line, its matcher and the handler the dispatcher runs for it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Utility/NHelper.h"

namespace kst {

// What a handler hands back to the dispatcher: nothing, a duration in ms, or the line to read on from.
struct CommandResult {
    enum class Kind : std::uint8_t { NONE, DURATION, LINE };
    Kind kind = Kind::NONE;
    int value = 0;

    static CommandResult None() { return {}; }
    static CommandResult Duration(int milliseconds) { return {Kind::DURATION, milliseconds}; }
    static CommandResult Line(int line) { return {Kind::LINE, line}; }
};

// The line as the dispatcher passes it on: token 0 is the command word without the synchronous ".".
struct CommandCall {
    const TokenList& tokens;
    const std::wstring& line; // the line text (the `lua` command runs it)
    bool synchronous = false; // the line was written with a leading "." (or the command always waits)
};

using CommandHandler = std::function<CommandResult(const CommandCall& call)>;

class NovelCommand {
public:
    using Matcher = std::function<bool(const TokenList& tokens)>;

    // maxTokens 0 means exactly minTokens; -1 for either means no limit.
    NovelCommand(std::wstring englishWord, std::vector<std::wstring> suffixes, int minTokens, int maxTokens,
                 bool wholeToken);
    // Shares the limits and suffixes of another command; always matches whole tokens.
    NovelCommand(std::wstring englishWord, const NovelCommand& limitsOf);

    // The matcher captures this command, so a command never moves.
    NovelCommand(const NovelCommand&) = delete;
    NovelCommand& operator=(const NovelCommand&) = delete;

    // Sets the current (localised) word and rebuilds the accepted first tokens. An empty word would
    // match every line with the prefix matcher: it is refused and the previous word stays.
    void UpdateCommandToken(const std::wstring& word);

    std::wstring getTokenCommand() const { return m_tokenCommand; }
    const std::wstring& getEnglishCommand() const { return m_englishCommand; }
    const std::vector<std::wstring>& getAcceptedTokens() const { return m_acceptedTokens; }
    const std::vector<std::wstring>& getSuffixes() const { return m_suffixes; }
    int getMinTokens() const { return m_minTokens; }
    int getMaxTokens() const { return m_maxTokens; }
    bool isWholeToken() const { return m_wholeToken != 0; }

    // The matcher bound at construction (whole-token or prefix).
    bool Matches(const TokenList& tokens) const { return m_matcher(tokens); }
    bool MatchWholeToken(const TokenList& tokens) const;
    bool MatchPrefix(const TokenList& tokens) const;

    void setHandler(CommandHandler handler) { m_handler = std::move(handler); }
    // The bound handler, so that a harness can wrap it (the fuzzer counts the commands a script runs).
    const CommandHandler& getHandler() const { return m_handler; }
    bool hasHandler() const { return static_cast<bool>(m_handler); }
    // Runs the bound handler; a command without one logs a warning and does nothing.
    CommandResult Execute(const CommandCall& call) const;

private:
    bool countFits(std::size_t count) const;
    void bindMatcher();

    int m_minTokens;
    int m_maxTokens;
    std::vector<std::wstring> m_suffixes;
    std::wstring m_tokenCommand;
    std::wstring m_englishCommand;
    std::vector<std::wstring> m_acceptedTokens;
    std::uint8_t m_wholeToken;
    Matcher m_matcher;
    CommandHandler m_handler;
};

} // namespace kst
