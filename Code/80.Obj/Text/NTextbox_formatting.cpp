/*
 * Turns a piece of script text into placed letters: ruby markup is taken out, the rest is broken
 * into rows or columns inside the box, small text boxes are set beside the marked words, and each
 * line is shifted to its alignment. New text enters through layoutText and text already held
 * through relayoutText; both end in layoutWithRuby, which fixes the order of the passes. Letters
 * are numbered through the whole text, script line breaks included but wrap breaks not, and that
 * index ties ruby pairs, ruby boxes and letters together. A letter carries two positions: the base
 * position is the pen from which layout continues, the other is the middle of its glyph box, from
 * which alignment and ruby are worked out.
 */
#include "80.Obj/Text/NTextbox.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "80.Obj/Text/RubyMarkup.h"
#include "80.Obj/Text/VerticalOrientation.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Resources/Font.h"
#include "Utility/NHelper.h"

namespace kst {

// Cuts each "[base]<ruby>" group down to its base and records which letters the base covers. With
// prevStringLength 0, "a[bc]<d>e" becomes "abce" with the pair {1, 2} and the ruby "d". The
// indices are inclusive and shifted by prevStringLength, so they fit text that is appended to
// letters already there.
WordRubyPairs extractRubyMarkup(std::wstring& text, int prevStringLength) {
    WordRubyPairs pairs;
    std::size_t resume = 0;
    while (true) {
        const std::size_t open = text.find(L'[', resume);
        if (open == std::wstring::npos) {
            break;
        }
        // Searching from two past the "[" makes an empty base no group at all.
        const std::size_t close = text.find(L"]<", open + 2);
        if (close == std::wstring::npos) {
            break;
        }
        // Starting one past the first ruby character means a ruby holds at least one character; a
        // ">" directly after the "<" does not close the group.
        const std::size_t end = text.find(L'>', close + 3);
        if (end == std::wstring::npos) {
            break;
        }
        std::wstring base = text.substr(open + 1, close - open - 1);
        std::wstring ruby = text.substr(close + 2, end - close - 2);
        text = text.substr(0, open) + base + text.substr(end + 1);
        const int first = prevStringLength + static_cast<int>(open);
        const int last = first + static_cast<int>(base.length()) - 1;
        // The text has just become shorter, so the search goes on right behind the base in the new
        // text, not at the old end index.
        resume = open + base.length();
        pairs.push_back({{first, last}, {std::move(base), std::move(ruby)}});
    }
    if (!pairs.empty()) {
        // The pairs are found from left to right, so if the last one ends inside the text, the
        // others do too.
        KST_CHECK(pairs.rbegin()->first.second < (static_cast<int>(text.length()) + prevStringLength));
    }
    return pairs;
}

namespace {

constexpr wchar_t kHyphenMinus = L'-';
constexpr wchar_t kProlongedSoundMark = L'\x30FC';

// Which letters lie on their side in a column: a fixed set of alphabets, never the process locale.
bool isAlphabeticLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'\xAA' || c == L'\xB5' ||
           c == L'\xBA' || (c >= L'\xC0' && c <= L'\x24F' && c != L'\xD7' && c != L'\xF7') ||
           (c >= L'\x370' && c <= L'\x3FF') || (c >= L'\x400' && c <= L'\x52F');
}

// Many fonts (the IPA fonts among them) have no glyphs for the vertical presentation forms: the
// character as written beats the missing-glyph box.
void useVerticalFormIfDrawable(wchar_t& character, const Font& font) {
    wchar_t vertical = character;
    toVerticalForm(vertical);
    if (vertical != character && font.hasGlyph(static_cast<std::uint32_t>(vertical))) {
        character = vertical;
    }
}

// Letters turn a quarter in a column; so does a character that has a vertical form in the standard
// but is shown as written (a bracket, the long-vowel mark): its column form is its turned form.
bool liesOnItsSide(wchar_t c) {
    return isAlphabeticLetter(c) || getVerticalOrientation(c) == VerticalOrientation::Tr;
}

// True for a run of the same dash, which the wrap passes pull together into one unbroken stroke.
bool joinsWithPrevious(wchar_t previous, wchar_t current) {
    return previous == current && (current == kHyphenMinus || current == kProlongedSoundMark);
}

float half(int value) {
    return static_cast<float>(value) / 2.f;
}

// Puts the origin in the middle of the glyph box, so a quarter turn keeps the letter in place and
// getPosition gives its centre. The floor keeps the origin on whole pixels: a box 21 wide gets 10.
void centreOnGlyphBox(Face& letter, const Glyph& glyph) {
    letter.setOrigin(std::floor(half(glyph.textureRect.width)), std::floor(half(glyph.textureRect.height)));
}

// Removes the break that led past the limit; the first line always stays.
void dropOverflowingLine(sTextbox& state) {
    if (state.getLines().size() > 1 && !state.getWrappedText().empty()) {
        state.getLines().pop_back();
        state.wrappedText().pop_back();
    }
}

} // namespace

