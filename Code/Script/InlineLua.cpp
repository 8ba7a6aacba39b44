/*
 * Compares each token of a script line with the accepted words of one command slot.
 */
#include "Script/InlineLua.h"

#include <algorithm>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "Utility/NHelper.h"

namespace kst {

namespace {

constexpr int kLuaCommand = 12;

std::wstring withoutLeadingMarks(std::wstring token) {
    // Drops a whole run of marks, so "~.lua" gives "lua"; a token of marks alone becomes empty.
    const auto marks = token.find_first_not_of(L".~");
    return marks == std::wstring::npos ? std::wstring() : token.substr(marks);
}

} // namespace

bool mayRunInlineLua(const std::wstring& line) {
    auto lua = CCommandMgr::GetInstance()->getCommandSlot(kLuaCommand);
    // With nothing in the slot there are no words to match.
    if (!lua) {
        return false;
    }
    const auto& words = lua->getAcceptedTokens();
    for (const auto& token : NHelper::splitTokens(line, false)) {
        if (std::find(words.begin(), words.end(), withoutLeadingMarks(token)) != words.end()) {
            return true;
        }
    }
    return false;
}

} // namespace kst
