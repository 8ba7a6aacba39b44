#include "98.Managers/CommandMgr/CommandMgr.h"

#include "Utility/Singleton.h"

#include <memory>

namespace kst {

CCommandMgr* CCommandMgr::GetInstance() {
    return Singleton<CCommandMgr>::get();
}

void CCommandMgr::CloseInstance() {
    Singleton<CCommandMgr>::close();
}

std::wstring CCommandMgr::getDisplayString(const std::wstring& key) const {
    auto found = m_displayStrings.find(key);
    return found == m_displayStrings.end() ? std::wstring() : found->second;
}

} // namespace kst
