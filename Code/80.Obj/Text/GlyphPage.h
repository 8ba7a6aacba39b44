#pragma once
// The texture atlas of one character size: glyphs are packed into rows of similar height, and the
// texture doubles in both directions when no row has room.
#include <cstdint>
#include <map>
#include <vector>

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "80.Obj/Text/Glyph.h"

namespace kst {

struct GlyphRow {
    unsigned width = 0; // the part already used
    unsigned top = 0;
    unsigned height = 0;
};

struct GlyphPage {
    // A 128 x 128 texture of transparent white with an opaque white 2 x 2 square at the top left,
    // which bars (underlines, strike-throughs) sample.
    GlyphPage();

    // The place for a block of width x height pixels. The texture may grow up to maximumTextureSize;
    // when even that cannot hold the block, the result is an empty rectangle and nothing is reserved.
    sf::IntRect findGlyphRect(unsigned width, unsigned height, unsigned maximumTextureSize);

    std::map<std::uint64_t, Glyph> glyphs;
    sf::Texture texture;
    unsigned nextRow = 3; // top of the next row to open, below the white square
    std::vector<GlyphRow> rows;

private:
    GlyphRow* findRowWithRoom(unsigned width, unsigned height);
    GlyphRow* openRow(unsigned width, unsigned height, unsigned maximumTextureSize);
    bool growTexture(unsigned maximumTextureSize);
};

} // namespace kst