WordRubyPairs NTextbox::formatRuby(std::wstring& text, int prevStringLength) {
    return extractRubyMarkup(text, prevStringLength);
}

// The markup is read after the clearing, because the length of the text still held is the index
// offset for the new ruby: 0 when replacing, the old length when appending. Without a current
// state nothing happens.
void NTextbox::layoutText(std::wstring text, bool replace) {
    sTextbox* state = getCurActiveSText();
    if (!state) {
        return;
    }
    if (replace) {
        clearTextAndRuby(*state);
    }
    const WordRubyPairs pairs = formatRuby(text, static_cast<int>(state->getText().length()));
    layoutWithRuby(*state, text, pairs);
}

// Text and pairs are copied before the state is cleared, since clearing empties both. The kept
// text no longer has its brackets, so the pairs are the only source from which the ruby can be
// rebuilt.
void NTextbox::relayoutText() {
    sTextbox* state = getCurActiveSText();
    if (!state) {
        return;
    }
    std::wstring text = state->getText();
    const WordRubyPairs pairs = state->getRubyPairs();
    clearTextAndRuby(*state);
    layoutWithRuby(*state, text, pairs);
}

void NTextbox::clearTextAndRuby(sTextbox& state) {
    state.clearText();
    state.getRubyBoxes().clear();
    state.getRubyPairs().clear();
}

// The state passed in must be the current one, because the wrap and alignment passes fetch the
// current state themselves.
void NTextbox::layoutWithRuby(sTextbox& state, std::wstring& text, const WordRubyPairs& pairs) {
    // Brings lines that are already there back to the left or top edge before more letters are
    // added to them.
    formatTextAlignment(TEXT_ALIGN_LEFT);
    if (state.isVertical()) {
        formatVerticalLetterWrap(text, false);
    } else {
        formatHorizontalLetterWrap(text, false);
    }
    // Ruby is placed from the letters' positions, so it has to come after the wrap; the alignment
    // pass below then moves letters and ruby together.
    createRubyBoxes(state, pairs);
    state.getRubyPairs().insert(state.getRubyPairs().end(), pairs.begin(), pairs.end());
    formatTextAlignment(-1);
}

// Gives the pen for the next letter of the current state. If the last line has letters, probe
// becomes a copy of its last one, whose character the wrap passes use for kerning and joined
// dashes; otherwise probe is left as it came. The state needs at least one line, which beginLayout
// sees to.
sf::Vector2f NTextbox::GetNextCharBasePos(Face& probe) {
    sTextbox* state = getCurActiveSText();
    const sf::Vector2f box = state->getPosition();
    const auto width = static_cast<float>(state->getWidth());
    const auto pitch = static_cast<float>(state->getTextLineSize());
    const auto& lines = state->getLines();
    const bool vertical = state->isVertical();
    sf::Vector2f pen =
        vertical ? sf::Vector2f(box.x + width - pitch, box.y) : sf::Vector2f(box.x, box.y + pitch);
    KST_CHECK(lines.size() >= 1);
    if (lines.empty()) {
        return pen;
    }
    if (lines.back().empty()) {
        if (lines.size() > 1) {
            // Counts back over empty lines to the last one with letters and steps one pitch for
            // each. If that line's base is at y 60 with a pitch of 30 and one empty line follows,
            // the pen lands at y 90.
            std::size_t emptyAtEnd = 0;
            while (emptyAtEnd < lines.size() && lines[lines.size() - 1 - emptyAtEnd].empty()) {
                ++emptyAtEnd;
            }
            if (emptyAtEnd < lines.size()) {
                const sf::Vector2f first = lines[lines.size() - 1 - emptyAtEnd].front()->getBasePosition();
                const float k = static_cast<float>(emptyAtEnd);
                pen = vertical ? sf::Vector2f(first.x - pitch * k, pen.y)
                               : sf::Vector2f(pen.x, first.y + pitch * k);
            }
        }
        return pen;
    }
    probe = *lines.back().back();
    const Glyph* glyph = probe.getGlyph();
    KST_CHECK(glyph != nullptr);
    if (!glyph) {
        return pen;
    }
    const sf::Vector2f base = probe.getBasePosition();
    if (!vertical) {
        return sf::Vector2f(base.x + glyph->advance, base.y);
    }
    // Columns run from right to left and their number gives x: with a width of 200 and a pitch of
    // 30, the second column stands at box.x + 140.
    pen.x = box.x + width - pitch * static_cast<float>(lines.size());
    if (probe.getRotation() != 0.f) {
        pen.y = base.y + glyph->advance - (half(glyph->textureRect.width) + glyph->bounds.left);
    } else {
        pen.y = base.y + glyph->verticalAdvance;
    }
    return pen;
}

