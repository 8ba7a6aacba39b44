#include "80.Obj/Text/RubyMarkup.h"

#include "98.Managers/LogMgr/LogMgr.h"

namespace kst {

WordRubyPairs extractRubyMarkup(std::wstring& text, int prevStringLength) {
    WordRubyPairs pairs;
    std::size_t resume = 0;
    while (true) {
        const std::size_t open = text.find(L'[', resume);
        if (open == std::wstring::npos) {
            break;
        }
        // Searching from two past the "[" makes an empty base no group at all.
        const std::size_t close = text.find(L"]<", open + 2);
        if (close == std::wstring::npos) {
            break;
        }
        const std::size_t end = text.find(L'>', close + 3);
        if (end == std::wstring::npos) {
            break;
        }
        std::wstring base = text.substr(open + 1, close - open - 1);
        std::wstring ruby = text.substr(close + 2, end - close - 2);
        text = text.substr(0, open) + base + text.substr(end + 1);
        const int first = prevStringLength + static_cast<int>(open);
        const int last = first + static_cast<int>(base.length()) - 1;
        resume = open + base.length();
        pairs.push_back({{first, last}, {std::move(base), std::move(ruby)}});
    }
    if (!pairs.empty()) {
        KST_CHECK(pairs.rbegin()->first.second < (static_cast<int>(text.length()) + prevStringLength));
    }
    return pairs;
}

} // namespace kst
