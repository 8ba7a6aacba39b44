#pragma once
// The command registry: command words, localised by the command file, and its display strings.
#include <string>
#include <unordered_map>

namespace kst {

template <class T> class Singleton;

class CCommandMgr {
public:
    static CCommandMgr* GetInstance();
    static void CloseInstance();

    // A missing key reads as an empty text.
    std::wstring getDisplayString(const std::wstring& key) const;

private:
    friend class Singleton<CCommandMgr>;
    CCommandMgr() = default;
    std::unordered_map<std::wstring, std::wstring> m_displayStrings;
};

} // namespace kst