// The font is tested before anything is cleared, so a state without one keeps its letters even
// when replace is set. A first line is added when there is none, as GetNextCharBasePos and the
// wrap passes rely on it.
sTextbox* NTextbox::beginLayout(bool replace) {
    sTextbox* state = getCurActiveSText();
    if (!state->getFont()) {
        return nullptr;
    }
    if (replace) {
        state->clearText();
    }
    if (state->getLines().empty()) {
        state->getLines().emplace_back();
    }
    return state;
}

bool NTextbox::formatHorizontalLetterWrap(std::wstring& text, bool replace) {
    const auto start = std::chrono::steady_clock::now();
    sTextbox* state = beginLayout(replace);
    if (!state) {
        return false;
    }
    const std::shared_ptr<Font> font = state->getFont();
    const sf::Vector2f box = state->getPosition();
    const auto width = static_cast<float>(state->getWidth());
    const auto height = static_cast<float>(state->getHeight());
    const auto pitch = static_cast<float>(state->getTextLineSize());
    Face letter = state->getFace();
    const unsigned size = letter.getCharacterSize();
    const bool bold = (letter.getStyle() & FaceStyle::Bold) != 0;
    // The backlog's text may run past its box; for other boxes a height of 0 means no limit.
    const bool heightLimited = getType() != NType::SYS_BACKLOG_TEXTBOX && height > 0;

    Face probe;
    sf::Vector2f pen = GetNextCharBasePos(probe);
    wchar_t previous = probe.getCharacter();
    const float spaceAdvance = font->getGlyph(L' ', size, bold).advance;

    for (const wchar_t ch : text) {
        const Glyph& glyph = font->getGlyph(static_cast<std::uint32_t>(ch), size, bold);
        // The test looks at where a letter starts, not where it ends. With a width of 100 and
        // letters 24 wide, pens 0 to 96 pass and the fifth letter reaches to 120; the sixth, at
        // 120, goes to a new line. A width of 0 turns wrapping off.
        if (width > 0 && pen.x - box.x > width) {
            pen = sf::Vector2f(box.x, pen.y + pitch);
            state->getLines().emplace_back();
            // The break is noted in the wrapped text alone and gets no letter, so letter indices
            // still match the script text and ruby finds its base.
            state->wrappedText().push_back(L'\n');
            // Keeps the first letter of a line from being kerned against, or joined to, the last
            // letter of the line before.
            previous = 0;
        }
        // The pen is on the baseline, so a height of 100 with a pitch of 30 holds baselines 30, 60
        // and 90; at 120 the just opened line is taken back and the rest of the text is left out.
        if (heightLimited && pen.y - box.y > height) {
            dropOverflowingLine(*state);
            break;
        }
        pen.x +=
            font->getKerning(static_cast<std::uint32_t>(previous), static_cast<std::uint32_t>(ch), size).x;
        if (joinsWithPrevious(previous, ch)) {
            // The pen has already moved on by the advance of the dash before, so adding the glyph
            // width and taking off the advance and 3 sets this dash at the earlier start plus
            // width minus 3: the two overlap by 3 pixels, kerning aside.
            pen.x = static_cast<float>(glyph.textureRect.width) - glyph.advance - 3.f + pen.x;
        }
        letter.setCharacter(ch);
        // The base position keeps the pen unrounded for later appending, while the drawn position
        // is floored to whole pixels.
        letter.setBasePosition(pen);
        centreOnGlyphBox(letter, glyph);
        letter.setPosition(std::floor(pen.x + glyph.bounds.left + half(glyph.textureRect.width)),
                           std::floor(pen.y + glyph.bounds.top + half(glyph.textureRect.height)));
        letter.setRotation(0.f);
        state->pushFace(std::make_shared<Face>(letter));

        float step = glyph.advance;
        if (ch == L'\t') {
            step = 4.f * spaceAdvance;
        } else if (ch == L'\n') {
            // The break itself was pushed as a letter of the old line, which keeps the indices in
            // step with the text; only then does the new line begin.
            pen = sf::Vector2f(box.x, pen.y + pitch);
            state->getLines().emplace_back();
            previous = 0;
            continue;
        } else if (ch == L' ') {
            step = spaceAdvance;
        }
        previous = ch;
        pen.x += step;
    }
    CalcTimePassed(start, L"[formatHorizontalLetterWrap:" + getName() + L"]");
    return true;
}

