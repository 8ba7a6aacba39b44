#pragma once
#include <string>
#include <vector>

#include "80.Obj/Entity/NEntity.h"

namespace kst {

// The backlog: the text already read, to scroll back through.
class NBacklog : public NEntity {
public:
    NBacklog();

    void pushNewLine(const std::wstring& text) { m_lines.push_back(text); }
    void clearLog() { m_lines.clear(); }
    // The voice of the line the backlog records next, so that the line can replay it.
    void pushVoice(const std::wstring& file) { m_pendingVoice = file; }
    const std::wstring& pendingVoice() const { return m_pendingVoice; }
    // A new script in the editor: the log and the text box it shows go.
    void reset() { clearLog(); }
    const std::vector<std::wstring>& lines() const { return m_lines; }
    // Scrolling ("up" opens the log) comes with the backlog's own display; until then it shows nothing.
    void scroll(const std::wstring& /*direction*/) {}

private:
    std::vector<std::wstring> m_lines;
    std::wstring m_pendingVoice;
};

} // namespace kst
