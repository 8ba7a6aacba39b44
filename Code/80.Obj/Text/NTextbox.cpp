/*
 * Keeps a text box's state per script line, lays text into it and draws it with its skin, ruby and
 * wait icon, typing new text out letter by letter. PushText copies the current state, lays the
 * text out in full and marks a flow as pending; the next Draw that gets as far as the letters
 * starts the typing clock, and finishFlow ends it. Layout is therefore complete before typing
 * begins, and typing only limits how many letters are drawn. m_shownBefore counts the letters
 * visible before the flow and m_shownNow those it has typed since.
 */
#include "80.Obj/Text/NTextbox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Entity/EntityRenderStates.h"
#include "80.Obj/Sprite/sSprite.h"
#include "80.Obj/Text/TextBatches.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Utility/NHelper.h"

namespace kst {

namespace {

// Without a running script the result is empty and equals no state, so Draw then treats the text
// as settled and the wait icon stays hidden.
std::optional<ParserState> currentParserState() {
    if (!ParserMgr::HasInstance() || ParserMgr::GetInstance()->getParserCount() == 0) {
        return std::nullopt;
    }
    return ParserMgr::GetInstance()->CurParser()->getParserState();
}

bool currentScriptIsMain() {
    if (!ParserMgr::HasInstance() || ParserMgr::GetInstance()->getParserCount() == 0) {
        return false;
    }
    return ParserMgr::GetInstance()->CurParser()->getScriptType() == ScriptType::MAIN;
}

bool backlogShown() {
    SysVars* sysVars = Core::SysVars();
    return sysVars && sysVars->backlogShown.getCurrent();
}

int textReadMethod() {
    const SysVars* sysVars = Core::SysVars();
    return sysVars ? sysVars->TextReadMethod : 0;
}

// The number a system variable holds; 0 when it is missing or not a number.
double numberVariable(const std::wstring& name) {
    SysVars* sysVars = Core::SysVars();
    if (!sysVars) {
        return 0.0;
    }
    const VariableTable& table = sysVars->variables.getCurrent();
    auto found = table.find(name);
    if (found == table.end()) {
        return 0.0;
    }
    const std::wstring& literal = found->second.literal;
    wchar_t* end = nullptr;
    const double value = std::wcstod(literal.c_str(), &end);
    // Text after the number is ignored, so "30ms" reads as 30; a literal that does not start with
    // a number leaves `end` at its beginning.
    return end == literal.c_str() ? 0.0 : value;
}

sf::Color withAlpha(const sf::Color& colour, sf::Uint8 alpha) {
    return sf::Color(colour.r, colour.g, colour.b, alpha);
}

// The wait icon blinks on its own clock; new text shows it at once.
struct WaitIconBlink {
    static constexpr std::chrono::milliseconds kPeriod{500};
    std::wstring rememberedText;
    bool visible = true;
    NTextbox::Clock::time_point start = NTextbox::Clock::now();

