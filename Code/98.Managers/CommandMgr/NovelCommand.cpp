/*
 * Decides whether a tokenised script line belongs to one command, and runs that command's handler.
 * Construction stores the limits and suffixes, builds the accepted words from the English word and
 * then binds one of the two matchers. UpdateCommandToken can later bring in a localised word,
 * while the English one keeps matching. A matcher looks at token 0 first and at the token count
 * second. Execute does not check the line again, so matching is the caller's part.
 */
#include "98.Managers/CommandMgr/NovelCommand.h"

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"

namespace kst {

namespace {

bool beginsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// With minTokens 2, a maxTokens of 0 is stored as 2 and accepts exactly two tokens, while -1
// accepts two or more.
NovelCommand::NovelCommand(std::wstring englishWord, std::vector<std::wstring> suffixes, int minTokens,
                           int maxTokens, bool wholeToken)
    : m_minTokens(minTokens), m_maxTokens(maxTokens == 0 ? minTokens : maxTokens),
      m_suffixes(std::move(suffixes)), m_englishCommand(std::move(englishWord)),
      m_wholeToken(wholeToken ? 1 : 0) {
    UpdateCommandToken(m_englishCommand);
    bindMatcher();
}

NovelCommand::NovelCommand(std::wstring englishWord, const NovelCommand& limitsOf)
    : m_minTokens(limitsOf.m_minTokens), m_maxTokens(limitsOf.m_maxTokens), m_suffixes(limitsOf.m_suffixes),
      m_englishCommand(std::move(englishWord)), m_wholeToken(1) {
    UpdateCommandToken(m_englishCommand);
    bindMatcher();
}

void NovelCommand::bindMatcher() {
    if (m_wholeToken) {
        m_matcher = [this](const TokenList& tokens) {
            return MatchWholeToken(tokens);
        };
    } else {
        m_matcher = [this](const TokenList& tokens) {
            return MatchPrefix(tokens);
        };
    }
}

void NovelCommand::UpdateCommandToken(const std::wstring& word) {
    if (word.empty()) {
        // Refused: the word in force (the English one at first) stays.
        ReportFailedCheck("!m_tokenCommand.empty()", __FILE__, __LINE__, __func__);
        return;
    }
    m_tokenCommand = word;
    // Word X, English word E and suffix s give X, E, Xs and Es. While X equals E the list holds
    // duplicates, which cannot change the result of the search.
    m_acceptedTokens = {m_tokenCommand, m_englishCommand};
    for (const auto& suffix : m_suffixes) {
        m_acceptedTokens.push_back(m_tokenCommand + suffix);
        m_acceptedTokens.push_back(m_englishCommand + suffix);
    }
}

bool NovelCommand::countFits(std::size_t count) const {
    // A minimum of -1 lifts the upper limit too, whatever m_maxTokens holds.
    if (m_minTokens == -1) {
        return true;
    }
    const auto size = static_cast<long long>(count);
    return size >= m_minTokens && (m_maxTokens == -1 || size <= m_maxTokens);
}

bool NovelCommand::MatchWholeToken(const TokenList& tokens) const {
    if (tokens.empty()) {
        return false;
    }
    for (const auto& accepted : m_acceptedTokens) {
        if (tokens[0] == accepted) {
            return countFits(tokens.size());
        }
    }
    return false;
}

bool NovelCommand::MatchPrefix(const TokenList& tokens) const {
    if (tokens.empty()) {
        return false;
    }
    const auto& first = tokens[0];
    // No suffix list is needed here, since a suffixed word begins with the plain one.
    const bool begins = beginsWith(first, m_tokenCommand) || beginsWith(first, m_englishCommand);
    return begins && countFits(tokens.size());
}

CommandResult NovelCommand::Execute(const CommandCall& call) const {
    // Commands change the scene in too many ways to count on each of them remembering to say so.
    Core::markFrameChanged();
    if (!m_handler) {
        LogMgr::GetInstance()->Print(
            L"WARNING. [NovelCommand] command '%s' has no handler yet, line ignored \n", m_englishCommand);
        return CommandResult::None();
    }
    return m_handler(call);
}

} // namespace kst
