#pragma once
// System questions asked through the game's message-box script.
#include <functional>
#include <string>

namespace kst {

template <class T> class Singleton;

class CMsgBoxMgr {
public:
    static CMsgBoxMgr* GetInstance();

    // Asks the question; `onYes` runs when it is answered yes.
    void AskQuestion(const std::wstring& question, std::function<void()> onYes);
    // The script's answer.
    void dialogResult(bool yes);
    bool isBusy() const { return m_busy; }

private:
    friend class Singleton<CMsgBoxMgr>;
    CMsgBoxMgr() = default;
    bool m_busy = false;
    std::function<void()> m_onYes;
};

} // namespace kst
