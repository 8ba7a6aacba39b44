#pragma once
// The backlog: the dialogue already read, kept wrapped to the width of a text box of its own, shown a
// window of lines at a time while the player scrolls back through it. The voice played for an entry is
// remembered with the entry's first line, so that it can be replayed from beside the line.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "80.Obj/Entity/LineStateMap.h"
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Text/sTextbox.h"

namespace kst {

class NTextbox;

class NBacklog : public NEntity {
public:
    NBacklog();

    // The backlog of the newest novel state, or null; and whether it is shown at the current line.
    static std::shared_ptr<NBacklog> current();
    static bool isShown();

    void Update() override;
    void Draw(int mainLine) override;

    // -1 for an empty log, else the number of its lines.
    int getLineCount() const;
    const std::wstring& getLog() const { return m_log; }
    // Appends a text line: a new entry (after an empty line, under the speaker's name) or the rest of the
    // last one. Nothing is kept outside game mode.
    void pushNewLine(const std::wstring& text, bool newEntry);
    // The voice of the next entry; a line keeps the first voice recorded for it.
    void pushVoice(const std::wstring& voice);
    const std::map<int, std::wstring>& getVoices() const { return m_voices; }
    // The i-th voice of the shown window: its row in the window and its file, or (-1, "").
    std::pair<int, std::wstring> getVoiceForWindowLine(int i) const;
    void setLineRecording(bool recording) { m_lineRecording = recording; }
    bool isLineRecording() const { return m_lineRecording; }

    void setTextbox(std::shared_ptr<NTextbox> box);
    std::shared_ptr<NTextbox> getTextbox();
    void setScrollbar(std::shared_ptr<NEntity> scrollbar) { m_scrollbar = std::move(scrollbar); }
    const std::shared_ptr<NEntity>& getScrollbar() const { return m_scrollbar; }

    void clearLog();
    // A new script in the editor: the log and the text box it shows go.
    void reset();

    // Lines per window from the box's height and line pitch, and a voice-replay button for every line
    // of the window that can begin an entry.
    void setMaxNoLinesToDisplay(const std::wstring& normalImage, const std::wstring& touchedImage);
    int getMaxNoLinesToDisplay() const { return m_maxNoLinesToDisplay; }
    // The voice-replay buttons' untouched and touched images.
    const std::wstring& getVoiceButtonImage(bool touched) const { return m_voiceButtonImages[touched ? 1 : 0]; }
    // One line "up" (the first opens the backlog at the bottom) or "down" (past the bottom it closes,
    // when asked to).
    void scroll(const std::wstring& direction, bool closeAtBottom);
    // The scrollbar: 0 shows the top of the log, 1 (or 0.97 and more) its last window.
    void setScrollRatio(float ratio, const std::wstring& direction);
    float getScrollRatio();
    // The window ends with line getScrollLine() - 1.
    int getScrollLine() const { return m_scrollLine; }
    // The text box's state as the last scroll left it.
    const sTextbox& getViewState() const { return m_viewState; }

private:
    // Number of lines, an empty log counting one.
    int lineTotal() const { return static_cast<int>(m_lineStarts.size()); }
    int windowFirstLine() const;
    std::wstring windowText(int first, int count) const;
    void indexLinesFrom(std::size_t offset);
    void dropVoicesPastTheEnd();
    void showWindow(NTextbox& box);
    std::shared_ptr<NTextbox> attachConfiguredTextbox(const wchar_t* caller);
    bool boxHeldOnlyHere(const std::shared_ptr<NTextbox>& box) const;

    std::wstring m_log;
    // The offset of each line's first letter in the log, so that a window is cut out without a split.
    std::vector<std::size_t> m_lineStarts{0};
    LineStateMap<std::shared_ptr<NTextbox>> m_pNTextbox{nullptr};
    std::shared_ptr<NEntity> m_scrollbar;
    sTextbox m_viewState;
    int m_scrollLine = -1;
    int m_maxNoLinesToDisplay = -1;
    std::wstring m_voiceButtonImages[3];
    std::map<int, std::wstring> m_voices;
    bool m_lineRecording = true;
    // The ratio the scrollbar last drew (by a drag or a scroll step), so that a drag redraws only once it
    // has moved far enough.
    float m_lastRatio = 0.f;
};

} // namespace kst
