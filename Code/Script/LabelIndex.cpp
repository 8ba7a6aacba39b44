/*
 * Scans a script text once, line by line, and stores the first line of each label name in a map.
 * The scenario flag is carried from line to line, so each label gets its value at that point and
 * the last value is kept for failed searches.
 */
#include "Script/LabelIndex.h"

namespace kst {

void LabelIndex::build(const std::wstring& text, const std::wstring& labelWord) {
    m_labels.clear();
    m_labelWord = labelWord;
    bool scenario = false;
    int lineNo = 1;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t feed = text.find(L'\n', begin);
        std::size_t end = feed == std::wstring::npos ? text.size() : feed;
        Label* label = readLine(text, begin, end, lineNo, scenario);
        begin = feed == std::wstring::npos ? text.size() : feed + 1;
        if (label) {
            // Only this loop knows where the line feed was. For "a", a feed, "label x" and a feed,
            // the second feed is at offset 9, so x gets 10.
            label->nextLineStart = begin;
        }
        ++lineNo;
    }
    m_scenarioAtEnd = scenario;
    m_built = true;
}

// Label lines are matched word by word as written: no remark removal, no macros, no braces.
LabelIndex::Label* LabelIndex::readLine(const std::wstring& text, std::size_t begin, std::size_t end,
                                        int lineNo, bool& scenario) {
    TokenList words = NHelper::splitTokens(text.substr(begin, end - begin), false);
    if (words.empty()) {
        return nullptr;
    }
    // The flag must change before the label test, since lines that add no label switch it too.
    // Removing "~" lets "~label x" match the label word.
    if (words[0][0] == L'"') {
        scenario = true;
    } else if (words[0][0] == L'~') {
        scenario = false;
        words[0].erase(0, 1);
    }
    if (words.size() < 2 || words[0] != m_labelWord || m_labels.count(words[1]) != 0) {
        return nullptr;
    }
    Label label;
    label.line = lineNo;
    label.scenarioMode = scenario;
    label.parameterNames.assign(words.begin() + 2, words.end());
    return &m_labels.emplace(words[1], std::move(label)).first->second;
}

const LabelIndex::Label* LabelIndex::find(const std::wstring& name) const {
    auto found = m_labels.find(name);
    return found == m_labels.end() ? nullptr : &found->second;
}

} // namespace kst
