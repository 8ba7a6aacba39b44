#pragma once
// System questions asked through the game's message-box script: the question goes into "qv_msg_str", the
// script runs as a message-box sub-script and answers with `dialogResult`. One question is open at a time,
// from the asking until the answer or until the box's parser leaves the stack.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kst {

template <class T> class Singleton;
class Parser;

class CMsgBoxMgr {
public:
    using AnswerCallback = std::function<void()>;
    static constexpr std::uint8_t ANSWER_YES = 1;
    static constexpr std::uint8_t ANSWER_NO = 2;

    static CMsgBoxMgr* GetInstance();
    static void CloseInstance();

    // Without a message-box script the question counts as answered yes at once. While a question is
    // open a new one is dropped, callback and all.
    void ExecuteMessageBox(const std::wstring& text, AnswerCallback callback);
    // Yes runs the action of the open question, no drops it; either way the box's waiting parser reads on.
    void SelectionComplete(std::uint8_t answer);
    // Also notices a box whose parser has left the stack unanswered, and closes its question.
    bool isBusy();

private:
    friend class Singleton<CMsgBoxMgr>;
    CMsgBoxMgr() = default;

    void closeQuestion();
    void runBoxScript();

    bool m_busy = false;
    AnswerCallback m_onYes;
    // Set while the box's script reads for the first time, before its parser is known.
    bool m_opening = false;
    std::weak_ptr<Parser> m_boxParser;
};

} // namespace kst
