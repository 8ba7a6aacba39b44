#include "80.Obj/Text/NBacklog.h"

#include <algorithm>
#include <cmath>

#include "80.Obj/Text/BacklogParts.h"
#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Utility/NHelper.h"

namespace kst {

namespace {

// A scrollbar moved by less than this redraws nothing; at or beyond the last mark it shows the bottom.
constexpr float kRatioStep = 0.03f;
constexpr double kBottomRatio = 0.97;

void setBacklogShown(bool shown) {
    if (SysVars* sysVars = Core::SysVars()) {
        sysVars->backlogShown.push(shown);
    }
    Core::markFrameChanged();
}

// The speaker's name that a script keeps in "backlogName", unquoted; empty when there is none.
std::wstring speakerName() {
    SysVars* sysVars = Core::SysVars();
    if (!sysVars) {
        return L"";
    }
    const VariableTable& table = sysVars->variables.getCurrent();
    auto found = table.find(L"backlogName");
    if (found == table.end() || found->second.literal.empty()) {
        return L"";
    }
    return NHelper::unquote(found->second.literal);
}

// Closing the backlog lets the script read on, except past a text line that waits for its click.
void resumeCurrentParser() {
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() == 0) {
        return;
    }
    auto parser = parsers->CurParser();
    if (parser && parser->getParserState() != ParserState::PARSE_FIN) {
        parser->setParserState(ParserState::PARSE_CONT);
    }
}

std::shared_ptr<NTextbox> configuredTextbox() {
    auto entity = CmdHandlers::getEntityWithName(SysVars::BacklogTextboxName());
    if (!entity || (entity->getType() != NType::TEXTBOX && entity->getType() != NType::SYS_BACKLOG_TEXTBOX)) {
        return nullptr;
    }
    return std::static_pointer_cast<NTextbox>(entity);
}

} // namespace

NBacklog::NBacklog() : NEntity(NType::SYS_BACKLOG, L"__sysBacklog") {}

std::shared_ptr<NBacklog> NBacklog::current() {
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    return entities ? entities->pBacklog : nullptr;
}

bool NBacklog::isShown() {
    SysVars* sysVars = Core::SysVars();
    return sysVars && sysVars->backlogShown.getCurrent();
}

int NBacklog::getLineCount() const {
    return m_log.empty() ? -1 : lineTotal();
}

// ---- recording ----------------------------------------------------------------------------------------

void NBacklog::pushNewLine(const std::wstring& text, bool newEntry) {
    if (!m_lineRecording || text.empty()) {
        return;
    }
    if (m_pNTextbox.getCurrent() == nullptr && !attachConfiguredTextbox(L"NBacklog::pushNewLine")) {
        LogMgr::GetInstance()->Print(
            L"WARNING. (NBacklog::pushNewLine) backlog textarea not assigned and not in "
            L"sysvars \n");
        return;
    }
    std::wstring line = text;
    if (const std::wstring name = speakerName(); !name.empty()) {
        line = name + L"\n" + text;
    }
    if (!Core::isGameMode()) {
        clearLog();
        return;
    }
    std::wstring entry = text;
    if (newEntry) {
        entry = m_log.empty() ? line : L"\n\n" + line;
    }
    // The last line is laid out again together with the entry, so that the log keeps the box's own line
    // breaks and its line count matches what the box shows.
    const std::size_t lastFeed = m_log.rfind(L'\n');
    const std::size_t start = lastFeed == std::wstring::npos ? 0 : lastFeed + 1;
    auto box = getTextbox();
    const std::wstring lastLine = m_log.substr(start);
    box->PushNewText(lastLine, false);
    box->PushText(entry, false, true);
    m_log.erase(start);
    // A box without a font lays nothing out; the text is kept as written rather than lost.
    const sTextbox* state = box->getCurActiveSText();
    m_log += state->getFont() ? state->getWrappedText() : lastLine + entry;
    indexLinesFrom(start);
}

void NBacklog::indexLinesFrom(std::size_t offset) {
    while (m_lineStarts.size() > 1 && m_lineStarts.back() > offset) {
        m_lineStarts.pop_back();
    }
    for (std::size_t at = m_log.find(L'\n', offset); at != std::wstring::npos;
         at = m_log.find(L'\n', at + 1)) {
        m_lineStarts.push_back(at + 1);
    }
}

void NBacklog::pushVoice(const std::wstring& voice) {
    m_voices.emplace(getLineCount() + 1, voice);
}

