#pragma once
// One letter of laid-out text as a drawable of its own, so that a text box can show any prefix of its
// text, draw a letter several times for its shadow and recolour letters every frame without rebuilding
// them.
#include <memory>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Drawable.hpp>
#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Transformable.hpp>
#include <SFML/Graphics/VertexArray.hpp>
#include <SFML/System/Vector2.hpp>

#include "80.Obj/Text/Glyph.h"

namespace kst {

class Font;

namespace FaceStyle {
constexpr unsigned Bold = 1;
constexpr unsigned Italic = 2;
constexpr unsigned Underlined = 4;
constexpr unsigned StrikeThrough = 8;
} // namespace FaceStyle

class Face : public sf::Drawable, public sf::Transformable {
public:
    Face();

    void setCharacter(wchar_t character);
    wchar_t getCharacter() const { return m_character; }

    // The pen at which the layout placed the letter, read back to continue after it.
    void setBasePosition(sf::Vector2f position) { m_basePosition = position; }
    sf::Vector2f getBasePosition() const { return m_basePosition; }

    // The letter holds its font: a pool or a save load may drop the font while letters still show it.
    void setFont(std::shared_ptr<Font> font);
    const std::shared_ptr<Font>& getFont() const { return m_font; }
    void setCharacterSize(unsigned size);
    unsigned getCharacterSize() const { return m_characterSize; }
    void setStyle(unsigned style);
    unsigned getStyle() const { return m_style; }

    // Recolours the built geometry in place: text boxes set colours every frame.
    void setFillColor(const sf::Color& colour);
    const sf::Color& getFillColor() const { return m_fillColour; }
    // The shadow colour, painted by the text-box drawing; the letter never draws it itself.
    void setOutlineColor(const sf::Color& colour) { m_shadowColour = colour; }
    const sf::Color& getOutlineColor() const { return m_shadowColour; }

    // The glyph of the character at this size and weight; character 0 gives a blank glyph.
    const Glyph* getGlyph() const;
    // Tab and line feed are stored as letters but never drawn.
    bool isDrawable() const;

    sf::FloatRect getLocalBounds() const;
    sf::FloatRect getGlobalBounds() const;
    // The geometry in local coordinates: the glyph box's top-left corner is (0, 0), so the layout's
    // position (pen + bearing + half the box, with the origin at half the box) counts the bearing once.
    const sf::VertexArray& getVertices() const;
    bool isGeometryDirty() const { return m_geometryDirty; }

private:
    void draw(sf::RenderTarget& target, sf::RenderStates states) const override;
    void ensureGeometryUpdate() const;
    void addGlyphQuad(sf::Vector2f pen, const Glyph& glyph, float shear) const;
    void addBar(float length, float lineY, float offset, float thickness) const;

    wchar_t m_character = 0;
    sf::Vector2f m_basePosition;
    std::shared_ptr<Font> m_font;
    unsigned m_characterSize = 30;
    unsigned m_style = 0;
    sf::Color m_fillColour = sf::Color::White;
    sf::Color m_shadowColour = sf::Color::Black;
    mutable sf::VertexArray m_vertices{sf::Triangles};
    mutable sf::FloatRect m_bounds;
    mutable bool m_geometryDirty = false;
    // Shift from pen coordinates (pen on the baseline at 0, 0) to glyph-box coordinates.
    mutable sf::Vector2f m_boxShift;
};

} // namespace kst
