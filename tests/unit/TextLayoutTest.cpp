/*
 * Checks text from its character rules up to the placed letters. The first tests call the free
 * functions that strip ruby markup and decide how a character stands in a vertical column; the
 * rest push strings into a text box and read lines, letters, rotations and ruby boxes back from
 * its current state. Style, alignment and direction are set on that state before the push, because
 * pushing is what places the letters. Expected positions are worked out from the box's corner, its
 * size and the font's own glyph measures, so they hold for the font in use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "80.Obj/Text/RubyMarkup.h"
#include "80.Obj/Text/VerticalOrientation.h"

using namespace kst;

namespace {

struct RubyCase {
    std::wstring markup;
    // The length of the text already in the box, added to every index. With 5, the x of x[日本] is
    // letter 5 and the base covers 6 to 7.
    int prevLength;
    std::wstring text;
    // Each key is the first and last index of the base, both inclusive, so a single letter has the
    // same number twice.
    WordRubyPairs pairs;
};

TEST(RubyMarkupTest, GroupsAreRemovedAndIndexedOverTheWholeText) {
    // Indices count in the stripped text: in the second row c is letter 1, although it stands at 7
    // in the markup. An empty base or a missing closing mark leaves the text as it was. A ruby
    // can't be empty, so in [a]<>b> the first > belongs to the ruby and the second one closes it.
    const std::vector<RubyCase> cases = {
        {L"[漢字]<かんじ>です", 0, L"漢字です", {{{0, 1}, {L"漢字", L"かんじ"}}}},
        {L"[a]<b>[c]<d>", 0, L"ac", {{{0, 0}, {L"a", L"b"}}, {{1, 1}, {L"c", L"d"}}}},
        {L"[]<x>", 0, L"[]<x>", {}},
        {L"x[日本]<にほん>", 5, L"x日本", {{{6, 7}, {L"日本", L"にほん"}}}},
        {L"[open]<never closed", 0, L"[open]<never closed", {}},
        {L"[a]<>b>", 0, L"a", {{{0, 0}, {L"a", L">b"}}}},
        {L"no markup", 0, L"no markup", {}},
    };
    for (const RubyCase& c : cases) {
        // The function rewrites its argument, so it gets a copy and the row keeps the markup for
        // the failure message.
        std::wstring text = c.markup;
        const WordRubyPairs pairs = extractRubyMarkup(text, c.prevLength);
        EXPECT_EQ(text, c.text) << c.markup;
        EXPECT_EQ(pairs, c.pairs) << c.markup;
    }
}

TEST(VerticalOrientationTest, TheRangesOfTheUnicodeTableHold) {
    using VO = VerticalOrientation;
    // Both ends of a range are inclusive. R is turned and U upright; Tr and Tu ask for a special
    // vertical form, and fall back to turned and upright without one.
    const std::vector<std::pair<std::pair<unsigned, unsigned>, VO>> rows = {
        {{0x0000, 0x00A6}, VO::R},  {{0x00A7, 0x00A7}, VO::U},   {{0x1100, 0x11FF}, VO::U},
        {{0x2016, 0x2016}, VO::U},  {{0x2329, 0x232A}, VO::Tr},  {{0x2E80, 0x3000}, VO::U},
        {{0x3001, 0x3002}, VO::Tu}, {{0x3008, 0x3011}, VO::Tr},  {{0x3014, 0x301F}, VO::Tr},
        {{0x3041, 0x3041}, VO::Tu}, {{0x30A0, 0x30A0}, VO::Tr},  {{0x30FC, 0x30FC}, VO::Tr},
        {{0x3300, 0x3357}, VO::Tu}, {{0xAC00, 0xD7FF}, VO::U},   {{0xD800, 0xDFFF}, VO::R},
        {{0xE000, 0xFAFF}, VO::U},  {{0xFE50, 0xFE52}, VO::Tu},  {{0xFF01, 0xFF01}, VO::Tu},
        {{0xFF08, 0xFF09}, VO::Tr}, {{0xFF0D, 0xFF0D}, VO::R},   {{0xFF1A, 0xFF1B}, VO::Tr},
        {{0xFF5B, 0xFF60}, VO::Tr}, {{0xFF61, 0xFFDF}, VO::R},   {{0xFFE3, 0xFFE3}, VO::Tr},
        {{0xFFFE, 0xFFFF}, VO::R},  {{0x20000, 0x2A6DF}, VO::U}, {{0x10000, 0x1007F}, VO::R},
    };
    for (const auto& [range, value] : rows) {
        for (unsigned code = range.first; code <= range.second; ++code) {
            // An assertion, so that a wrong range stops at its first bad code and doesn't report
            // thousands. Codes above 0xFFFF survive the cast only where wchar_t has 32 bits.
            ASSERT_EQ(getVerticalOrientation(static_cast<wchar_t>(code)), value) << std::hex << code;
        }
    }
    // One character per class: a is R, the long-vowel mark Tr, the kanji U and the comma Tu. R and
    // Tr count as rotated, U and Tu don't.
    EXPECT_TRUE(isRotatedInVertical(L'a'));
    EXPECT_TRUE(isRotatedInVertical(L'\x30FC'));
    EXPECT_FALSE(isRotatedInVertical(L'漢'));
    EXPECT_FALSE(isRotatedInVertical(L'\x3001'));
}

TEST(VerticalOrientationTest, PunctuationTurnsIntoItsVerticalForm) {
    // The last three rows must come back unchanged: a letter and a kanji have no vertical form,
    // and a character already in its vertical form isn't converted a second time.
    const std::vector<std::pair<wchar_t, wchar_t>> forms = {
        {L'\x3001', L'\xFE11'}, {L'\x3002', L'\xFE12'}, {L'!', L'\xFE15'},      {L'(', L'\xFE35'},
        {L'}', L'\xFE38'},      {L'\x2014', L'\xFE31'}, {L'\x300C', L'\xFE41'}, {L'\x3017', L'\xFE18'},
        {L'a', L'a'},           {L'漢', L'漢'},         {L'\xFE11', L'\xFE11'},
    };
    for (const auto& [from, to] : forms) {
        // Converted in place, hence the copy; from is still needed for the message.
        wchar_t character = from;
        toVerticalForm(character);
        EXPECT_EQ(character, to) << std::hex << static_cast<unsigned>(from);
    }
}

} // namespace

// ---- the layout of a text box ----

#include <cmath>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include "unit/TextboxFixture.h"

namespace {

using kst::test::TextboxFixture;

// The box helper takes font, width, height, size and type. Its corner is at (10, 20), a width or
// height of 0 means no limit, and the line pitch is 1.5 times the size: 45 for the usual 30.
class TextLayoutTest : public TextboxFixture {
protected:
    // Joins the lines in reading order. Tabs and line feeds are letters too, so index i here is
    // character i of getText().
    static std::vector<std::shared_ptr<Face>> letters(const sTextbox& state) {
        std::vector<std::shared_ptr<Face>> all;
        for (const auto& line : state.getLines()) {
            all.insert(all.end(), line.begin(), line.end());
        }
        return all;
    }
    // Where a letter's baseline pen ends up once drawn: the glyph box starts at (0, 0) of the letter.
    static sf::Vector2f drawnPen(const Face& letter) {
        const Glyph& glyph = *letter.getGlyph();
        // The bounds are measured from the pen, so negating them gives the pen as seen from the
        // glyph's corner: with a top of -20 it lies 20 below. The transform then adds the letter's
        // own origin, place and rotation.
        return letter.getTransform().transformPoint(-glyph.bounds.left, -glyph.bounds.top);
    }
};

TEST_F(TextLayoutTest, LettersWithDifferentBearingsShareTheBaselineAndTheUnderline) {
    auto textbox = box(latinFont(), 0, 0, 48);
    textbox->getCurActiveSText()->getFace().setStyle(FaceStyle::Underlined);
    // g hangs below the baseline and Ä rises above A, so placing letters by their glyph boxes
    // instead of the pen would fail here.
    textbox->PushNewText(L"AgÄ", false);
    const auto all = letters(*textbox->getCurActiveSText());
    ASSERT_EQ(all.size(), 3u);
    // Vertices 0 to 5 are the glyph's two triangles; 6 is the first corner of the underline. Equal
    // heights make the strokes of separate letters read as one line.
    const float underlineTop = all[0]->getTransform().transformPoint(all[0]->getVertices()[6].position).y;
    for (const auto& letter : all) {
        const sf::Vector2f pen = drawnPen(*letter);
        EXPECT_NEAR(pen.y, letter->getBasePosition().y, 1.0f) << static_cast<char>(letter->getCharacter());
        EXPECT_NEAR(pen.x, letter->getBasePosition().x, 1.0f) << static_cast<char>(letter->getCharacter());
        const float top = letter->getTransform().transformPoint(letter->getVertices()[6].position).y;
        EXPECT_NEAR(top, underlineTop, 1.0f);
    }
    // The first baseline lies one pitch below the top of the box: 20 + 1.5 * 48 = 92.
    EXPECT_FLOAT_EQ(all[0]->getBasePosition().y, 20.f + 72.f);
}

TEST_F(TextLayoutTest, LinesWrapOnceThePenIsPastTheWidth) {
    auto textbox = box(latinFont(), 100, 0);
    textbox->PushNewText(L"abcdefghijklmnopqrstuvwxyz", false);
    const sTextbox& state = *textbox->getCurActiveSText();
    ASSERT_GE(state.getLines().size(), 2u);
    EXPECT_EQ(state.getText(), L"abcdefghijklmnopqrstuvwxyz");
    for (const auto& line : state.getLines()) {
        EXPECT_FLOAT_EQ(line.front()->getBasePosition().x, 10.f);
        for (const auto& letter : line) {
            // The limit is on where a letter starts, not where it ends, so the last letter of a
            // line may stick out past the width.
            EXPECT_LE(letter->getBasePosition().x - 10.f, 100.f);
        }
    }
    // The first letter of the second line would have started past the width on the first.
    const auto& first = state.getLines()[0];
    const Face& lastOnFirst = *first.back();
    EXPECT_GT(lastOnFirst.getBasePosition().x + lastOnFirst.getGlyph()->advance - 10.f, 100.f);
    // Wrapping adds its line feeds to the wrapped text only, one between each two lines, while
    // getText() keeps the string as pushed.
    EXPECT_EQ(std::count(state.getWrappedText().begin(), state.getWrappedText().end(), L'\n'),
              static_cast<long>(state.getLines().size() - 1));
}

TEST_F(TextLayoutTest, TheHeightLimitDropsTheRestButNeverTheOnlyLine) {
    struct Case {
        int height;
        NType type;
        // 0 doesn't stand for no lines: it marks the case in which the height must not cut
        // anything.
        std::size_t lines;
    };
    for (const Case& c :
         {Case{90, NType::TEXTBOX, 2}, Case{90, NType::SYS_BACKLOG_TEXTBOX, 0}, Case{1, NType::TEXTBOX, 1}}) {
        auto textbox = box(latinFont(), 60, c.height, 30, c.type);
        textbox->PushNewText(L"aaaa bbbb cccc dddd eeee", false);
        const sTextbox& state = *textbox->getCurActiveSText();
        if (c.lines == 0) { // the backlog keeps every line
            EXPECT_GT(state.getLines().size(), 2u);
            EXPECT_EQ(state.getText(), L"aaaa bbbb cccc dddd eeee");
        } else {
            EXPECT_EQ(state.getLines().size(), c.lines) << c.height;
        }
        EXPECT_FALSE(state.getLines().front().empty() && c.height > 1);
        // A dropped line takes the line feed before it along, so the wrapped text never ends in an
        // empty line.
        EXPECT_TRUE(state.getWrappedText().empty() || state.getWrappedText().back() != L'\n');
        // Text and letters have to be cut together, or indices into the text would point past the
        // letters.
        EXPECT_EQ(letters(state).size(), state.getText().size());
    }
}

TEST_F(TextLayoutTest, DashesJoinTabsTakeFourSpacesAndLineFeedsStartLines) {
    auto textbox = box(latinFont(), 0, 0);
    textbox->PushNewText(L"--\tx\ny", false);
    const sTextbox& state = *textbox->getCurActiveSText();
    const auto all = letters(state);
    ASSERT_EQ(all.size(), 6u);
    const Glyph& dash = *all[0]->getGlyph();
    // Two dashes in a row are spaced by the picture's width less 3 pixels and not by the advance,
    // so that they overlap into one stroke.
    EXPECT_FLOAT_EQ(all[1]->getBasePosition().x,
                    all[0]->getBasePosition().x + static_cast<float>(dash.textureRect.width) - 3.f);
    const float space = latinFont()->getGlyph(L' ', 30, false).advance;
    // The distance from the tab to the x after it. The space is measured at 30, the size of the
    // box.
    EXPECT_NEAR(all[3]->getBasePosition().x - all[2]->getBasePosition().x, 4 * space, 1e-3);
    ASSERT_EQ(state.getLines().size(), 2u);
    // A line feed is the last letter of the line it ends, not the first of the next.
    EXPECT_EQ(state.getLines()[0].back()->getCharacter(), L'\n');
    EXPECT_FLOAT_EQ(all[5]->getBasePosition().y, all[0]->getBasePosition().y + 45.f);
    // Appending after a line feed goes on one pitch below.
    textbox->PushNewText(L"a\n", false);
    // PushNewText replaces what was shown; PushText appends. The b must start from the line feed
    // left by the earlier push.
    textbox->PushText(L"b", false, false);
    const auto appended = letters(*textbox->getCurActiveSText());
    ASSERT_EQ(appended.size(), 3u);
    EXPECT_FLOAT_EQ(appended[2]->getBasePosition().y, appended[0]->getBasePosition().y + 45.f);
    EXPECT_FLOAT_EQ(appended[2]->getBasePosition().x, 10.f);
}

TEST_F(TextLayoutTest, AlignmentMovesEachLineToItsEdge) {
    for (int alignment : {TEXT_ALIGN_LEFT, TEXT_ALIGN_RIGHT, TEXT_ALIGN_MIDDLE}) {
        auto textbox = box(latinFont(), 300, 0);
        textbox->getCurActiveSText()->setAlignment(alignment);
        textbox->PushNewText(L"Hello\n\nWorld wide", false);
        const sTextbox& state = *textbox->getCurActiveSText();
        for (const auto& line : state.getLines()) {
            // The empty line between the two texts holds only its line feed and has no edges to
            // measure.
            if (line.size() < 2) {
                continue;
            }
            const Face& first = *line.front();
            // The line feed at the end of a line draws nothing, so the letter before it gives the
            // right edge; the size check above ensures there is one.
            const Face& last = *(line.back()->isDrawable() ? line.back() : line[line.size() - 2]);
            const float left =
                first.getPosition().x - static_cast<float>(first.getGlyph()->textureRect.width / 2);
            const float right =
                last.getPosition().x + static_cast<float>(last.getGlyph()->textureRect.width) / 2.f;
            if (alignment == TEXT_ALIGN_LEFT) {
                // The box runs from 10 to 10 + 300 = 310, with its middle at 160.
                EXPECT_NEAR(left, 10.f, 1.f);
            } else if (alignment == TEXT_ALIGN_RIGHT) {
                EXPECT_NEAR(right, 310.f, 1.f);
            } else {
                EXPECT_NEAR((left + right) / 2.f, 160.f, 1.5f);
            }
        }
    }
}

TEST_F(TextLayoutTest, RubyBoxesSitAboveTheirBaseAtHalfSize) {
    auto font = japaneseFont();
    ASSERT_TRUE(font) << "the IPA Gothic font is missing";
    auto textbox = box(font, 600, 0, 40);
    textbox->PushNewText(L"[漢字]<かんじ>です", false);
    const sTextbox& state = *textbox->getCurActiveSText();
    EXPECT_EQ(state.getText(), L"漢字です");
    ASSERT_EQ(state.getRubyBoxes().size(), 1u);
    // The key is the last base letter: 漢字 covers 0 to 1.
    ASSERT_EQ(state.getRubyBoxes().begin()->first, 1);
    auto ruby = state.getRubyBoxes().begin()->second;
    sTextbox& rubyState = *ruby->getCurActiveSText();
    EXPECT_EQ(rubyState.getText(), L"かんじ");
    // Half of the base size of 40.
    EXPECT_EQ(rubyState.getFace().getCharacterSize(), 20u);
    const auto base = letters(state);
    const auto rubyLetters = letters(rubyState);
    ASSERT_EQ(rubyLetters.size(), 3u);
    const float baseCentre = (base[0]->getPosition().x + base[1]->getPosition().x) / 2.f;
    const float rubyCentre = (rubyLetters[0]->getPosition().x + rubyLetters[2]->getPosition().x) / 2.f;
    EXPECT_NEAR(rubyCentre, baseCentre, 3.f);
    for (const auto& letter : rubyLetters) {
        EXPECT_LT(letter->getGlobalBounds().top + letter->getGlobalBounds().height,
                  base[0]->getGlobalBounds().top + 2.f);
    }
}

TEST_F(TextLayoutTest, VerticalColumnsRunRightToLeftWithVerticalFormsAndTurnedLatin) {
    auto font = japaneseFont();
    ASSERT_TRUE(font) << "the IPA Gothic font is missing";
    auto textbox = box(font, 400, 0, 30);
    // The direction must be known before the push, since it decides the columns, the turning and
    // the character forms.
    textbox->getCurActiveSText()->setVertical(true);
    textbox->PushNewText(L"あ、ab漢\nい", false);
    const sTextbox& state = *textbox->getCurActiveSText();
    // IPA Gothic has no glyph for the vertical comma: the comma stays as written.
    EXPECT_EQ(state.getText(), L"あ、ab漢\nい");
    const auto all = letters(state);
    ASSERT_EQ(all.size(), 7u);
    // The first column stands one pitch inside the right edge: 10 + 400 - 45 = 365.
    EXPECT_FLOAT_EQ(all[0]->getBasePosition().x, 10.f + 400.f - 45.f);
    EXPECT_EQ(all[0]->getRotation(), 0.f);
    EXPECT_EQ(all[2]->getRotation(), 90.f);
    EXPECT_EQ(all[3]->getRotation(), 90.f);
    const Glyph& a = *all[2]->getGlyph();
    EXPECT_FLOAT_EQ(all[3]->getBasePosition().y, all[2]->getBasePosition().y + a.advance);
    const Glyph& b = *all[3]->getGlyph();
    // Between two turned letters the step is the advance alone. Before an upright letter it grows
    // by half the turned glyph's width and its left bearing, because the two kinds are anchored
    // differently along the column.
    EXPECT_FLOAT_EQ(all[4]->getBasePosition().y, all[3]->getBasePosition().y + b.advance +
                                                     static_cast<float>(b.textureRect.width) / 2.f +
                                                     b.bounds.left);
    // Stops before letter 5, the line feed, so it compares only the visible letters of the first
    // column.
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_GT(all[i]->getBasePosition().y, all[i - 1]->getBasePosition().y);
    }
    // The line feed moves one pitch to the left, from 365 to 320, and back to the top of the box
    // at 20.
    EXPECT_FLOAT_EQ(all[6]->getBasePosition().x, all[0]->getBasePosition().x - 45.f);
    EXPECT_FLOAT_EQ(all[6]->getBasePosition().y, 20.f);
}

// The letter drawn alone, white on black, its glyph centred in the picture.
sf::Image drawnAlone(const Face& letter) {
    sf::RenderTexture target;
    target.create(96, 96);
    target.clear(sf::Color::Black);
    // The copy keeps font, size and rotation, while the letter in the layout keeps its colour and
    // place.
    Face copy = letter;
    copy.setFillColor(sf::Color::White);
    copy.setPosition(48.f, 48.f);
    target.draw(copy);
    // SFML updates the texture only on display(), so it has to come before the picture is read.
    target.display();
    return target.getTexture().copyToImage();
}

std::size_t differingPixels(const sf::Image& a, const sf::Image& b) {
    std::size_t count = 0;
    // Only the size of a bounds the loops, so b must be at least as large; pictures from
    // drawnAlone are all 96 by 96.
    for (unsigned y = 0; y < a.getSize().y; ++y) {
        for (unsigned x = 0; x < a.getSize().x; ++x) {
            count += a.getPixel(x, y) != b.getPixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

// IPA Gothic has no vertical presentation forms: in a column its punctuation must still show as
// punctuation, never as the missing-glyph box, and a bracket or long-vowel mark stands on its end.
TEST_F(TextLayoutTest, VerticalPunctuationIsDrawnWithTheGlyphsTheFontHas) {
    auto font = japaneseFont();
    ASSERT_TRUE(font) << "the IPA Gothic font is missing";
    auto textbox = box(font, 400, 0, 30);
    textbox->getCurActiveSText()->setVertical(true);
    const std::wstring text = L"「あ、い。」！？ー";
    textbox->PushNewText(text, false);
    const auto all = letters(*textbox->getCurActiveSText());
    ASSERT_EQ(all.size(), text.size());

    // Made from a real letter so that font, size and style match. The first letter is a turned
    // bracket, so the rotation is reset before the character is swapped.
    Face missing = *all[0];
    missing.setRotation(0.f);
    missing.setCharacter(L'\xFE11'); // a vertical form this font lacks
    // The comparison rests on this: if the font had the glyph, missingBox would show real
    // punctuation.
    ASSERT_FALSE(font->hasGlyph(0xFE11));
    const sf::Image missingBox = drawnAlone(missing);
    for (const auto& letter : all) {
        const std::string name = NHelper::ws2s(std::wstring(1, letter->getCharacter()));
        EXPECT_TRUE(font->hasGlyph(static_cast<std::uint32_t>(letter->getCharacter()))) << name;
        // More than 20 of the 9216 pixels must differ, so a few stray edge pixels don't count as
        // another glyph.
        EXPECT_GT(differingPixels(drawnAlone(*letter), missingBox), 20u) << name << " is drawn as the box";
    }
    for (std::size_t at : {0u, 5u, 8u}) { // 「 」 ー turn like their column forms
        EXPECT_EQ(all[at]->getRotation(), 90.f) << at;
    }
    // The bounds are taken after the turn, so a mark that is wide as written has to come out
    // taller than wide.
    const sf::FloatRect mark = all[8]->getGlobalBounds();
    EXPECT_GT(mark.height, 1.5f * mark.width) << "the long-vowel mark lies flat across the column";
    for (std::size_t at : {1u, 2u, 4u, 6u, 7u}) { // あ 、 。 ！ ？ stay upright
        EXPECT_EQ(all[at]->getRotation(), 0.f) << at;
    }
}

} // namespace
