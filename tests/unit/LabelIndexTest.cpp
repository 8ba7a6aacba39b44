// The label index against the search it stands in for: reading the text from its first line, word by
// word, until the label, switching scenario mode on the way.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Script/LabelIndex.h"

using namespace kst;

namespace {

// Both searches fill this in, so one comparison covers the label's line, the mode, the parameters
// and the place where reading resumes.
struct Found {
    int line = -1;
    bool scenario = false;
    TokenList parameters;
    std::wstring nextLine; // what a read right after the search gets
};

bool operator==(const Found& a, const Found& b) {
    return a.line == b.line && a.scenario == b.scenario && a.parameters == b.parameters &&
           a.nextLine == b.nextLine;
}

void PrintTo(const Found& found, std::ostream* out) {
    *out << "{line " << found.line << ", scenario " << found.scenario << ", " << found.parameters.size()
         << " parameters, next '" << NHelper::ws2s(found.nextLine) << "'}";
}

std::wstring firstLineOf(std::wistream& stream) {
    std::wstring line;
    std::getline(stream, line);
    return line;
}

// The plain search that serves as the yardstick. It keeps the mode up to date line by line and
// stops at the first match, so of two labels with the same name the upper one counts.
Found searchFromTheFirstLine(const std::wstring& text, const std::wstring& word, const std::wstring& name) {
    std::wistringstream stream(text);
    Found found;
    std::wstring line;
    for (int lineNo = 1; !stream.eof(); ++lineNo) {
        std::getline(stream, line);
        TokenList words = NHelper::splitTokens(line, false);
        if (words.empty()) {
            continue;
        }
        // Only the first character of the line counts. A line starting with -" leaves the mode
        // alone, and in ~"bookmark the quote behind the "~" does not switch it on again, nor does
        // that word match the label word.
        if (words[0][0] == L'"') {
            found.scenario = true;
        } else if (words[0][0] == L'~') {
            found.scenario = false;
            words[0].erase(0, 1);
        }
        if (words.size() >= 2 && words[0] == word && words[1] == name) {
            found.line = lineNo;
            found.parameters.assign(words.begin() + 2, words.end());
            found.nextLine = firstLineOf(stream);
            return found;
        }
    }
    // With no match, line stays -1 but scenario holds the mode at the end of the text, which the
    // index has to report as well.
    return found;
}

Found searchWithTheIndex(const std::wstring& text, const std::wstring& word, const std::wstring& name) {
    LabelIndex index;
    index.build(text, word);
    Found found;
    const auto* label = index.find(name);
    if (!label) {
        found.scenario = index.scenarioModeAtEnd();
        return found;
    }
    std::wistringstream stream(text);
    // nextLineStart is used as an offset from the start of the text, so the next read must return
    // the line below the label.
    stream.seekg(static_cast<std::streamoff>(label->nextLineStart));
    found.line = label->line;
    found.scenario = label->scenarioMode;
    found.parameters = label->parameterNames;
    found.nextLine = firstLineOf(stream);
    return found;
}

TEST(LabelIndexTest, FindsWhatASearchFromTheFirstLineFinds) {
    const std::vector<std::wstring> texts = {
        L"\"Text line one\n"
        L"bookmark a p1 p2\n"
        L"~bookmark b\n"
        L"-\"more\n"
        L"bookmark  c\r\n"
        L"\tbookmark d x\n"
        L"bookmark a again\n"
        L"bookmark\n"
        L"~\"bookmark e\n"
        L"\n"
        L"bookmark last",
        L"bookmark a\n\"text\nbookmark b\n",
        L"",
    };
    const std::vector<std::wstring> names = {L"a", L"b", L"c", L"d", L"e", L"last", L"missing", L"again"};
    for (const auto& text : texts) {
        for (const auto& name : names) {
            EXPECT_EQ(searchWithTheIndex(text, L"bookmark", name),
                      searchFromTheFirstLine(text, L"bookmark", name))
                << NHelper::ws2s(name) << " in text of " << text.size() << " characters";
        }
    }
}

TEST(LabelIndexTest, AnotherLabelWordFindsOtherLines) {
    const std::wstring text = L"bookmark a\nしおり a\n";
    for (const wchar_t* word : {L"bookmark", L"しおり"}) {
        EXPECT_EQ(searchWithTheIndex(text, word, L"a"), searchFromTheFirstLine(text, word, L"a"));
    }
    // An index belongs to the label word it was built with, so asking about another word must say
    // that it is not built.
    LabelIndex index;
    index.build(text, L"しおり");
    EXPECT_TRUE(index.isBuilt(L"しおり"));
    EXPECT_FALSE(index.isBuilt(L"bookmark"));
    index.invalidate();
    EXPECT_FALSE(index.isBuilt(L"しおり"));
}

} // namespace
