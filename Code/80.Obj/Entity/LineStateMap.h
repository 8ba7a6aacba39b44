#pragma once
// The scene as it was at any script line: every state a line sets is recorded under a key derived from
// that line instead of overwriting the old one. In the editor the key is the main parser's line and a
// query first drops what was recorded after it; in game mode keys run on just after the line at which
// test play started, so that returning to that line drops exactly what the game did.
#include <cstddef>
#include <iterator>
#include <map>
#include <utility>

#include "Core.h"

namespace kst {

template <class T> class LineStateMap {
public:
    using Entries = std::map<int, T>;

    explicit LineStateMap(T defaultValue = T()) : m_default(std::move(defaultValue)) {}

    void push(T value, bool continueAfterLast = false) {
        m_entries[nextKey(continueAfterLast)] = std::move(value);
    }

    // Editor mode only: erases the entries after the main parser's current line.
    bool trim() {
        if (Core::isGameMode()) {
            return false;
        }
        auto from = m_entries.upper_bound(Core::getMainParserLine());
        if (from == m_entries.end()) {
            return false;
        }
        m_entries.erase(from, m_entries.end());
        return true;
    }

    // The newest entry, else the default (by reference: changing it on an empty map changes the default).
    T& getCurrent(bool trimFirst = true) {
        if (trimFirst) {
            trim();
        }
        return m_entries.empty() ? m_default : std::prev(m_entries.end())->second;
    }

    int firstKey() const { return m_entries.empty() ? -1 : m_entries.begin()->first; }
    int lastKey() {
        trim();
        return m_entries.empty() ? -1 : std::prev(m_entries.end())->first;
    }

    void eraseFrom(int line) { m_entries.erase(m_entries.lower_bound(line), m_entries.end()); }
    void popLast() {
        if (!m_entries.empty()) {
            m_entries.erase(std::prev(m_entries.end()));
        }
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    typename Entries::iterator begin() { return m_entries.begin(); }
    typename Entries::iterator end() { return m_entries.end(); }
    typename Entries::const_iterator begin() const { return m_entries.begin(); }
    typename Entries::const_iterator end() const { return m_entries.end(); }
    typename Entries::iterator erase(typename Entries::iterator at) { return m_entries.erase(at); }
    const T& defaultValue() const { return m_default; }

private:
    int nextKey(bool continueAfterLast) const {
        if (!Core::isGameMode()) {
            return Core::getMainParserLine();
        }
        if (continueAfterLast && !m_entries.empty()) {
            return std::prev(m_entries.end())->first + 1;
        }
        return Core::getTestPlayStartLine() + 1;
    }

    Entries m_entries;
    T m_default;
};

} // namespace kst