    // Lets a still icon ask for a redraw only when its blink is about to flip or new text must
    // show it, instead of on every frame.
    bool isDue(const std::wstring& text) const {
        return text != rememberedText || NTextbox::Clock::now() - start >= kPeriod;
    }
};

// One blink serves all boxes, since waitIconShows lets the icon appear only in the current text
// area.
WaitIconBlink& waitIconBlink() {
    static WaitIconBlink blink;
    return blink;
}

} // namespace

NTextbox::NTextbox(std::wstring name) : NTextbox(NType::TEXTBOX, std::move(name), 0, 0, -1) {}

// A state is pushed at once because getCurActiveSText, which nearly every method goes through,
// requires at least one.
NTextbox::NTextbox(NType type, std::wstring name, int width, int height, int layer)
    : NEntity(type, std::move(name), layer) {
    m_TextStates.push(sTextbox());
    m_TextStates.getCurrent(false).setSize(width, height);
}

void NTextbox::Update() {
    m_TextStates.trim();
    NEntity::Update();
}

// Box states are sTextbox objects, not sprites, so there is no sprite to return; the new state is
// reached through getCurActiveSText.
sSprite* NTextbox::pushGetNewActiveEntity(int line) {
    pushNewSText(line, false);
    return nullptr;
}

sf::Color NTextbox::getColor() {
    return getCurActiveSText()->getFace().getFillColor();
}

void NTextbox::setColor(const sf::Color& colour) {
    getCurActiveSText()->getFace().setFillColor(colour);
    Core::markFrameChanged();
}

bool NTextbox::animatesEveryFrame() {
    // The backlog's box is drawn only while the backlog is shown. Hidden, it takes every read line with
    // typing that never runs (typing advances as the box is drawn), so its pending typing must not keep
    // an idle page redrawing.
    if (getType() == NType::SYS_BACKLOG_TEXTBOX && !backlogShown()) {
        return false;
    }
    // A pending flow counts as well, because its clock starts only when the box is drawn; without
    // a redraw the typing would never begin.
    if (m_flowing || m_flowPending || NEntity::animatesEveryFrame()) {
        return true;
    }
    sTextbox& state = *getCurActiveSText();
    if (!state.isShown() || !state.getFont() || !waitIconShows(state)) {
        return false;
    }
    const auto& icon = state.getWaitIcon();
    return icon->getFrames().size() > 1 || waitIconBlink().isDue(state.getText());
}

sTextbox* NTextbox::getCurActiveSText() {
    KST_CHECK(m_TextStates.empty() == false);
    return &m_TextStates.getCurrent();
}

sTextbox* NTextbox::pushNewSText(int line, bool fresh) {
    // Outside game mode the main script can be at an earlier line than states already recorded.
    // Those after `line` go first, so that the copy below is not taken from one of them.
    if (!Core::isGameMode() && currentScriptIsMain()) {
        m_TextStates.eraseFrom(line + 1);
    }
    sTextbox copy = fresh ? m_TextStates.defaultValue() : m_TextStates.getCurrent();
    m_TextStates.push(std::move(copy));
    Core::markFrameChanged(); // the caller changes the new state
    return getCurActiveSText();
}

void NTextbox::setTextVisible(bool visible) {
    getCurActiveSText()->setShown(visible);
    Core::markFrameChanged();
}

const std::wstring& NTextbox::getText() {
    return getCurActiveSText()->getText();
}

// Changes the current state in place, whereas PushText records a new one. Without a font nothing
// can be laid out, so the letters are only stored.
void NTextbox::appendLetters(const std::wstring& letters) {
    Core::markFrameChanged();
    sTextbox* state = getCurActiveSText();
    if (!state->getFont()) {
        state->appendUnlaidText(letters);
    } else {
        std::wstring text = letters;
        formatTextAlignment(TEXT_ALIGN_LEFT);
        if (state->isVertical()) {
            formatVerticalLetterWrap(text, false);
        } else {
            formatHorizontalLetterWrap(text, false);
        }
        formatTextAlignment(-1);
    }
    // At rest, the changed text counts as fully shown at once. During a flow nothing is needed
    // here: DrawFlowText reads the text's length anew on each frame and types the added letters in
    // their turn.
    if (!m_flowing && !m_flowPending) {
        finishFlow();
    }
}

void NTextbox::removeLastLetter() {
    Core::markFrameChanged();
    getCurActiveSText()->removeLastLetter();
    if (!m_flowing && !m_flowPending) {
        finishFlow();
    }
}

// ---- typewriter ----

void NTextbox::finishFlow() {
    // The whole text becomes the starting point of the next flow: with 12 letters here and 8
    // appended by PushText, typing begins at the 13th.
    Core::markFrameChanged();
    m_shownText = getCurActiveSText()->getText();
    m_shownBefore = static_cast<int>(m_shownText.length());
    m_shownNow = 0;
    m_flowPending = false;
    m_flowing = false;
}

void NTextbox::setFlowing(bool flowing) {
    Core::markFrameChanged();
    if (flowing) {
        m_flowing = true;
    } else {
        finishFlow();
    }
}

bool NTextbox::PushText(std::wstring text, bool replace, bool flow) {
    const auto start = Clock::now();
    sTextbox* state = pushNewSText(Core::getMainParserLine(), false);
    // Measured before the layout below adds to the same state; it caps the letters that an
    // interrupted flow may count as already shown.
    const int previousLength = static_cast<int>(state->getText().length());
    layoutText(std::move(text), replace);
    if (flow) {
        if (replace) {
            m_shownBefore = 0;
            LogMgr::GetInstance()->Print(L"[NTextbox::PushText] PUSH NEW LINE. name:%s \n", getName());
        } else if (m_flowing) {
            // An append during typing goes on from what is visible: 5 letters from before the flow
            // plus 7 typed make 12. A box at rest needs no change, as finishFlow has already set
            // m_shownBefore to the full length.
            m_shownBefore = std::min(m_shownBefore + m_shownNow, previousLength);
        }
        m_flowPending = true;
    } else {
        finishFlow();
    }
    CalcTimePassed(start, L"[PushText:" + getName() + L"]");
    return true;
}

// Milliseconds per letter. The box's own value wins unless it is -1; then reading mode 1 takes the
// auto speed if that is above 0, and otherwise the general text speed applies. With -1, mode 1, an
// auto speed of 0 and a text speed of 30, the result is 30. Fractions are cut off, so a setting of
// 0.5 counts as 0.
float NTextbox::currentTextSpeed(const sTextbox& state) const {
    const int msPerLetter = state.getMsPerLetter();
    if (msPerLetter != -1) {
        return static_cast<float>(msPerLetter);
    }
    if (textReadMethod() == 1) {
        const int autoSpeed = static_cast<int>(numberVariable(L"qv_sysAutoSpeed"));
        if (autoSpeed > 0) {
            return static_cast<float>(autoSpeed);
        }
    }
    return static_cast<float>(static_cast<int>(numberVariable(L"qv_sysTextSpeed")));
}

// A text speed of 0 under the box's "-1" shows the text at once in every reading mode, auto included;
// any speed of 0 or less can type nothing either.
bool NTextbox::typesNothing(const sTextbox& state) const {
    if (state.getMsPerLetter() == -1 && static_cast<int>(numberVariable(L"qv_sysTextSpeed")) == 0) {
        return true;
    }
    // DrawFlowText divides by this speed. Draw asks here first, so the divisor there is above 0.
    return currentTextSpeed(state) <= 0.f;
}

void NTextbox::Draw(int mainLine) {
    sTextbox* state = getCurActiveSText();
    if (!state->isShown() || !state->getFont()) {
        return;
    }
    drawSkin(*state);
    // While the script is still reading on, the box may be only partly updated, so the letters and
    // ruby of the last settled state are drawn instead. Returning here also keeps a pending flow
    // from starting its clock too early.
    if (currentParserState() == ParserState::PARSE_CONT) {
        if (m_lastDrawnState.getFont()) {
            drawState(m_lastDrawnState, -1);
            drawRubyBoxes(m_lastDrawnState);
        }
        return;
    }
    m_lastDrawnState = *state;
    // Outside game mode and in reading mode 2 nothing is typed: any flow ends before the letters
    // are drawn.
    const bool finishNow = !Core::isGameMode() || textReadMethod() == 2;
    if (finishNow) {
        finishFlow();
    }
    if (state->getMsPerLetter() < -1) {
        NHelper::debugOutputW(L"\nERROR: INVALID MS_PER_LETTER \n");
    }
    // A speed of 0 or less can type nothing: the whole text shows and the flow is over.
    if ((!m_flowPending && !m_flowing) || finishNow || typesNothing(*state)) {
        if (m_flowPending || m_flowing) {
            finishFlow();
        }
        drawAllLetters(*state, mainLine);
    } else {
        DrawFlowText(*state);
    }
    // Comes after the letters because it relies on m_flowing and m_shownText, which DrawFlowText
    // has just brought up to date for this frame.
    drawRubyBoxes(*state);
}

// The icon shows only in the current text area once its script has stopped in PARSE_FIN. Reading
// mode 1, an empty text or a running tween hides it.
bool NTextbox::waitIconShows(const sTextbox& state) const {
    return state.getWaitIcon() && textReadMethod() != 1 && !state.getText().empty() &&
           currentParserState() == ParserState::PARSE_FIN && getName() == SysVars::CurTextareaName() &&
           Core::isGameMode() && !hasTweens();
}

void NTextbox::drawSkin(sTextbox& state) {
    if (const auto& skin = state.getSkin()) {
        // The skin takes the opacity of the letters, so fading the text colour fades the whole
        // box.
        skin->setColor(withAlpha(skin->getColor(), state.getFace().getFillColor().a));
        CObjMgr::GetInstance()->DrawSprite(*skin, *this);
    }
}

// Draws the state it is given rather than the box's current one, without typing and whatever the
// parser is doing. The backlog uses it to show its scrolled window.
void NTextbox::drawSkinAndLetters(sTextbox& state, bool withLetters) {
    if (!state.getFont()) {
        return;
    }
    drawSkin(state);
    if (withLetters) {
        drawAllLetters(state, -1);
    }
}

void NTextbox::drawAllLetters(sTextbox& state, int /*mainLine*/) {
    drawState(state, -1);
    if (waitIconShows(state)) {
        drawWaitIcon(state);
    }
}

void NTextbox::DrawFlowText(sTextbox& state) {
    if (m_flowPending) {
        LogMgr::GetInstance()->Print(L"[NTextbox::DrawFlowText] triggering flow \n");
        // The clock starts with the first drawn frame, so time spent between PushText and this
        // draw does not type letters.
        m_flowStart = Clock::now();
        m_shownNow = 0;
        m_flowPending = false;
        m_flowing = true;
    }
    const float elapsed = std::chrono::duration<float, std::milli>(Clock::now() - m_flowStart).count();
    const float speed = currentTextSpeed(state);
    // The count comes from the elapsed time, not from the number of frames, so a slow frame
    // catches up. At 30 ms per letter, 200 ms give 6 letters; with 12 shown before, 18 are
    // visible.
    m_shownNow = static_cast<int>(static_cast<unsigned>(std::max(0.f, elapsed / speed)));
    const int length = static_cast<int>(state.getText().length());
    int shown = m_shownBefore + m_shownNow;
    if (shown >= length) {
        // Clears m_flowing, so the drawState call below gets -1 and draws every letter. The wait
        // icon follows from the next frame on, when Draw takes the drawAllLetters path.
        finishFlow();
        LogMgr::GetInstance()->Print(L"TEXT FLOW FINISHED. passedTime:%fms \n", static_cast<double>(elapsed));
        shown = length;
    }
    m_shownText = state.getText().substr(0, static_cast<std::size_t>(shown));
    drawState(state, m_flowing ? shown : -1);
}

void NTextbox::drawRubyBoxes(sTextbox& state) {
    if (state.getRubyBoxes().empty()) {
        return;
    }
    SysVars* sysVars = Core::SysVars();
    const bool boundingBoxes = sysVars && sysVars->editorSwitches.boundingBoxes;
    if (sysVars) {
        // Ruby boxes draw through drawState too and would each get an outline of their own. The
        // switch is put back at the end, so the loop must not return early.
        sysVars->editorSwitches.boundingBoxes = false;
    }
    // A ruby's key is an index into the base text, and the ruby appears together with that letter:
    // with 5 letters typed, keys 0 to 4 are drawn.
    const std::size_t limit = m_flowing ? m_shownText.length() : state.getText().length();
    for (auto& [key, ruby] : state.getRubyBoxes()) {
        if (!ruby || key < 0 || static_cast<std::size_t>(key) >= limit) {
            continue;
        }
        sTextbox* rubyState = ruby->getCurActiveSText();
        rubyState->getFace().setFillColor(state.getFace().getFillColor());
        if (rubyState->getFont()) {
            ruby->drawAllLetters(*rubyState, 0);
        }
    }
    if (sysVars) {
        sysVars->editorSwitches.boundingBoxes = boundingBoxes;
    }
}

void NTextbox::drawWaitIcon(sTextbox& state) {
    WaitIconBlink& blink = waitIconBlink();
    const auto& icon = state.getWaitIcon();
    // A local probe: a process-wide one would keep the last letter's font alive past the pools.
    Face probe;
    const sf::Vector2f pen = GetNextCharBasePos(probe);
    if (state.isVertical()) {
        icon->setPosition(pen.x, probe.getPosition().y + 5.f);
    } else {
        // Set left to right, the icon goes half a character past the probe's position and its own
        // height above the pen: a probe at x 100 with size 24 gives 112, and a pen at y 400 with
        // an icon 20 high gives 380.
        icon->setPosition(probe.getPosition().x + static_cast<float>(probe.getCharacterSize()) / 2.f,
                          pen.y - icon->getGlobalBounds().height);
    }
    icon->setColor(withAlpha(icon->getColor(), state.getFace().getFillColor().a));
    // An animated icon plays its frames instead of blinking, starting again from the beginning
    // whenever the text changes.
    if (icon->isAnimated()) {
        if (state.getText() != blink.rememberedText) {
            icon->restartAnimation();
            blink.rememberedText = state.getText();
        }
        icon->stepAnimation();
        CObjMgr::GetInstance()->DrawSprite(*icon, *this);
        return;
    }
    if (Clock::now() - blink.start >= WaitIconBlink::kPeriod) {
        blink.visible = !blink.visible;
        blink.start = Clock::now();
    }
    // Must follow the flip above: if the period ends on the very frame that brings new text, the
    // icon would otherwise be hidden just then.
    if (state.getText() != blink.rememberedText) {
        blink.visible = true;
        blink.rememberedText = state.getText();
    }
    if (blink.visible) {
        CObjMgr::GetInstance()->DrawSprite(*icon, *this);
    }
}

// Draws the first `count` letters, or all of them for -1.
void NTextbox::drawState(const sTextbox& state, int count) {
    if (!Core::pRenderWindow) {
        return;
    }
    Core::ActivateRenderWindow();
    SysVars* sysVars = Core::SysVars();
    if (sysVars && sysVars->editorSwitches.boundingBoxes) {
        const float viewHeight = Core::pRenderWindow->getView().getSize().y;
        // A height of 0 means the box has no limit, so its outline runs to the bottom of the view:
        // a view 720 high and a box at y 500 give 220.
        const float height = state.getHeight() != 0 ? static_cast<float>(state.getHeight())
                                                    : viewHeight - state.getPosition().y;
        sf::RectangleShape box(sf::Vector2f(static_cast<float>(state.getWidth()), height));
        box.setOrigin(state.getOrigin());
        box.setPosition(state.getPosition());
        box.setScale(state.getScale());
        box.setFillColor(sf::Color::Transparent);
        box.setOutlineColor(sf::Color(0, 255, 0, 255));
        // A negative thickness draws the outline inwards, so it stays within the box's area.
        box.setOutlineThickness(-4.f);
        drawEntityDrawable(box, *this);
    }
    sf::RenderStates states;
    if (isInCamera()) {
        states.transform = entityTransform(*this);
    }
    m_batches.update(state, count);
    m_batches.draw(*Core::pRenderWindow, states);
}

int NTextbox::drawLetters(sf::RenderTarget& target, const sf::RenderStates& states, const sTextbox& state,
                          int count) {
    // Uses batches of its own, so drawing to another target leaves m_batches, which the box uses
    // for the window, untouched.
    TextBatches batches;
    batches.update(state, count);
    return batches.draw(target, states);
}

// ---- geometry ----

void NTextbox::moveLetters(sf::Vector2f offset) {
    // Rounding down keeps the movement to whole pixels: 2.7 moves by 2 and -0.5 by -1. Only
    // letters and ruby move; the state's own position stays as it is.
    const sf::Vector2f step(std::floor(offset.x), std::floor(offset.y));
    sTextbox* state = getCurActiveSText();
    for (auto& line : state->getLines()) {
        for (auto& letter : line) {
            letter->move(step);
        }
    }
    // Ruby stands over its base wherever the base goes.
    for (auto& [index, ruby] : state->getRubyBoxes()) {
        if (ruby) {
            ruby->moveLetters(step);
        }
    }
}

void NTextbox::moveLettersTo(sf::Vector2f point) {
    // The offset is measured from the state's position, which this call does not change. Code that
    // also sets the position must do so afterwards, or the offset comes out as zero.
    const sf::Vector2f offset = point - getCurActiveSText()->getPosition();
    moveLetters(sf::Vector2f(std::floor(offset.x), std::floor(offset.y)));
}

sf::FloatRect NTextbox::getGlobalBounds() {
    sTextbox* state = getCurActiveSText();
    sf::FloatRect bounds(state->getPosition().x, state->getPosition().y + 3.f, 0.f, 0.f);
    const auto& lines = state->getLines();
    if (lines.empty()) {
        KST_CHECK(lines.size() == 1);
        return bounds;
    }
    const bool vertical = state->isVertical();
    float extent = 0.f;
    // A single line is measured by its letters: the distance between the first and last position
    // plus half of each glyph. Letters at x 100 and 180, 20 and 16 wide, give 80 + 10 + 8 = 98,
    // and a lone letter gives its full width. Several lines take the box's own width, or its
    // height when vertical.
    if (lines.size() == 1) {
        const auto& line = lines.front();
        if (!line.empty()) {
            const Face& first = *line.front();
            const Face& last = *line.back();
            if (vertical) {
                extent = last.getPosition().y - first.getPosition().y +
                         static_cast<float>(first.getGlyph()->textureRect.height) / 2.f +
                         static_cast<float>(last.getGlyph()->textureRect.height) / 2.f;
            } else {
                extent = last.getPosition().x - first.getPosition().x +
                         static_cast<float>(first.getGlyph()->textureRect.width) / 2.f +
                         static_cast<float>(last.getGlyph()->textureRect.width) / 2.f;
            }
        }
    } else {
        extent = static_cast<float>(vertical ? state->getHeight() : state->getWidth());
    }
    // The size across the lines is their number times the line pitch: 3 lines of 30 make 90, which
    // is the height of horizontal text and the width of vertical text.
    const float across = static_cast<float>(lines.size()) * static_cast<float>(state->getTextLineSize());
    if (vertical) {
        bounds.width = across;
        bounds.height = extent;
    } else {
        bounds.width = extent;
        bounds.height = across;
    }
    return bounds;
}

} // namespace kst