// Fills columns from top to bottom and right to left, with the height deciding the break and the
// width the end. Letters lying on their side are measured with the horizontal metrics, the others
// with the vertical ones.
bool NTextbox::formatVerticalLetterWrap(std::wstring& text, bool replace) {
    const auto start = std::chrono::steady_clock::now();
    sTextbox* state = beginLayout(replace);
    if (!state) {
        return false;
    }
    const std::shared_ptr<Font> font = state->getFont();
    KST_CHECK(state->getLines().size() >= 1);
    const sf::Vector2f box = state->getPosition();
    const auto width = static_cast<float>(state->getWidth());
    const auto height = static_cast<float>(state->getHeight());
    const auto pitch = static_cast<float>(state->getTextLineSize());
    const float rightEdge = box.x + width;
    Face letter = state->getFace();
    const unsigned size = letter.getCharacterSize();
    const bool bold = (letter.getStyle() & FaceStyle::Bold) != 0;

    Face probe;
    sf::Vector2f pen = GetNextCharBasePos(probe);
    wchar_t previous = probe.getCharacter();
    const float tabStepBase = font->getGlyph(L' ', size, bold).verticalAdvance;
    const float spaceStep = font->getGlyph(L'\x3000', size, bold).verticalAdvance;
    const float recentring = font->getGlyph(L'\xFE42', size, bold).verticalBounds.left + 2.f;

    for (wchar_t ch : text) {
        if (height > 0 && pen.y - box.y > height) {
            pen = sf::Vector2f(pen.x - pitch, box.y);
            state->getLines().emplace_back();
            state->wrappedText().push_back(L'\n');
            previous = 0;
        }
        // True once the pen is left of the box: with a width of 100 and a pitch of 30 the columns
        // stand at 70, 40 and 10, and the one at -20 is dropped along with the remaining text.
        if (width > 0 && rightEdge - pen.x > width) {
            dropOverflowingLine(*state);
            break;
        }
        // Has to come first, so that glyph, orientation, kerning and the dash test all see the
        // character that is really drawn. ch is a copy, so the caller's text stays as it was.
        useVerticalFormIfDrawable(ch, *font);
        const Glyph& glyph = font->getGlyph(static_cast<std::uint32_t>(ch), size, bold);
        const bool rotated = isRotatedInVertical(ch);
        // A column's first letter follows no rotated letter, whatever the orientation of character 0.
        if (!rotated && previous != 0 && isRotatedInVertical(previous)) {
            const Glyph& before = font->getGlyph(static_cast<std::uint32_t>(previous), size, bold);
            pen.y += half(before.textureRect.width) + before.bounds.left;
        }
        pen.y +=
            font->getKerning(static_cast<std::uint32_t>(previous), static_cast<std::uint32_t>(ch), size).y;
        if (joinsWithPrevious(previous, ch)) {
            pen.y = static_cast<float>(glyph.textureRect.width) - glyph.advance - 3.f + pen.y;
        }
        letter.setCharacter(ch);
        letter.setBasePosition(pen);
        centreOnGlyphBox(letter, glyph);
        letter.setPosition(std::floor(pen.x + glyph.verticalBounds.left + half(glyph.textureRect.width)),
                           std::floor(pen.y + glyph.verticalBounds.top + half(glyph.textureRect.height)));

        float step = glyph.verticalAdvance;
        if (ch == L'\t') {
            step = 4.f * tabStepBase;
        } else if (ch == L'\n') {
            pen = sf::Vector2f(pen.x - pitch, box.y);
            // The same Face is reused for each letter, so the turn of a letter before it would
            // otherwise stick to the break.
            letter.setRotation(0.f);
            state->pushFace(std::make_shared<Face>(letter));
            state->getLines().emplace_back();
            previous = 0;
            continue;
        } else if (ch == L' ') {
            step = spaceStep;
        }
        if (rotated && liesOnItsSide(ch)) {
            // Turned letters share one upright baseline at pen.x + recentring, with their tops to
            // the right. A glyph with top -18 and height 20 has its centre 8 to the right of that
            // line, one with top -10 and height 10 has it 5 to the right. Down the column the
            // glyph's width takes the place of its height, hence the step by the horizontal
            // advance.
            letter.setPosition(
                std::floor(pen.x + recentring - (half(glyph.textureRect.height) + glyph.bounds.top)),
                std::floor(pen.y + glyph.bounds.left + half(glyph.textureRect.width)));
            letter.setRotation(90.f);
            step = glyph.advance;
        } else {
            letter.setRotation(0.f);
        }
        state->pushFace(std::make_shared<Face>(letter));
        previous = ch;
        pen.y += step;
    }
    CalcTimePassed(start, L"[formatVerticalLetterWrap:" + getName() + L"]");
    return true;
}