std::pair<int, std::wstring> NBacklog::getVoiceForWindowLine(int i) const {
    const int first = windowFirstLine();
    auto voice = m_voices.lower_bound(first);
    for (; voice != m_voices.end() && i > 0; --i) {
        ++voice;
    }
    if (i < 0 || voice == m_voices.end() || voice->first >= first + m_maxNoLinesToDisplay) {
        return {-1, L""};
    }
    return {voice->first - first, voice->second};
}

void NBacklog::clearLog() {
    m_log.clear();
    m_lineStarts.assign(1, 0);
    m_voices.clear();
}

void NBacklog::reset() {
    clearLog();
    m_pNTextbox = LineStateMap<std::shared_ptr<NTextbox>>{nullptr};
}

// ---- the text box -------------------------------------------------------------------------------------

void NBacklog::setTextbox(std::shared_ptr<NTextbox> box) {
    m_pNTextbox.push(std::move(box));
}

std::shared_ptr<NTextbox> NBacklog::getTextbox() {
    return m_pNTextbox.getCurrent();
}

// A script named the box with backlogConfig, but the backlog was made or reset after it.
std::shared_ptr<NTextbox> NBacklog::attachConfiguredTextbox(const wchar_t* caller) {
    auto box = configuredTextbox();
    if (!box) {
        return nullptr;
    }
    box->setTextVisible(false);
    box->setNType(NType::SYS_BACKLOG_TEXTBOX);
    setTextbox(box);
    LogMgr::GetInstance()->Print(
        L"WARNING: (%s) FOR SOME REASON BACKLOG TEXTAREA NOT SET, BUT SET IN SYSVARS: ATTACHED \n",
        std::wstring(caller));
    return box;
}

void NBacklog::setMaxNoLinesToDisplay(const std::wstring& normalImage, const std::wstring& touchedImage) {
    auto box = getTextbox();
    sTextbox* state = box ? box->getCurActiveSText() : nullptr;
    if (!state || !state->getFont()) {
        return;
    }
    const int pitch = state->getTextLineSize();
    m_maxNoLinesToDisplay = pitch > 0 ? std::max(state->getHeight() / pitch, 0) : 0;
    // A box that holds no line has no rows to put buttons beside; one line says so instead of a
    // division by a pitch of 0.
    if (m_maxNoLinesToDisplay <= 0) {
        LogMgr::GetInstance()->Print(
            L"WARNING: (NBacklog::setMaxNoLinesToDisplay) the backlog textarea holds "
            L"no line (height:%i, line pitch:%i). no voice buttons \n",
            state->getHeight(), pitch);
        return;
    }
    if (normalImage.empty()) {
        LogMgr::GetInstance()->Print(L"WARNING: normal_btn_filepath: NOT SET \n");
        return;
    }
    m_voiceButtonImages[0] = normalImage;
    m_voiceButtonImages[1] = touchedImage.empty() ? normalImage : touchedImage;
    m_voiceButtonImages[2] = m_voiceButtonImages[1];
    const int layer = box->getLayer() + 1;
    // Entries are at least two lines apart, so a window of n lines holds the first lines of at most
    // (n + 1) / 2 of them: five lines can show three.
    const int buttons = (m_maxNoLinesToDisplay + 1) / 2;
    for (int i = 0; i < buttons; ++i) {
        BacklogParts::makeVoiceButton(
            i, {m_voiceButtonImages[0], m_voiceButtonImages[1], m_voiceButtonImages[2]}, layer);
    }
}

// ---- scrolling ----------------------------------------------------------------------------------------

int NBacklog::windowFirstLine() const {
    return std::max(m_scrollLine - m_maxNoLinesToDisplay, 0);
}

std::wstring NBacklog::windowText(int first, int count) const {
    const int total = lineTotal();
    if (count <= 0 || first >= total) {
        return L"";
    }
    const int end = std::min(first + count, total);
    const std::size_t from = m_lineStarts[static_cast<std::size_t>(first)];
    const std::size_t to = end < total ? m_lineStarts[static_cast<std::size_t>(end)] - 1 : m_log.size();
    return m_log.substr(from, to - from);
}

void NBacklog::dropVoicesPastTheEnd() {
    m_voices.erase(m_voices.lower_bound(lineTotal()), m_voices.end());
}

// The window is laid out without wrapping or height limit: its lines are already wrapped.
void NBacklog::showWindow(NTextbox& box) {
    sTextbox* state = box.getCurActiveSText();
    const int width = state->getWidth();
    const int height = state->getHeight();
    state->setSize(0, 0);
    box.PushText(windowText(windowFirstLine(), m_maxNoLinesToDisplay), true, true);
    state->setSize(width, height);
    sTextbox* shown = box.getCurActiveSText();
    shown->setSize(width, height);
    m_viewState = *shown;
    Core::markFrameChanged();
}

