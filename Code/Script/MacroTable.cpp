/*
 * Keeps an ordered list of regular expression macros and rewrites script lines with them. Setting
 * a macro compiles its pattern once; applying runs the macros in list order, each on the result of
 * the one before. A pattern occurs once in the list, and an entry whose pattern did not compile
 * stays there without a regex. The result of applying tells the caller whether a macro from a save
 * slot changed the line.
 */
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

// A line that starts with the carriage return of a CRLF ending counts as blank too.
bool isBlankLine(const std::wstring& line) {
    return line.empty() || line[0] == L'\r';
}

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// The group that "$n" or "$nn" at `at` (the "$") names, with the length of the reference; 0 when the
// digits name no group of this pattern.
std::size_t groupReference(const std::wstring& format, std::size_t at, std::size_t groups,
                           std::size_t& length) {
    if (at + 1 >= format.size() || !isDigit(format[at + 1])) {
        return 0;
    }
    std::size_t one = static_cast<std::size_t>(format[at + 1] - L'0');
    // Two digits win if such a group exists. With 12 groups "$12" is group 12, length 3; with 3
    // groups it is group 1, length 2, and the "2" stays literal.
    if (at + 2 < format.size() && isDigit(format[at + 2])) {
        std::size_t two = one * 10 + static_cast<std::size_t>(format[at + 2] - L'0');
        if (two >= 1 && two <= groups) {
            length = 3;
            return two;
        }
    }
    if (one >= 1 && one <= groups) {
        length = 2;
        return one;
    }
    return 0;
}

// The replacement text for one match under the ECMAScript rules: "$$", "$&", "$`", "$'", "$n" and "$nn"
// are replaced; everything else is literal. Backslashes in particular stay as they are, since text lines
// use them for their own marks.
std::wstring expandReplacement(const boost::wsmatch& match, const std::wstring& line,
                               const std::wstring& format) {
    std::wstring out;
    // The match counts the whole match as group 0, which "$n" cannot name.
    const std::size_t groups = match.size() - 1;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != L'$' || at + 1 >= format.size()) {
            out += format[at];
            continue;
        }
        wchar_t next = format[at + 1];
        std::size_t length = 0;
        if (next == L'$') {
            out += L'$';
            ++at;
        } else if (next == L'&') {
            out.append(match[0].first, match[0].second);
            ++at;
        } else if (next == L'`') {
            // Taken from the start of the line, not from the end of the previous match.
            out.append(line.begin(), match[0].first);
            ++at;
        } else if (next == L'\'') {
            out.append(match[0].second, line.end());
            ++at;
        } else if (auto group = groupReference(format, at, groups, length)) {
            // A group that took no part in the match expands to nothing.
            if (match[static_cast<int>(group)].matched) {
                out.append(match[static_cast<int>(group)].first, match[static_cast<int>(group)].second);
            }
            // The loop's own increment makes the last step, so a reference of length 3 advances by
            // 2 here.
            at += length - 1;
        } else {
            // Only the "$" is written; the character after it is handled by the next pass.
            out += L'$';
        }
    }
    return out;
}

// Copies the text between matches and expands the format for each match. With "a1b2", a one-digit
// pattern and the format "<$&>" the result is "a<1>b<2>". Inserted text is not searched again by
// the same macro.
std::wstring replaceEveryMatch(const std::wstring& line, const boost::wregex& regex,
                               const std::wstring& format) {
    std::wstring out;
    auto copiedUpTo = line.begin();
    for (boost::wsregex_iterator match(line.begin(), line.end(), regex), end; match != end; ++match) {
        out.append(copiedUpTo, (*match)[0].first);
        out += expandReplacement(*match, line, format);
        copiedUpTo = (*match)[0].second;
    }
    // Adds the rest after the last match, or the whole line when nothing matched.
    out.append(copiedUpTo, line.end());
    return out;
}

} // namespace

void MacroTable::set(const std::wstring& pattern, const std::wstring& replacement, bool fromSaveSlot) {
    // Stays null when the pattern is invalid; the macro is stored all the same, and applyOne
    // passes over it.
    std::shared_ptr<Compiled> compiled;
    try {
        compiled = std::make_shared<Compiled>(pattern);
    } catch (const std::exception& error) {
        LogMgr::GetInstance()->Print(L"WARNING. [MacroTable] invalid regular expression, macro skipped. "
                                     L"pattern:%s reason:%s \n",
                                     pattern, NHelper::s2ws(error.what()));
    }
    // Setting a known pattern again replaces the entry in place, so its turn in the order is kept.
    // The new Compiled also allows a failure to be logged once more.
    auto existing = std::find_if(m_macros.begin(), m_macros.end(),
                                 [&](const Entry& entry) { return entry.macro.pattern == pattern; });
    if (existing != m_macros.end()) {
        *existing = Entry{Macro{pattern, replacement, fromSaveSlot}, std::move(compiled)};
        return;
    }
    m_macros.push_back(Entry{Macro{pattern, replacement, fromSaveSlot}, std::move(compiled)});
}

bool MacroTable::apply(std::wstring& line) const {
    bool rewroteFromSaveSlot = false;
    for (const auto& entry : m_macros) {
        if (!entry.macro.fromSaveSlot) {
            applyOne(entry, line);
            continue;
        }
        // The text is compared rather than the matches counted, so a replacement that yields the
        // same line does not count as a rewrite. The copy is made for save slot macros alone.
        const std::wstring before = line;
        applyOne(entry, line);
        rewroteFromSaveSlot = rewroteFromSaveSlot || line != before;
    }
    return rewroteFromSaveSlot;
}

void MacroTable::applyOne(const Entry& entry, std::wstring& line) {
    // Here the replacement is used as it stands, without "$" expansion. On a line that is not
    // blank, this pattern goes on as an ordinary regex.
    if (entry.macro.pattern == kBlankLine && isBlankLine(line)) {
        line = entry.macro.replacement;
        return;
    }
    if (!entry.compiled) {
        return;
    }
    try {
        // The line is assigned only after the whole result is built, so an exception leaves it as
        // it was and the next macro still runs.
        line = replaceEveryMatch(line, entry.compiled->regex, entry.macro.replacement);
    } catch (const std::exception& error) {
        if (!entry.compiled->failureLogged) {
            entry.compiled->failureLogged = true;
            LogMgr::GetInstance()->Print(L"WARNING. [MacroTable] regular expression gave up on a line, "
                                         L"macro skipped. pattern:%s reason:%s \n",
                                         entry.macro.pattern, NHelper::s2ws(error.what()));
        }
    }
}

// Returns copies in the order of application, including macros whose pattern did not compile.
std::vector<MacroTable::Macro> MacroTable::entries() const {
    std::vector<Macro> macros;
    macros.reserve(m_macros.size());
    for (const auto& entry : m_macros) {
        macros.push_back(entry.macro);
    }
    return macros;
}

} // namespace kst
