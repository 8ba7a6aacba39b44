#pragma once
// The scene object that shows text: dialogue boxes, captions, button texts, the backlog's text area and
// ruby boxes. Its visible state is kept per script line; while a typewriter flow runs only as many
// letters are drawn as the elapsed time allows.
#include <chrono>
#include <memory>
#include <string>

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/RenderStates.hpp>
#include <SFML/System/Vector2.hpp>

#include "80.Obj/Entity/LineStateMap.h"
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Text/RubyMarkup.h"
#include "80.Obj/Text/TextBatches.h"
#include "80.Obj/Text/sTextbox.h"

namespace sf {
class RenderTarget;
}

namespace kst {

class NTextbox : public NEntity {
public:
    using Clock = std::chrono::steady_clock;

    // A text box of kind textbox with an area of no size on layer -1.
    explicit NTextbox(std::wstring name);
    NTextbox(NType type, std::wstring name, int width, int height, int layer);

    void Update() override;
    void Draw(int mainLine) override;
    sSprite* getCurActiveEntity() override { return nullptr; }
    sSprite* pushGetNewActiveEntity(int line) override;
    int getCreatedLineNo() override { return m_TextStates.firstKey(); }
    sf::Color getColor() override;
    void setColor(const sf::Color& colour) override;
    // Typing, or showing a wait icon that blinks or plays.
    bool animatesEveryFrame() override;

    sTextbox* getCurActiveSText();
    sTextbox* pushNewSText(int line, bool fresh);
    LineStateMap<sTextbox>& getTextStates() { return m_TextStates; }
    void setTextVisible(bool visible);

    // ---- text and layout ----
    bool PushText(std::wstring text, bool replace, bool flow);
    bool PushNewText(const std::wstring& text, bool flow) { return PushText(text, true, flow); }
    void layoutText(std::wstring text, bool replace);
    // Lays the current text out again with the current attributes, its ruby included.
    void relayoutText();
    WordRubyPairs formatRuby(std::wstring& text, int prevStringLength);
    void formatTextAlignment(int alignment);
    sf::Vector2f GetNextCharBasePos(Face& probe);
    // The state a layout pass fills, its letters dropped when the text is replaced; null without a font.
    sTextbox* beginLayout(bool replace);
    bool formatHorizontalLetterWrap(std::wstring& text, bool replace);
    bool formatVerticalLetterWrap(std::wstring& text, bool replace);
    void createRubyBoxes(sTextbox& state, const WordRubyPairs& pairs);
    void moveLetters(sf::Vector2f offset);
    void moveLettersTo(sf::Vector2f point);
    sf::FloatRect getGlobalBounds();

    // The current state's text. Typed input adds letters as they are, without the marks of script text.
    const std::wstring& getText();
    void appendLetters(const std::wstring& letters);
    void removeLastLetter();

    // ---- typewriter ----
    void finishFlow();
    // True while letters are still being typed out.
    bool isFlowing() const { return m_flowing; }
    // Stopping a flow shows the whole text at once.
    void setFlowing(bool flowing);
    bool isFlowPending() const { return m_flowPending; }
    int getShownBefore() const { return m_shownBefore; }
    int getShownNow() const { return m_shownNow; }
    const std::wstring& getShownText() const { return m_shownText; }
    // Sets the clock a running or pending flow started at (tests drive the elapsed time through it).
    void setFlowStart(Clock::time_point start) { m_flowStart = start; }

    // The backlog shows its window in the box's place while the box itself stays hidden: the skin, then
    // the state's letters when asked.
    void drawSkinAndLetters(sTextbox& state, bool withLetters);

    // Draws the letters with index 0 up to and including count (all for -1): first the shadow of each
    // at the eight offsets when the state has one, then the letters, in one batch per glyph page and
    // pass. Returns the number of draw calls.
    static int drawLetters(sf::RenderTarget& target, const sf::RenderStates& states, const sTextbox& state,
                           int count);

private:
    void drawSkin(sTextbox& state);
    void drawAllLetters(sTextbox& state, int mainLine);
    void DrawFlowText(sTextbox& state);
    void drawRubyBoxes(sTextbox& state);
    bool waitIconShows(const sTextbox& state) const;
    void drawWaitIcon(sTextbox& state);
    void drawState(const sTextbox& state, int count);
    float currentTextSpeed(const sTextbox& state) const;
    bool typesNothing(const sTextbox& state) const;
    void placeLetter(sTextbox& state, Face& letter);
    static void clearTextAndRuby(sTextbox& state);
    void layoutWithRuby(sTextbox& state, std::wstring& text, const WordRubyPairs& pairs);

    LineStateMap<sTextbox> m_TextStates{sTextbox()};
    bool m_flowPending = false;
    int m_shownBefore = 0;
    int m_shownNow = 0;
    Clock::time_point m_flowStart{};
    bool m_flowing = false;
    std::wstring m_shownText;
    sTextbox m_lastDrawnState;
    TextBatches m_batches;
};

} // namespace kst
