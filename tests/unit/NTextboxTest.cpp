/*
 * Checks how a text box reveals its text over time, edits single letters, draws shadows and shows
 * its wait icon. PushText lays out the text and leaves a flow pending; the next Draw begins it,
 * and each later Draw works out from the time since the flow's start how many letters are visible.
 * The tests move that start into the past instead of waiting. Speed, read method and the name of
 * the current text area are shared through system variables, so tests set them before drawing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include "unit/TextboxFixture.h"

using namespace kst;
using kst::test::TextboxFixture;
using namespace std::chrono_literals;

namespace {

class NTextboxTest : public TextboxFixture {
protected:
    // Runs one draw as if the flow had been going on for the elapsed time.
    static void drawAfter(NTextbox& textbox, std::chrono::milliseconds elapsed) {
        // A pending flow begins with a draw of its own, which sets the start time. Without this
        // first draw, the start set below would be replaced and the elapsed time lost.
        if (textbox.isFlowPending()) {
            textbox.Draw(0);
        }
        textbox.setFlowStart(NTextbox::Clock::now() - elapsed);
        textbox.Draw(0);
    }
};

TEST_F(NTextboxTest, TheTypewriterRevealsOneLetterPerSpeedStep) {
    struct Case {
        int msPerLetter;
        std::wstring textSpeed;
        int readMethod;
        std::wstring autoSpeed;
        std::chrono::milliseconds elapsed;
        std::size_t shown;
        bool flowing;
    };
    // Letters are elapsed time divided by speed, rounded down: 125/50 gives 2, 130/20 gives 6,
    // 130/30 gives 4. Only -1 hands over to the system speed; with -7 that would show 5 letters
    // after 100 ms, but all 10 are expected. A text speed of 0 is decided before the auto speed is
    // looked at.
    const std::vector<Case> cases = {
        {50, L"0", 0, L"0", 125ms, 2, true},     // the box's own speed
        {-1, L"20", 0, L"0", 130ms, 6, true},    // the system text speed
        {-1, L"20", 1, L"30", 130ms, 4, true},   // auto reading has its own speed
        {-1, L"20", 1, L"0", 130ms, 6, true},    // ... unless it is 0
        {50, L"0", 0, L"0", 10s, 10, false},     // all shown: the flow is over
        {0, L"20", 0, L"0", 0ms, 10, false},     // 0: no typing
        {-1, L"0", 0, L"0", 0ms, 10, false},     // a text speed of 0 as well
        {-1, L"0", 1, L"30", 0ms, 10, false},    // ... in auto reading too, whatever its own speed
        {-1, L"-40", 0, L"0", 100ms, 10, false}, // a negative speed shows all at once too
        {-7, L"20", 0, L"0", 100ms, 10, false},
    };
    for (const Case& c : cases) {
        setVariable(L"qv_sysTextSpeed", c.textSpeed);
        setVariable(L"qv_sysAutoSpeed", c.autoSpeed);
        // These settings are global and outlive the box, so each round sets all of them, even
        // those its case does not care about.
        Core::SysVars()->TextReadMethod = c.readMethod;
        auto textbox = box(latinFont(), 0, 0);
        textbox->getCurActiveSText()->setMsPerLetter(c.msPerLetter);
        textbox->PushText(L"0123456789", true, true);
        EXPECT_TRUE(textbox->isFlowPending());
        drawAfter(*textbox, c.elapsed);
        EXPECT_EQ(textbox->getShownText(), std::wstring(L"0123456789").substr(0, c.shown)) << c.msPerLetter;
        EXPECT_EQ(textbox->isFlowing(), c.flowing) << c.msPerLetter << " " << c.textSpeed;
        EXPECT_FALSE(textbox->isFlowPending());
        if (!c.flowing) {
            // When the flow ends, the letters it revealed are moved into the count shown before
            // it, and its own count returns to 0.
            EXPECT_EQ(textbox->getShownBefore(), 10);
            EXPECT_EQ(textbox->getShownNow(), 0);
        }
    }
}

TEST_F(NTextboxTest, AppendingWhileTypingKeepsTheLettersAlreadyShown) {
    auto textbox = box(latinFont(), 0, 0);
    textbox->getCurActiveSText()->setMsPerLetter(100);
    textbox->PushText(L"abcd", true, true);
    drawAfter(*textbox, 250ms);
    ASSERT_EQ(textbox->getShownText(), L"ab");
    textbox->PushText(L"efgh", false, true);
    // The append freezes the two visible letters as already shown and begins a new flow. 150 ms at
    // 100 ms per letter adds one, so "c", left over from the first push, comes before the new
    // letters.
    EXPECT_EQ(textbox->getShownBefore(), 2);
    drawAfter(*textbox, 150ms);
    EXPECT_EQ(textbox->getShownText(), L"abc");
    EXPECT_TRUE(textbox->isFlowing());
    // A click shows everything.
    textbox->setFlowing(false);
    EXPECT_EQ(textbox->getShownText(), L"abcdefgh");
}

TEST_F(NTextboxTest, TheEditorShowsEveryPushAtOnceAndEachLineKeepsItsText) {
    editorAt(3);
    auto textbox = box(latinFont(), 0, 0);
    textbox->getCurActiveSText()->setMsPerLetter(100);
    textbox->PushText(L"first", true, true);
    // At 100 ms per letter a typed text would show nothing yet at the first draw; the editor has
    // to show it whole.
    textbox->Draw(3);
    EXPECT_FALSE(textbox->isFlowing());
    EXPECT_EQ(textbox->getShownText(), L"first");
    editorAt(7);
    textbox->PushText(L"second", true, true);
    EXPECT_EQ(textbox->getText(), L"second");
    editorAt(4);
    EXPECT_EQ(textbox->getText(), L"first");
}

TEST_F(NTextboxTest, RemovingLettersNeverGoesPastTheText) {
    auto textbox = box(latinFont(), 0, 0);
    textbox->PushText(L"a\n", true, false);
    // The line break is removed like a letter, although it leaves the visible text unchanged. The
    // third removal further down meets an empty text and must do nothing.
    textbox->removeLastLetter();
    EXPECT_EQ(textbox->getText(), L"a");
    EXPECT_EQ(textbox->getCurActiveSText()->letterCount(), 1u);
    textbox->removeLastLetter();
    textbox->removeLastLetter();
    EXPECT_EQ(textbox->getText(), L"");
    EXPECT_EQ(textbox->getCurActiveSText()->letterCount(), 0u);
    // A letter outside the Basic Multilingual Plane is one letter.
    textbox->appendLetters(L"x\U0001F600");
    // Where wchar_t has 16 bits, this character takes two units. Removing just one would leave
    // half a pair behind.
    EXPECT_EQ(textbox->getCurActiveSText()->letterCount(), 2u);
    textbox->removeLastLetter();
    EXPECT_EQ(textbox->getText(), L"x");
}

TEST_F(NTextboxTest, ShadowsAreDrawnAtTheEightOffsetsUnderTheLetters) {
    auto textbox = box(latinFont(), 0, 0, 40);
    sTextbox& state = *textbox->getCurActiveSText();
    state.setPosition(0.f, 0.f);
    state.setShadow(1, sf::Color(255, 0, 0));
    state.getFace().setFillColor(sf::Color(0, 0, 255));
    textbox->PushText(L"I I", true, false);
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(100, 80));
    target.clear(sf::Color::Black);
    // One batch for the shadows and one for the letters: all of them lie on one glyph page.
    EXPECT_EQ(NTextbox::drawLetters(target, sf::RenderStates(), state, -1), 2);
    EXPECT_EQ(NTextbox::drawLetters(target, sf::RenderStates(), state, 0), 2);
    target.display();
    const sf::Image image = target.getTexture().copyToImage();
    // The sample points come from the laid-out glyph, so the test does not rely on the metrics of
    // a particular font.
    const sf::FloatRect stem = state.getLines()[0][0]->getGlobalBounds();
    const auto y = static_cast<unsigned>(stem.top + stem.height / 2);
    const auto centre = static_cast<unsigned>(stem.left + stem.width / 2);
    // Pure blue in the middle of the stem proves the order: shadows drawn after the letters would
    // leave red here.
    EXPECT_GT(image.getPixel(centre, y).b, 200);
    EXPECT_EQ(image.getPixel(centre, y).r, 0);
    // Two pixels right of the stem only the shadow shows.
    const sf::Color beside = image.getPixel(static_cast<unsigned>(stem.left + stem.width) + 1, y);
    // The limits are loose because the edge of a glyph is smoothed and mixes with the background.
    EXPECT_GT(beside.r, 100);
    EXPECT_LT(beside.b, 60);
    // The letters keep their own colour afterwards.
    EXPECT_EQ(state.getLines()[0][0]->getFillColor(), sf::Color(0, 0, 255));
}

TEST_F(NTextboxTest, ABoxWithoutFontLaysNothingOutButKeepsTheCounters) {
    auto textbox = std::make_shared<NTextbox>(L"msg");
    // Without a font, a push yields no text but still leaves the flow pending, whereas
    // appendLetters below does add to the text. The two take different paths.
    textbox->PushText(L"hello", true, true);
    EXPECT_EQ(textbox->getText(), L"");
    EXPECT_TRUE(textbox->isFlowPending());
    textbox->appendLetters(L"typed");
    EXPECT_EQ(textbox->getText(), L"typed");
}

} // namespace

namespace {

class WaitIconTest : public NTextboxTest {
protected:
    // Whether any pixel of the frame is the icon's red.
    static bool frameShowsRed() {
        // The texture is made as large as the window, because SFML requires the window to fit into
        // the texture it is copied to.
        sf::Texture frame;
        frame.create(Core::pRenderWindow->getSize().x, Core::pRenderWindow->getSize().y);
        frame.update(*Core::pRenderWindow);
        const sf::Image image = frame.copyToImage();
        for (unsigned y = 0; y < image.getSize().y; ++y) {
            for (unsigned x = 0; x < image.getSize().x; ++x) {
                const sf::Color pixel = image.getPixel(x, y);
                if (pixel.r > 200 && pixel.g < 50 && pixel.b < 50) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(WaitIconTest, TheIconStandsBehindFinishedTextOfTheCurrentAreaOnly) {
    image("icon.png", 8, 8, sf::Color::Red);
    openWindow(320, 120);
    struct Case {
        const char* what;
        int readMethod;
        bool currentArea;
        bool tween;
        bool shown;
    };
    // Each case after the first changes exactly one condition of the shown one, so a failure
    // points at the rule that broke.
    for (const Case& c : {Case{"shown", 0, true, false, true}, Case{"auto reading", 1, true, false, false},
                          Case{"other area", 0, false, false, false}, Case{"tween", 0, true, true, false}}) {
        Core::SysVars()->TextReadMethod = c.readMethod;
        // The name is pushed anew in each round and covers those of earlier rounds; the icon
        // depends on the newest one being this box's name.
        Core::SysVars()->curUseTextareaName.push(c.currentArea ? L"msg" : L"other");
        auto textbox = box(latinFont(), 300, 0);
        ASSERT_TRUE(textbox->getCurActiveSText()->loadTextWaitIconFromFile(L"icon.png"));
        // A black shadow keeps the icon the only possible source of red pixels.
        textbox->getCurActiveSText()->setShadow(0, sf::Color::Black);
        // The last argument is false here, so the text counts as finished at the first draw and
        // the icon may appear right away.
        textbox->PushText(L"Hello", true, false);
        if (c.tween) {
            textbox->addTween(Tween());
        }
        Core::pRenderWindow->clear(sf::Color::Black);
        textbox->Draw(0);
        EXPECT_EQ(frameShowsRed(), c.shown) << c.what;
    }
}

} // namespace
