#pragma once
// Where the label lines of one script text are, so that a jump need not read the text from its first
// line again. A search for a label reads every line before it word by word and switches scenario mode on
// the way; the index records, for the first line of each label, what such a search would have left
// behind: the line number, the scenario flag and the parameter names, and where the next line starts.
// It is built from the text on first use and must be dropped whenever the text changes.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "Utility/NHelper.h"

namespace kst {

class LabelIndex {
public:
    struct Label {
        int line = 0;                  // 1-based line of the label line
        bool scenarioMode = false;     // scenario mode after reading up to and including that line
        TokenList parameterNames;      // the words after the label name
        std::size_t nextLineStart = 0; // offset of the line below the label in the text
    };

    // Drops what was built; the next query reads the text again.
    void invalidate() { m_built = false; }
    bool isBuilt(const std::wstring& labelWord) const { return m_built && labelWord == m_labelWord; }

    // Reads the text as a label search would, for the given word of the label command.
    void build(const std::wstring& text, const std::wstring& labelWord);

    // The first label of that name; nothing when the text has none.
    const Label* find(const std::wstring& name) const;
    // The scenario flag a search that found nothing leaves behind.
    bool scenarioModeAtEnd() const { return m_scenarioAtEnd; }

private:
    // The label that this line adds to the index, if any.
    Label* readLine(const std::wstring& text, std::size_t begin, std::size_t end, int lineNo, bool& scenario);

    bool m_built = false;
    std::wstring m_labelWord;
    std::unordered_map<std::wstring, Label> m_labels;
    bool m_scenarioAtEnd = false;
};

} // namespace kst
