/*
 * Turns one character of a font into coloured, textured triangles and draws them. Setters that
 * change the shape only mark the geometry dirty; ensureGeometryUpdate rebuilds it when bounds,
 * vertices or drawing next need it, which is why the geometry is mutable behind const methods. The
 * build works in pen coordinates, and addGlyphQuad and addBar add m_boxShift to each vertex, so
 * the shift has to be set before either is called. A colour change alone never causes a rebuild.
 */
#include "80.Obj/Text/Face.h"

#include <algorithm>
#include <cmath>

#include <SFML/Graphics/RenderTarget.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Resources/Font.h"

namespace kst {

namespace {

// Sideways shift per unit of height above the baseline: a point at y = -20 moves 4.16 to the
// right, one on the baseline stays.
constexpr float kItalicShear = 0.208f;

const Glyph& blankGlyph() {
    static const Glyph blank;
    return blank;
}

} // namespace

Face::Face() = default;

void Face::setCharacter(wchar_t character) {
    if (character != m_character) {
        m_character = character;
        m_geometryDirty = true;
    }
}

void Face::setFont(std::shared_ptr<Font> font) {
    if (font != m_font) {
        m_font = std::move(font);
        m_geometryDirty = true;
    }
}

void Face::setCharacterSize(unsigned size) {
    if (size != m_characterSize) {
        m_characterSize = size;
        m_geometryDirty = true;
    }
}

void Face::setStyle(unsigned style) {
    if (style != m_style) {
        m_style = style;
        m_geometryDirty = true;
    }
}

// With dirty geometry storing the colour is enough, because the rebuild gives it to the new
// vertices; otherwise the existing ones are repainted in place.
void Face::setFillColor(const sf::Color& colour) {
    if (colour == m_fillColour) {
        return;
    }
    m_fillColour = colour;
    if (!m_geometryDirty) {
        for (std::size_t i = 0; i < m_vertices.getVertexCount(); ++i) {
            m_vertices[i].color = m_fillColour;
        }
    }
}

// Never returns null. The pointer refers to a glyph held by the font or to the shared blank, so
// the caller must not free it. Character 0 is tested first and therefore needs no font.
const Glyph* Face::getGlyph() const {
    if (m_character == 0) {
        return &blankGlyph();
    }
    if (!m_font) {
        KST_CHECK(false && "Face::getGlyph");
        return &blankGlyph();
    }
    return &m_font->getGlyph(static_cast<std::uint32_t>(m_character), m_characterSize,
                             (m_style & FaceStyle::Bold) != 0);
}

bool Face::isDrawable() const {
    // A space does count as drawable, so its underline or strike-through still shows.
    return m_character != 0 && m_character != L'\t' && m_character != L'\n';
}

sf::FloatRect Face::getLocalBounds() const {
    ensureGeometryUpdate();
    return m_bounds;
}

sf::FloatRect Face::getGlobalBounds() const {
    return getTransform().transformRect(getLocalBounds());
}

const sf::VertexArray& Face::getVertices() const {
    ensureGeometryUpdate();
    return m_vertices;
}

void Face::draw(sf::RenderTarget& target, sf::RenderStates states) const {
    if (!isDrawable() || !m_font) {
        return;
    }
    // Comes before the draw because building may load the glyph into the texture that is bound
    // below.
    ensureGeometryUpdate();
    states.transform *= getTransform();
    states.texture = &m_font->getTexture(m_characterSize);
    target.draw(m_vertices, states);
}

// Appends two triangles. Texture coordinates are in pixels of the atlas. The slant is taken from
// each edge's own height, so top and bottom move by different amounts and the box becomes a
// parallelogram.
void Face::addGlyphQuad(sf::Vector2f pen, const Glyph& glyph, float shear) const {
    const float left = pen.x + glyph.bounds.left;
    const float top = pen.y + glyph.bounds.top;
    const float right = left + glyph.bounds.width;
    const float bottom = top + glyph.bounds.height;
    const auto texLeft = static_cast<float>(glyph.textureRect.left);
    const auto texTop = static_cast<float>(glyph.textureRect.top);
    const auto texRight = static_cast<float>(glyph.textureRect.left + glyph.textureRect.width);
    const auto texBottom = static_cast<float>(glyph.textureRect.top + glyph.textureRect.height);
    auto vertex = [this](float x, float y, float u, float v) {
        m_vertices.append(sf::Vertex(sf::Vector2f(x, y) + m_boxShift, m_fillColour, sf::Vector2f(u, v)));
    };
    vertex(left - shear * top, top, texLeft, texTop);
    vertex(right - shear * top, top, texRight, texTop);
    vertex(left - shear * bottom, bottom, texLeft, texBottom);
    vertex(left - shear * bottom, bottom, texLeft, texBottom);
    vertex(right - shear * top, top, texRight, texTop);
    vertex(right - shear * bottom, bottom, texRight, texBottom);
}

void Face::addBar(float length, float lineY, float offset, float thickness) const {
    const float top = std::floor(lineY + offset - thickness / 2 + 0.5f);
    const float bottom = top + std::floor(thickness + 0.5f);
    // Bars use the same texture as the glyph, so they sample a point inside its white square and
    // show the plain fill colour.
    const sf::Vector2f white(1.f, 1.f);
    auto vertex = [&](float x, float y) {
        m_vertices.append(sf::Vertex(sf::Vector2f(x, y) + m_boxShift, m_fillColour, white));
    };
    vertex(0, top);
    vertex(length, top);
    vertex(0, bottom);
    vertex(0, bottom);
    vertex(length, top);
    vertex(length, bottom);
}

// Rebuilds vertices and bounds together. Without a font or with character 0 both stay empty. For a
// glyph box at (1, -20) of 10 by 20 and no style, the extents run from 1 to 11 and from -20 to 0;
// the shift (-1, 20) turns that into bounds (0, 0, 10, 20).
void Face::ensureGeometryUpdate() const {
    if (!m_geometryDirty) {
        return;
    }
    m_geometryDirty = false;
    m_vertices.clear();
    m_bounds = sf::FloatRect();
    if (!m_font || m_character == 0) {
        return;
    }

    const bool bold = (m_style & FaceStyle::Bold) != 0;
    const bool underlined = (m_style & FaceStyle::Underlined) != 0;
    const bool struck = (m_style & FaceStyle::StrikeThrough) != 0;
    const float shear = (m_style & FaceStyle::Italic) != 0 ? kItalicShear : 0.f;
    const float underlineOffset = m_font->getUnderlinePosition(m_characterSize);
    const float underlineThickness = m_font->getUnderlineThickness(m_characterSize);
    const sf::FloatRect xBounds = m_font->getGlyph(L'x', m_characterSize, bold).bounds;
    // Strikes through the middle of a small x: top -14 and height 14 put the line at -7.
    const float strikeOffset = xBounds.top + xBounds.height / 2.f;
    const float spaceAdvance = m_font->getGlyph(L' ', m_characterSize, bold).advance;
    const float lineSpacing = m_font->getLineSpacing(m_characterSize);
    const auto code = static_cast<std::uint32_t>(m_character);
    const Glyph& glyph = m_font->getGlyph(code, m_characterSize, bold);
    m_boxShift = sf::Vector2f(-glyph.bounds.left, -glyph.bounds.top);

    float x = 0.f;
    float y = 0.f;
    // The minimums start high and the maximums at 0, so that the comparisons below can only widen
    // the box.
    auto minX = static_cast<float>(m_characterSize);
    auto minY = static_cast<float>(m_characterSize);
    float maxX = 0.f;
    float maxY = 0.f;

    x += m_font->getKerning(0, code, m_characterSize).x;

    if (m_character == L'\n') {
        if (underlined) {
            addBar(x, y, underlineOffset, underlineThickness);
        }
        if (struck) {
            addBar(x, y, strikeOffset, underlineThickness);
        }
    }
    if (m_character == L' ' || m_character == L'\t' || m_character == L'\n') {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        if (m_character == L'\t') {
            x += 4.f * spaceAdvance;
        } else if (m_character == L'\n') {
            y += lineSpacing;
            x = 0.f;
        } else {
            x += spaceAdvance;
        }
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }

    addGlyphQuad(sf::Vector2f(x, y), glyph, shear);
    const float left = glyph.bounds.left;
    const float top = glyph.bounds.top;
    const float right = left + glyph.bounds.width;
    const float bottom = top + glyph.bounds.height;
    // The slant moves the top edge right, so the left limit is taken at the bottom and the right
    // limit at the top.
    minX = std::min(minX, x + left - shear * bottom);
    maxX = std::max(maxX, x + right - shear * top);
    minY = std::min(minY, y + top);
    maxY = std::max(maxY, y + bottom);
    x += glyph.advance;

    // The bar runs from 0 to the pen, so a glyph that does not advance gets none.
    if (underlined && x > 0) {
        addBar(x, y, underlineOffset, underlineThickness);
    }
    if (struck && x > 0) {
        addBar(x, y, strikeOffset, underlineThickness);
    }
    // Bars are not counted in the bounds, so underlining does not change the measured box.
    m_bounds = sf::FloatRect(minX + m_boxShift.x, minY + m_boxShift.y, maxX - minX, maxY - minY);
}

} // namespace kst
