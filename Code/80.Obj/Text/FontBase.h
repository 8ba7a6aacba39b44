#pragma once
// A font opened through FreeType: glyphs are rasterised on first use into one texture atlas per
// character size, with horizontal and vertical metrics so that text can be set in either direction.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/InputStream.hpp>
#include <SFML/System/Vector2.hpp>

#include "80.Obj/Text/Glyph.h"
#include "80.Obj/Text/GlyphPage.h"

namespace kst {

class FontBase {
public:
    using Page = GlyphPage;
    using Row = GlyphRow;

    // Empty: no face, so every glyph is blank and every metric 0.
    FontBase();
    // Copies share the FreeType objects; the last copy to go releases them.
    FontBase(const FontBase&) = default;
    FontBase& operator=(const FontBase&) = default;
    ~FontBase();

    bool loadFromFile(const std::string& filename);
    // Glyphs are read from the stream whenever they are first used, so it must outlive the font.
    bool loadFromStream(sf::InputStream& stream);

    // The reference stays valid as long as the font lives.
    const Glyph& getGlyph(std::uint32_t codePoint, unsigned characterSize, bool bold,
                          float outlineThickness = 0.f);
    sf::Vector2f getKerning(std::uint32_t first, std::uint32_t second, unsigned characterSize) const;
    float getLineSpacing(unsigned characterSize) const;
    float getUnderlinePosition(unsigned characterSize) const;
    float getUnderlineThickness(unsigned characterSize) const;
    const sf::Texture& getTexture(unsigned characterSize);
    bool hasVerticalMetrics() const;
    // False when the face maps the character to no glyph: it would show as the missing-glyph box.
    bool hasGlyph(std::uint32_t codePoint) const;

    // Character sizes run from 1 to the largest texture; the commands refuse any other size up front.
    static unsigned largestCharacterSize();
    static bool acceptsCharacterSize(long long characterSize);

    // The face's family name; empty when nothing is loaded or the face has none.
    const std::string& getFamily() const { return m_info; }

private:
    struct FreeTypeObjects;

    // Sizes of 0, and sizes past the largest texture (a negative size arrives as a huge unsigned one),
    // are refused before FreeType sees them.
    static bool isUsableCharacterSize(unsigned characterSize);
    bool setCurrentSize(unsigned characterSize) const;
    Glyph loadGlyph(std::uint32_t codePoint, unsigned characterSize, bool bold, float outlineThickness);
    sf::IntRect findGlyphRect(Page& page, unsigned width, unsigned height) const;
    void cleanup();
    // The steps every load shares once the face is open; `failure` names the source in the message.
    bool adoptOpenedFace(std::shared_ptr<FreeTypeObjects> objects, const std::string& failure);

    std::shared_ptr<FreeTypeObjects> m_freeType; // library, face, stream record and stroker
    std::string m_info;
    std::map<unsigned, Page> m_pages;
    std::vector<std::uint8_t> m_pixelBuffer;
};

} // namespace kst
