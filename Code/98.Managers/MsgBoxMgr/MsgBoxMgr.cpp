#include "98.Managers/MsgBoxMgr/MsgBoxMgr.h"

#include "Utility/Singleton.h"

namespace kst {

CMsgBoxMgr* CMsgBoxMgr::GetInstance() {
    return Singleton<CMsgBoxMgr>::get();
}

void CMsgBoxMgr::AskQuestion(const std::wstring& /*question*/, std::function<void()> onYes) {
    m_busy = true;
    m_onYes = std::move(onYes);
}

void CMsgBoxMgr::dialogResult(bool yes) {
    auto onYes = std::move(m_onYes);
    m_onYes = nullptr;
    m_busy = false;
    if (yes && onYes) {
        onYes();
    }
}

} // namespace kst
