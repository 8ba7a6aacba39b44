/*
 * Finds the place for a glyph's pixels in the atlas, first in a row that is already open and
 * otherwise in a new row below the others, which may enlarge the texture first. Only findGlyphRect
 * advances a row's used width, so a search that fails changes no row. Pixels already placed keep
 * their coordinates through every enlargement.
 */
#include "80.Obj/Text/GlyphPage.h"

#include <ostream>

#include <SFML/Graphics/Image.hpp>
#include <SFML/System/Err.hpp>

namespace kst {

namespace {
constexpr unsigned kInitialTextureSize = 128;
// A glyph shares a row only with glyphs at most this much taller, so rows do not waste much height.
constexpr float kLowestRowFill = 0.7f;
} // namespace

GlyphPage::GlyphPage() {
    sf::Image image;
    image.create(kInitialTextureSize, kInitialTextureSize, sf::Color(255, 255, 255, 0));
    for (unsigned x = 0; x < 2; ++x) {
        for (unsigned y = 0; y < 2; ++y) {
            image.setPixel(x, y, sf::Color(255, 255, 255, 255));
        }
    }
    texture.loadFromImage(image);
    texture.setSmooth(true);
}

sf::IntRect GlyphPage::findGlyphRect(unsigned width, unsigned height, unsigned maximumTextureSize) {
    GlyphRow* row = findRowWithRoom(width, height);
    if (!row) {
        row = openRow(width, height, maximumTextureSize);
    }
    if (!row) {
        return sf::IntRect();
    }
    sf::IntRect rect(static_cast<int>(row->width), static_cast<int>(row->top), static_cast<int>(width),
                     static_cast<int>(height));
    row->width += width;
    return rect;
}

GlyphRow* GlyphPage::findRowWithRoom(unsigned width, unsigned height) {
    float bestRatio = 0.f;
    for (GlyphRow& row : rows) {
        // A height of 16 in a row of 22 gives 0.73 and fits; 15 gives 0.68 and is turned away, and
        // 23 is above 1.
        float ratio = static_cast<float>(height) / static_cast<float>(row.height);
        if (ratio < kLowestRowFill || ratio > 1.f) {
            continue;
        }
        if (width > texture.getSize().x - row.width) {
            continue;
        }
        if (ratio < bestRatio) {
            continue;
        }
        return &row;
    }
    return nullptr;
}

GlyphRow* GlyphPage::openRow(unsigned width, unsigned height, unsigned maximumTextureSize) {
    // The spare tenth lets slightly taller glyphs join the row later: a height of 25 opens a row
    // of 27, while heights below 10 get no spare.
    unsigned rowHeight = height + height / 10;
    while (nextRow + rowHeight >= texture.getSize().y || width >= texture.getSize().x) {
        if (!growTexture(maximumTextureSize)) {
            sf::err()
                << "Failed to add a new character to the font: the maximum texture size has been reached"
                << std::endl;
            return nullptr;
        }
    }
    rows.push_back(GlyphRow{0, nextRow, rowHeight});
    nextRow += rowHeight;
    return &rows.back();
}

bool GlyphPage::growTexture(unsigned maximumTextureSize) {
    sf::Vector2u size = texture.getSize();
    if (size.x * 2 > maximumTextureSize || size.y * 2 > maximumTextureSize) {
        return false;
    }
    sf::Texture larger;
    if (!larger.create(size.x * 2, size.y * 2)) {
        return false;
    }
    larger.setSmooth(true);
    // The old pixels land at the top left of the larger texture, so rectangles already handed out
    // stay valid. The swap comes last, so a failed create leaves the page as it was.
    larger.update(texture);
    texture.swap(larger);
    return true;
}

} // namespace kst
