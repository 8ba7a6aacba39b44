#include "Script/MacroTable.h"

#include <algorithm>
#include <exception>

#include <boost/regex.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Utility/NHelper.h"

namespace kst {

const std::wstring MacroTable::kBlankLine = L"blankline";

struct MacroTable::Compiled {
    explicit Compiled(const std::wstring& pattern) : regex(pattern, boost::regex_constants::ECMAScript) {}
    boost::wregex regex;
    // Set after the first failed match, so that a pattern too complex for long lines is reported once
    // instead of on every line it meets.
    bool failureLogged = false;
};

namespace {

bool isBlankLine(const std::wstring& line) {
    return line.empty() || line[0] == L'\r';
}

} // namespace

void MacroTable::set(const std::wstring& pattern, const std::wstring& replacement) {
    std::shared_ptr<Compiled> compiled;
    try {
        compiled = std::make_shared<Compiled>(pattern);
    } catch (const std::exception& error) {
        LogMgr::GetInstance()->Print(L"WARNING. [MacroTable] invalid regular expression, macro skipped. "
                                     L"pattern:%s reason:%s \n",
                                     pattern, NHelper::s2ws(error.what()));
    }
    auto existing = std::find_if(m_macros.begin(), m_macros.end(),
                                 [&](const Entry& entry) { return entry.macro.pattern == pattern; });
    if (existing != m_macros.end()) {
        *existing = Entry{Macro{pattern, replacement}, std::move(compiled)};
        return;
    }
    m_macros.push_back(Entry{Macro{pattern, replacement}, std::move(compiled)});
}

void MacroTable::apply(std::wstring& line) const {
    for (const auto& entry : m_macros) {
        applyOne(entry, line);
    }
}

void MacroTable::applyOne(const Entry& entry, std::wstring& line) {
    if (entry.macro.pattern == kBlankLine && isBlankLine(line)) {
        line = entry.macro.replacement;
        return;
    }
    if (!entry.compiled) {
        return;
    }
    try {
        line = boost::regex_replace(line, entry.compiled->regex, entry.macro.replacement,
                                    boost::regex_constants::format_default);
    } catch (const std::exception& error) {
        if (!entry.compiled->failureLogged) {
            entry.compiled->failureLogged = true;
            LogMgr::GetInstance()->Print(L"WARNING. [MacroTable] regular expression gave up on a line, "
                                         L"macro skipped. pattern:%s reason:%s \n",
                                         entry.macro.pattern, NHelper::s2ws(error.what()));
        }
    }
}

std::vector<MacroTable::Macro> MacroTable::entries() const {
    std::vector<Macro> macros;
    macros.reserve(m_macros.size());
    for (const auto& entry : m_macros) {
        macros.push_back(entry.macro);
    }
    return macros;
}

} // namespace kst