// Shifts each line as a whole along its own direction; -1 stands for the state's own alignment.
// Offsets are taken from where the letters are now, so the pass works from whatever alignment they
// had before.
void NTextbox::formatTextAlignment(int alignment) {
    sTextbox* state = getCurActiveSText();
    if (alignment == -1) {
        alignment = state->getAlignment();
    }
    const sf::Vector2f box = state->getPosition();
    const auto width = static_cast<float>(state->getWidth());
    const auto height = static_cast<float>(state->getHeight());
    const bool vertical = state->isVertical();
    int index = 0;
    for (auto& line : state->getLines()) {
        // Skipping an empty line does not upset index, since such a line has no letters to count.
        if (line.empty()) {
            continue;
        }
        // Letters that draw nothing at either end do not count towards the line's extent; a line
        // without a drawable letter falls back to its outermost ones.
        auto firstDrawable =
            std::find_if(line.begin(), line.end(), [](const auto& f) { return f->isDrawable(); });
        auto lastDrawable =
            std::find_if(line.rbegin(), line.rend(), [](const auto& f) { return f->isDrawable(); });
        const Face& first = firstDrawable != line.end() ? **firstDrawable : *line.front();
        const Face& last = lastDrawable != line.rend() ? **lastDrawable : *line.back();
        const sf::IntRect gF = first.getGlyph()->textureRect;
        const sf::IntRect gL = last.getGlyph()->textureRect;
        const sf::Vector2f f = first.getPosition();
        const sf::Vector2f l = last.getPosition();
        sf::Vector2f offset;
        if (!vertical && alignment == TEXT_ALIGN_LEFT) {
            offset.x = half(gF.width) + box.x - f.x;
        } else if (!vertical && alignment == TEXT_ALIGN_RIGHT) {
            offset.x = box.x + width - half(gL.width) - l.x;
        } else if (!vertical && alignment == TEXT_ALIGN_MIDDLE) {
            // Positions are centres, so half a glyph is added at both ends. With box.x 0, width
            // 200, centres at 10 and 90 and glyphs 20 wide, the extent is 100 and the offset 50,
            // and the line runs from 50 to 150.
            const float extent = l.x - f.x + half(gF.width) + half(gL.width);
            offset.x = width / 2.f - extent / 2.f + box.x + half(gF.width) - f.x;
        } else if (vertical && alignment == TEXT_ALIGN_LEFT) {
            offset.y = half(gF.height) + box.y - f.y;
        } else if (vertical && alignment == TEXT_ALIGN_RIGHT) {
            // Leaves one character size between the top edge of the last letter and the bottom of
            // the box: with a height of 300 and size 24, that edge comes to 276.
            offset.y = box.y + height + half(gL.height) - l.y - static_cast<float>(last.getCharacterSize());
        } else if (vertical && alignment == TEXT_ALIGN_MIDDLE) {
            const float extent = l.y - f.y + half(gF.height) + half(gL.height);
            offset.y = height / 2.f - extent / 2.f + box.y + half(gF.height) - f.y;
        } else {
            KST_CHECK(false);
        }
        // Letters sit on whole pixels, and a whole offset keeps them there.
        offset = sf::Vector2f(std::floor(offset.x), std::floor(offset.y));
        for (auto& letter : line) {
            letter->move(offset);
            // A ruby box is stored under the index of its base's last letter, so it moves once per
            // pass, and if the base was wrapped it follows the line on which the base ends.
            auto ruby = state->getRubyBoxes().find(index);
            if (ruby != state->getRubyBoxes().end() && ruby->second) {
                ruby->second->moveLetters(offset);
            }
            ++index;
        }
    }
}

