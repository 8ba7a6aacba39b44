/*
 * Turns the letters of a text box into textured triangle arrays and draws them with one call per
 * array. update() collects the letters to show, compares their looks with those of the previous
 * call and rebuilds the arrays only on a difference. draw() just submits what is stored, so
 * update() has to run first for a change to appear. The stored looks, shadow flag and shadow
 * colour describe what the arrays were built from and are replaced together with them.
 */
#include "80.Obj/Text/TextBatches.h"

#include <algorithm>
#include <memory>

#include <SFML/Graphics/RenderTarget.hpp>

#include "80.Obj/Text/Face.h"
#include "80.Obj/Text/sTextbox.h"
#include "Resources/Font.h"

namespace kst {

namespace {

sf::Color withAlpha(const sf::Color& colour, sf::Uint8 alpha) {
    return sf::Color(colour.r, colour.g, colour.b, alpha);
}

std::array<float, 16> matrixOf(const sf::Transform& transform) {
    std::array<float, 16> matrix{};
    std::copy_n(transform.getMatrix(), matrix.size(), matrix.begin());
    return matrix;
}

} // namespace

// The offsets form a ring on which |x| + |y| is 2, so the shadow reaches two units along the axes
// and one unit each way on the diagonals.
const std::array<sf::Vector2f, 8>& TextBatches::shadowOffsets() {
    static const std::array<sf::Vector2f, 8> offsets = {{{2.f, 0.f},
                                                         {1.f, 1.f},
                                                         {0.f, 2.f},
                                                         {-1.f, 1.f},
                                                         {-2.f, 0.f},
                                                         {-1.f, -1.f},
                                                         {0.f, -2.f},
                                                         {1.f, -1.f}}};
    return offsets;
}

bool TextBatches::LetterLook::operator==(const LetterLook& other) const {
    return face == other.face && font == other.font && character == other.character && size == other.size &&
           style == other.style && colour == other.colour && matrix == other.matrix;
}

std::vector<const Face*> TextBatches::drawnLetters(const sTextbox& state, int count) {
    const sf::Uint8 alpha = state.getFace().getFillColor().a;
    std::vector<const Face*> letters;
    int index = 0;
    for (const auto& line : state.getLines()) {
        for (const auto& letter : line) {
            // The index counts undrawable letters too, so count is a position in the text and not
            // a number of drawn letters. With count 2 the indices 0, 1 and 2 pass and 3 breaks.
            // The break leaves one line only, but index is past count by then, so each later line
            // stops at its first letter.
            if (count >= 0 && index++ > count) {
                break;
            }
            letter->setFillColor(withAlpha(letter->getFillColor(), alpha));
            if (letter->isDrawable() && letter->getFont()) {
                letters.push_back(letter.get());
            }
        }
    }
    return letters;
}

void TextBatches::update(const sTextbox& state, int count) {
    const std::vector<const Face*> letters = drawnLetters(state, count);
    const bool withShadow = state.getTextShadow() == 1;
    const sf::Color shadow = withAlpha(state.getFace().getOutlineColor(), state.getFace().getFillColor().a);

    std::vector<LetterLook> looks;
    looks.reserve(letters.size());
    for (const Face* letter : letters) {
        looks.push_back(LetterLook{letter, letter->getFont().get(), letter->getCharacter(),
                                   letter->getCharacterSize(), letter->getStyle(), letter->getFillColor(),
                                   matrixOf(letter->getTransform())});
    }
    // The looks hold the fill colour after drawnLetters() has set the alpha, so a fade causes a
    // rebuild. A changed shadow colour counts only while the shadow is drawn.
    if (looks == m_looks && withShadow == m_withShadow && (!withShadow || shadow == m_shadowColour)) {
        return;
    }
    m_looks = std::move(looks);
    m_withShadow = withShadow;
    m_shadowColour = shadow;
    rebuild(letters);
}

TextBatches::Batch& TextBatches::batchFor(const sf::Texture* texture, std::size_t passStart) {
    // The size test comes first because back() needs a non-empty vector; it also keeps the body
    // from joining the last shadow batch. Letters on pages A, B, A give three batches, since going
    // back to the first would change the drawing order. The returned reference is good only until
    // the next push_back.
    if (m_batches.size() == passStart || m_batches.back().texture != texture) {
        m_batches.push_back(Batch{texture, sf::VertexArray(sf::Triangles)});
    }
    return m_batches.back();
}

void TextBatches::appendLetter(Batch& batch, const Face& letter, const sf::Transform& transform,
                               const sf::Color* colour) {
    const sf::VertexArray& vertices = letter.getVertices();
    for (std::size_t i = 0; i < vertices.getVertexCount(); ++i) {
        sf::Vertex vertex = vertices[i];
        vertex.position = transform.transformPoint(vertex.position);
        if (colour) {
            vertex.color = *colour;
        }
        batch.vertices.append(vertex);
    }
}

void TextBatches::rebuild(const std::vector<const Face*>& letters) {
    m_batches.clear();
    auto pageOf = [](const Face& letter) -> const sf::Texture* {
        letter.getVertices(); // rasterises the glyph into its page first
        return &letter.getFont()->getTexture(letter.getCharacterSize());
    };
    if (m_withShadow) {
        const std::size_t passStart = m_batches.size();
        for (const Face* letter : letters) {
            Batch& batch = batchFor(pageOf(*letter), passStart);
            for (const sf::Vector2f& offset : shadowOffsets()) {
                sf::Transform moved;
                // Translating before multiplying by the letter's transform shifts the finished
                // letter, so its own rotation or scale does not turn or stretch the offset.
                moved.translate(offset);
                moved *= letter->getTransform();
                appendLetter(batch, *letter, moved, &m_shadowColour);
            }
        }
    }
    const std::size_t passStart = m_batches.size();
    for (const Face* letter : letters) {
        appendLetter(batchFor(pageOf(*letter), passStart), *letter, letter->getTransform(), nullptr);
    }
}

int TextBatches::draw(sf::RenderTarget& target, const sf::RenderStates& states) const {
    int drawCalls = 0;
    for (const Batch& batch : m_batches) {
        sf::RenderStates withPage = states;
        withPage.texture = batch.texture;
        target.draw(batch.vertices, withPage);
        ++drawCalls;
    }
    return drawCalls;
}

} // namespace kst