void NBacklog::scroll(const std::wstring& direction, bool closeAtBottom) {
    auto box = getTextbox();
    if (!box) {
        return;
    }
    if (m_maxNoLinesToDisplay == -1) {
        setMaxNoLinesToDisplay(L"", L"");
    }
    const int total = lineTotal();
    dropVoicesPastTheEnd();
    if (direction == L"up") {
        if (!isShown() || m_log.empty()) {
            m_scrollLine = total;
            setBacklogShown(true);
        } else if (m_maxNoLinesToDisplay < m_scrollLine) {
            --m_scrollLine;
        }
    } else if (direction == L"down") {
        if (m_scrollLine < total) {
            ++m_scrollLine;
        } else if (closeAtBottom) {
            setBacklogShown(false);
            resumeCurrentParser();
        }
    }
    showWindow(*box);
    // The bar now shows this window: a drag is measured from here, not from where a drag last left it.
    m_lastRatio = getScrollRatio();
}

// The target window is built once: a drag over ten thousand lines is one layout, not one per line.
void NBacklog::setScrollRatio(float ratio, const std::wstring& /*direction*/) {
    const int total = lineTotal();
    int target = 0;
    if (m_maxNoLinesToDisplay != -1) {
        target = static_cast<int>(std::trunc(static_cast<float>(total - m_maxNoLinesToDisplay) * ratio)) +
                 m_maxNoLinesToDisplay;
    }
    if (static_cast<double>(ratio) >= kBottomRatio) {
        target = total;
    }
    // The lines scrolling can reach: from the first full window to the bottom.
    target = std::clamp(target, std::min(std::max(m_maxNoLinesToDisplay, 0), total), total);
    auto& log = *LogMgr::GetInstance();
    if (std::fabs(m_lastRatio - ratio) >= kRatioStep || target == total) {
        auto box = getTextbox();
        if (box && target != m_scrollLine) {
            dropVoicesPastTheEnd();
            m_scrollLine = target;
            showWindow(*box);
        }
        m_lastRatio = ratio;
        log.Print(L"backlog final display line:%d (per:%f) - rendered \n", m_scrollLine,
                  static_cast<double>(ratio));
    }
    log.Print(L"backlog final display line:%d (per:%f) \n", m_scrollLine, static_cast<double>(ratio));
}

float NBacklog::getScrollRatio() {
    if (!isShown()) {
        return 0.f;
    }
    const int total = lineTotal();
    const int line = std::max(m_scrollLine, 0);
    // A log that fits one window has nowhere to scroll: the bar stays at the bottom.
    if (line == total || m_maxNoLinesToDisplay == -1 || total <= m_maxNoLinesToDisplay) {
        return 1.f;
    }
    return std::max(static_cast<float>(line - m_maxNoLinesToDisplay) /
                        static_cast<float>(total - m_maxNoLinesToDisplay),
                    0.f);
}

// ---- frame --------------------------------------------------------------------------------------------

void NBacklog::Update() {
    if (m_pNTextbox.getCurrent() == nullptr && !attachConfiguredTextbox(L"NBacklog::Update")) {
        return;
    }
    if (m_scrollbar && !CmdHandlers::getEntityWithName(m_scrollbar->getName())) {
        const int layer = getTextbox()->getLayer() + 1;
        CmdHandlers::InsNovelEntity(m_scrollbar, layer, BACKLOG_SCROLLBAR_BALL);
    }
    if (!Core::isGameMode()) {
        clearLog();
    }
    if (m_scrollbar) {
        auto scrollbar = m_scrollbar;
        scrollbar->Update();
    }
    NEntity::Update();
}

// Every line state that still names the box holds it too; beyond those, someone else must.
bool NBacklog::boxHeldOnlyHere(const std::shared_ptr<NTextbox>& box) const {
    long held = 1; // the caller's copy
    for (const auto& [line, entry] : m_pNTextbox) {
        held += entry == box ? 1 : 0;
    }
    return box.use_count() <= held;
}

void NBacklog::Draw(int /*mainLine*/) {
    auto box = getTextbox();
    if (!box) {
        return;
    }
    // The box was removed from the scene: the backlog lets it go too.
    if (boxHeldOnlyHere(box)) {
        m_pNTextbox = LineStateMap<std::shared_ptr<NTextbox>>{nullptr};
        return;
    }
    box->drawSkinAndLetters(m_viewState, !m_viewState.getText().empty());
}

} // namespace kst