void NTextbox::createRubyBoxes(sTextbox& state, const WordRubyPairs& pairs) {
    if (pairs.empty()) {
        return;
    }
    const int size = static_cast<int>(state.getFace().getCharacterSize());
    // At least 1: the font layer draws nothing at size 0, so ruby over the smallest text stays visible.
    const int halfSize = std::max(1, size / 2);
    // One work box serves all pairs: it starts from the state's attributes at half the letter
    // size, is filled and placed for each pair, and a copy of it is stored.
    NTextbox work(NType::TEXTBOX, L"", 0, 0, 0);
    work.m_TextStates.push(state);
    sTextbox* workState = work.getCurActiveSText();
    workState->getFace().setCharacterSize(static_cast<unsigned>(halfSize));
    workState->setTextLineSize(halfSize);
    workState->setAlignment(TEXT_ALIGN_LEFT);

    for (const WordRubyPair& pair : pairs) {
        const std::shared_ptr<Face> first = state.findLetter(pair.first.first);
        const std::shared_ptr<Face> last = state.findLetter(pair.first.second);
        // Letters cut off at the box's limit are missing here. The pairs are in ascending order,
        // so the later ones have no letters either.
        if (!first || !last) {
            break;
        }
        const sf::IntRect gF = first->getGlyph()->textureRect;
        const sf::IntRect gL = last->getGlyph()->textureRect;
        // This first layout only measures the ruby; just the width and height of its bounds are
        // used, so it does not matter that the box still stands where the last pair left it.
        work.PushNewText(pair.second.second, false);
        const sf::FloatRect bounds = work.getGlobalBounds();
        const sf::Vector2f f = first->getPosition();
        const sf::Vector2f l = last->getPosition();
        float x = 0.f;
        float y = 0.f;
        if (state.isVertical()) {
            const float extent = l.y - f.y + half(gF.height) + half(gL.height);
            // The work box's width cancels out when its first column is placed, which leaves that
            // column one full letter size to the right of the base letter's centre: 24 for size
            // 24.
            x = f.x + static_cast<float>(size + halfSize) -
                static_cast<float>(work.getCurActiveSText()->getWidth());
            y = f.y - static_cast<float>(gF.height / 2) + extent / 2.f - bounds.height / 2.f;
        } else {
            const float extent = l.x - f.x + half(gF.width) + half(gL.width);
            // Centres the ruby over its base. With centres at 50 and 74 and glyphs 20 wide, the
            // base spans 40 to 84; a ruby 30 wide starts at 47 and ends at 77, and both have their
            // middle at 62.
            x = f.x - static_cast<float>(gF.width / 2) + extent / 2.f - bounds.width / 2.f;
            y = f.y - 2.f * static_cast<float>(halfSize);
        }
        work.getCurActiveSText()->setPosition(std::floor(x), std::floor(y));
        // Letters take their place from the box's position while they are laid out, so the text is
        // pushed again now that the box has moved.
        work.PushNewText(pair.second.second, false);
        state.getRubyBoxes()[pair.first.second] = std::make_shared<NTextbox>(work);
    }
}

} // namespace kst
