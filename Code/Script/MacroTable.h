#pragma once
// The macros of a game: each pattern rewrites the script lines that follow it. A pattern is compiled once,
// when it is defined, and the macros are applied in the order in which they were defined, so that tables
// whose patterns overlap always give the same result.
#include <memory>
#include <string>
#include <vector>

namespace kst {

class MacroTable {
public:
    // The pattern that stands for an empty line instead of being a regular expression there.
    static const std::wstring kBlankLine;

    struct Macro {
        std::wstring pattern;
        std::wstring replacement;
        // Restored from a save slot: data from a file, so a line it rewrites may not run Lua.
        bool fromSaveSlot = false;
    };

    // Defines or redefines a macro; a redefinition keeps its place in the order. A pattern that is no
    // valid regular expression is logged here, once, and the macro is skipped when lines are rewritten.
    void set(const std::wstring& pattern, const std::wstring& replacement, bool fromSaveSlot = false);

    // Rewrites a line with every macro in definition order (ECMAScript patterns and replacement formats).
    // A match that is too complex for the regular-expression engine is logged once per macro and skipped.
    // True when a macro from a save slot changed the line.
    bool apply(std::wstring& line) const;

    std::vector<Macro> entries() const;
    std::size_t size() const { return m_macros.size(); }
    bool empty() const { return m_macros.empty(); }

private:
    struct Compiled;
    struct Entry {
        Macro macro;
        // Shared by the copies that every per-line push makes; null when the pattern did not compile.
        std::shared_ptr<Compiled> compiled;
    };

    static void applyOne(const Entry& entry, std::wstring& line);

    std::vector<Entry> m_macros;
};

} // namespace kst
