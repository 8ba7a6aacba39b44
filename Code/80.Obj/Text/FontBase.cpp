/*
 * Opens a font through FreeType and renders its characters on demand. A load first empties the
 * object, then fills a fresh set of FreeType handles and adopts it only when face, stroker and
 * Unicode table are ready, so after a failed load the queries answer with zeros and blanks.
 * getGlyph looks in the page of the character size and, on a miss, renders the character, packs it
 * into that page's texture and caches the result. The face has a single current pixel size, so
 * metric queries go through setCurrentSize before they read it.
 */
#include "80.Obj/Text/FontBase.h"

#include <cstring>
#include <ostream>

#include <SFML/System/Err.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_STROKER_H

namespace kst {

// Released in the order the objects depend on each other: the stroker and the face need the library,
// and the face reads through the stream record until it is gone.
struct FontBase::FreeTypeObjects {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::unique_ptr<FT_StreamRec> streamRecord;
    FT_Stroker stroker = nullptr;

    FreeTypeObjects() = default;
    FreeTypeObjects(const FreeTypeObjects&) = delete;
    FreeTypeObjects& operator=(const FreeTypeObjects&) = delete;
    // The handles are tested one by one because a load that fails midway destroys a partly filled
    // set, such as a library without a face.
    ~FreeTypeObjects() {
        if (stroker) {
            FT_Stroker_Done(stroker);
        }
        if (face) {
            FT_Done_Face(face);
        }
        streamRecord.reset();
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

namespace {

constexpr FT_Pos kBoldWeight = 1 << 6; // one pixel in 26.6 units
constexpr unsigned kPadding = 1;       // transparent border that keeps smoothing from bleeding

// FreeType measures in 26.6 fixed point, 64 units to the pixel: 96 becomes 1.5.
float fromFixed(FT_Pos value) {
    return static_cast<float>(value) / static_cast<float>(1 << 6);
}

// Packs what tells two renderings of one size apart: the thickness in the upper 32 bits, bold in
// bit 31, the glyph index below. Index 36 in bold without outline gives 0x80000024. The size is
// left out because each size has its own page.
std::uint64_t glyphKey(float outlineThickness, bool bold, FT_UInt index) {
    std::uint32_t thicknessBits = 0;
    // The bit pattern is copied rather than the number converted, so 1.25 and 1.5 keep separate
    // keys.
    std::memcpy(&thicknessBits, &outlineThickness, sizeof(thicknessBits));
    return (static_cast<std::uint64_t>(thicknessBits) << 32) | (static_cast<std::uint64_t>(bold) << 31) |
           static_cast<std::uint64_t>(index);
}

// FreeType's read callback, which doubles as its seek when count is 0. The two uses report failure
// in opposite ways, a seek with a non-zero result and a read with 0 bytes, so a failed seek ahead
// of a real read has to return 0.
unsigned long readFromStream(FT_Stream record, unsigned long offset, unsigned char* buffer,
                             unsigned long count) {
    auto* stream = static_cast<sf::InputStream*>(record->descriptor.pointer);
    bool seeked = stream->seek(static_cast<sf::Int64>(offset)) == static_cast<sf::Int64>(offset);
    if (count == 0) {
        // A pure seek reports failure with a non-zero result.
        return seeked ? 0 : 1;
    }
    if (!seeked) {
        return 0;
    }
    sf::Int64 read = stream->read(buffer, static_cast<sf::Int64>(count));
    return read > 0 ? static_cast<unsigned long>(read) : 0;
}

// The stream belongs to the caller of loadFromStream, so there is nothing to close when the face
// goes.
void closeStream(FT_Stream) {}

// The glyph's coverage goes into the alpha of transparent white pixels, inside a padded block.
void fillPixelBuffer(std::vector<std::uint8_t>& buffer, const FT_Bitmap& bitmap, unsigned paddedWidth,
                     unsigned paddedHeight) {
    // Four bytes per pixel: a 3 by 2 bitmap padded to 5 by 4 takes 80 bytes. The buffer is reused,
    // so the loop resets each pixel; otherwise an earlier glyph's coverage could remain in the
    // border.
    buffer.resize(static_cast<std::size_t>(paddedWidth) * paddedHeight * 4);
    for (std::size_t i = 0; i < buffer.size(); i += 4) {
        buffer[i] = buffer[i + 1] = buffer[i + 2] = 255;
        buffer[i + 3] = 0;
    }
    // A negative pitch means the rows are stored bottom-up, with the buffer starting at the last row.
    const std::uint8_t* row = bitmap.buffer;
    if (bitmap.pitch < 0) {
        // With pitch -4 and 3 rows the start moves 8 bytes on, to the top row; adding the pitch
        // after each row then walks back to 0.
        row -= static_cast<std::ptrdiff_t>(bitmap.pitch) * (static_cast<std::ptrdiff_t>(bitmap.rows) - 1);
    }
    bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    for (unsigned y = kPadding; y < paddedHeight - kPadding; ++y) {
        for (unsigned x = kPadding; x < paddedWidth - kPadding; ++x) {
            unsigned column = x - kPadding;
            // Mono bitmaps hold one bit per pixel, highest bit first: column 10 is bit 5 of byte
            // 1. Otherwise each byte is the coverage itself.
            std::uint8_t alpha = mono ? ((row[column / 8] & (1 << (7 - column % 8))) ? 255 : 0) : row[column];
            buffer[(static_cast<std::size_t>(y) * paddedWidth + x) * 4 + 3] = alpha;
        }
        row += bitmap.pitch;
    }
}

} // namespace

FontBase::FontBase() = default;

FontBase::~FontBase() = default;

// Drops the pages too, so glyphs of an earlier font cannot answer for the next one. References
// into the pages obtained from getGlyph or getTexture end here.
void FontBase::cleanup() {
    m_freeType.reset();
    m_info.clear();
    m_pages.clear();
    // clear() would keep the capacity; swapping with an empty vector gives the memory back.
    std::vector<std::uint8_t>().swap(m_pixelBuffer);
}

bool FontBase::loadFromFile(const std::string& filename) {
    cleanup();
    // Held locally until the face is adopted, so an early return releases whatever was opened so
    // far.
    auto objects = std::make_shared<FreeTypeObjects>();
    auto fail = [&filename](const char* reason) {
        sf::err() << "Failed to load font \"" << filename << "\" (" << reason << ")" << std::endl;
        return false;
    };
    if (FT_Init_FreeType(&objects->library) != 0) {
        return fail("failed to initialize FreeType");
    }
    if (FT_New_Face(objects->library, filename.c_str(), 0, &objects->face) != 0) {
        return fail("failed to create the font face");
    }
    return adoptOpenedFace(std::move(objects), "font \"" + filename + "\"");
}

// The stream is not copied: FreeType goes on reading glyph data through the pointer stored below,
// so the stream must stay alive and in place as long as this font uses the face.
bool FontBase::loadFromStream(sf::InputStream& stream) {
    cleanup();
    auto objects = std::make_shared<FreeTypeObjects>();
    auto fail = [](const char* reason) {
        sf::err() << "Failed to load font from stream (" << reason << ")" << std::endl;
        return false;
    };
    if (FT_Init_FreeType(&objects->library) != 0) {
        return fail("failed to initialize FreeType");
    }
    sf::Int64 size = stream.getSize();
    if (stream.seek(0) != 0 || size <= 0) {
        return fail("failed to create the font face");
    }
    // Lives on the heap beside the face, because the face keeps the record's address; args is
    // needed only during the open call.
    objects->streamRecord = std::make_unique<FT_StreamRec>();
    FT_StreamRec& record = *objects->streamRecord;
    std::memset(&record, 0, sizeof(record));
    record.size = static_cast<unsigned long>(size);
    record.descriptor.pointer = &stream;
    record.read = &readFromStream;
    record.close = &closeStream;

    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &record;
    if (FT_Open_Face(objects->library, &args, 0, &objects->face) != 0) {
        return fail("failed to create the font face");
    }
    return adoptOpenedFace(std::move(objects), "font from stream");
}

// Shared end of both loads. m_freeType is assigned only after the last step that can fail, so the
// font is either fully ready or empty.
bool FontBase::adoptOpenedFace(std::shared_ptr<FreeTypeObjects> objects, const std::string& failure) {
    auto fail = [&failure](const char* reason) {
        sf::err() << "Failed to load " << failure << " (" << reason << ")" << std::endl;
        return false;
    };
    if (FT_Stroker_New(objects->library, &objects->stroker) != 0) {
        return fail("failed to create the stroker");
    }
    // Characters are looked up by Unicode code point, so a face without such a table is refused.
    if (FT_Select_Charmap(objects->face, FT_ENCODING_UNICODE) != 0) {
        return fail("failed to set the Unicode character set");
    }
    m_freeType = std::move(objects);
    // A face may carry no family name, and a null pointer must not reach the string.
    m_info = m_freeType->face->family_name ? m_freeType->face->family_name : "";
    return true;
}

// A failed rendering is cached as well, as a blank, so it is not tried again. Characters the font
// lacks all have index 0 and share one entry per style.
const Glyph& FontBase::getGlyph(std::uint32_t codePoint, unsigned characterSize, bool bold,
                                float outlineThickness) {
    static const Glyph blank;
    // Tested before m_pages is touched, since operator[] would create a page for the refused size.
    if (!isUsableCharacterSize(characterSize)) {
        return blank;
    }
    Page& page = m_pages[characterSize];
    FT_UInt index = m_freeType ? FT_Get_Char_Index(m_freeType->face, codePoint) : 0;
    std::uint64_t key = glyphKey(outlineThickness, bold, index);
    auto found = page.glyphs.find(key);
    if (found != page.glyphs.end()) {
        return found->second;
    }
    Glyph glyph = loadGlyph(codePoint, characterSize, bold, outlineThickness);
    return page.glyphs.emplace(key, glyph).first->second;
}

sf::Vector2f FontBase::getKerning(std::uint32_t first, std::uint32_t second, unsigned characterSize) const {
    // Code 0 means there is no neighbour on that side, so nothing is shifted.
    if (first == 0 || second == 0 || !m_freeType) {
        return {};
    }
    FT_Face face = m_freeType->face;
    if (!FT_HAS_KERNING(face) || !setCurrentSize(characterSize)) {
        return {};
    }
    // Starts at zero, so a failed query reads as no kerning.
    FT_Vector kerning{};
    FT_Get_Kerning(face, FT_Get_Char_Index(face, first), FT_Get_Char_Index(face, second), FT_KERNING_DEFAULT,
                   &kerning);
    // A bitmap face gives its kerning in whole pixels already.
    if (!FT_IS_SCALABLE(face)) {
        return {static_cast<float>(kerning.x), static_cast<float>(kerning.y)};
    }
    return {fromFixed(kerning.x), fromFixed(kerning.y)};
}

float FontBase::getLineSpacing(unsigned characterSize) const {
    if (!m_freeType || !setCurrentSize(characterSize)) {
        return 0.f;
    }
    return fromFixed(m_freeType->face->size->metrics.height);
}

// Offset of the line from the baseline, growing downwards. FreeType gives it in font units with y
// upwards, so it is scaled and negated: -200 at a scale of 1.0 is -200/64 pixels and comes out as
// 3.125. For a bitmap face a tenth of the size is used, 2 pixels at size 20.
float FontBase::getUnderlinePosition(unsigned characterSize) const {
    if (!m_freeType || !setCurrentSize(characterSize)) {
        return 0.f;
    }
    FT_Face face = m_freeType->face;
    if (!FT_IS_SCALABLE(face)) {
        return static_cast<float>(characterSize) / 10.f;
    }
    return -fromFixed(FT_MulFix(face->underline_position, face->size->metrics.y_scale));
}

// Scaled like the position but without the change of sign; a bitmap face of size 28 gets 2 pixels.
float FontBase::getUnderlineThickness(unsigned characterSize) const {
    if (!m_freeType || !setCurrentSize(characterSize)) {
        return 0.f;
    }
    FT_Face face = m_freeType->face;
    if (!FT_IS_SCALABLE(face)) {
        return static_cast<float>(characterSize) / 14.f;
    }
    return fromFixed(FT_MulFix(face->underline_thickness, face->size->metrics.y_scale));
}

// Uses the same page as getGlyph, and creates it when the size has not been asked for yet. A
// refused size gets an empty texture.
const sf::Texture& FontBase::getTexture(unsigned characterSize) {
    static const sf::Texture none;
    if (!isUsableCharacterSize(characterSize)) {
        return none;
    }
    return m_pages[characterSize].texture;
}

bool FontBase::hasVerticalMetrics() const {
    return m_freeType && FT_HAS_VERTICAL(m_freeType->face);
}

bool FontBase::hasGlyph(std::uint32_t codePoint) const {
    // Index 0 is the font's glyph for missing characters, so it counts as not found.
    return m_freeType && FT_Get_Char_Index(m_freeType->face, codePoint) != 0;
}

unsigned FontBase::largestCharacterSize() {
    // Asked once: the query needs a GL context and takes a lock, and this runs for every glyph lookup.
    static const unsigned largest = sf::Texture::getMaximumSize();
    return largest;
}

// The wide signed parameter lets odd values be compared as they are: -1 is refused instead of
// wrapping round to a huge size.
bool FontBase::acceptsCharacterSize(long long characterSize) {
    return characterSize >= 1 && characterSize <= static_cast<long long>(largestCharacterSize());
}

bool FontBase::isUsableCharacterSize(unsigned characterSize) {
    if (acceptsCharacterSize(characterSize)) {
        return true;
    }
    sf::err() << "Failed to set font size to " << characterSize << " (character sizes run from 1 to "
              << largestCharacterSize() << ")" << std::endl;
    return false;
}

// Needs m_freeType to be set; the callers test that first. Though const for the font, it changes
// the face's size, which stays until the next change.
bool FontBase::setCurrentSize(unsigned characterSize) const {
    if (!isUsableCharacterSize(characterSize)) {
        return false;
    }
    FT_Face face = m_freeType->face;
    // Runs of queries at one size stop here and spare the FreeType call.
    if (face->size->metrics.x_ppem == characterSize) {
        return true;
    }
    // Width 0 tells FreeType to use the height for both directions.
    FT_Error result = FT_Set_Pixel_Sizes(face, 0, characterSize);
    if (result == FT_Err_Invalid_Pixel_Size) {
        if (FT_IS_SCALABLE(face)) {
            sf::err() << "Failed to set font size to " << characterSize << std::endl;
        } else {
            sf::err() << "Failed to set bitmap font size to " << characterSize << std::endl;
            sf::err() << "Available sizes are: ";
            for (int i = 0; i < face->num_fixed_sizes; ++i) {
                // Sizes are in 1/64 pixel; adding 32 rounds to the nearest whole one, so 800
                // (12.5) prints as 13.
                sf::err() << ((face->available_sizes[i].y_ppem + 32) >> 6) << " ";
            }
            sf::err() << std::endl;
        }
    }
    return result == FT_Err_Ok;
}

// Loads the character into the face's slot, copies it out, thickens and strokes the copy,
// rasterises it and places the bitmap in the atlas. A failure on the way returns a default glyph;
// a character without pixels, such as a space, still gets its advances.
Glyph FontBase::loadGlyph(std::uint32_t codePoint, unsigned characterSize, bool bold,
                          float outlineThickness) {
    Glyph glyph;
    if (!m_freeType || !setCurrentSize(characterSize)) {
        return glyph;
    }
    FT_Face face = m_freeType->face;
    FT_Int32 flags = FT_LOAD_TARGET_NORMAL | FT_LOAD_FORCE_AUTOHINT;
    if (outlineThickness != 0.f) {
        // Stroking needs an outline, so embedded bitmaps are ruled out when one is asked for.
        flags |= FT_LOAD_NO_BITMAP;
    }
    if (FT_Load_Char(face, codePoint, flags) != 0) {
        return glyph;
    }
    FT_Glyph glyphCopy = nullptr;
    // From here on the copy belongs to this function and must reach FT_Done_Glyph on each way out.
    if (FT_Get_Glyph(face->glyph, &glyphCopy) != 0) {
        return glyph;
    }

    // Recorded now, because the conversion below leaves a bitmap whatever the copy was before.
    bool outline = glyphCopy->format == FT_GLYPH_FORMAT_OUTLINE;
    if (outline) {
        // Weight comes first so that the stroke follows the thickened shape. A thickness of 1.5 is
        // passed on as 96 units.
        if (bold) {
            FT_Outline_Embolden(&reinterpret_cast<FT_OutlineGlyph>(glyphCopy)->outline, kBoldWeight);
        }
        if (outlineThickness != 0.f) {
            FT_Stroker_Set(m_freeType->stroker,
                           static_cast<FT_Fixed>(outlineThickness * static_cast<float>(1 << 6)),
                           FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            FT_Glyph_Stroke(&glyphCopy, m_freeType->stroker, true);
        }
    }
    if (FT_Glyph_To_Bitmap(&glyphCopy, FT_RENDER_MODE_NORMAL, nullptr, true) != 0) {
        // A failed conversion leaves the old copy in place, still to be freed here.
        FT_Done_Glyph(glyphCopy);
        return glyph;
    }
    FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyphCopy)->bitmap;
    if (!outline) {
        // A glyph that arrived as a bitmap is thickened in its pixels instead, by the same one
        // pixel.
        if (bold) {
            FT_Bitmap_Embolden(m_freeType->library, &bitmap, kBoldWeight, kBoldWeight);
        }
        if (outlineThickness != 0.f) {
            sf::err() << "Failed to outline glyph (no fallback available)" << std::endl;
        }
    }

    // The slot's metrics describe the character before it was thickened, so bold adds its pixel to
    // the advances by hand.
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    glyph.advance = fromFixed(metrics.horiAdvance);
    glyph.verticalAdvance = fromFixed(metrics.vertAdvance);
    if (bold) {
        glyph.advance += fromFixed(kBoldWeight);
        glyph.verticalAdvance += fromFixed(kBoldWeight);
    }

    unsigned width = bitmap.width;
    unsigned height = bitmap.rows;
    if (width > 0 && height > 0) {
        width += 2 * kPadding;
        height += 2 * kPadding;
        Page& page = m_pages[characterSize];
        sf::IntRect rect = findGlyphRect(page, width, height);
        // No room left in the atlas: the glyph keeps its advances but draws nothing, and the white
        // square that bars sample stays intact.
        if (rect.width > 0) {
            // The slot includes the border, the texture rectangle does not: a 10 by 12 bitmap asks
            // for 12 by 14, and a slot at (3, 20) gives (4, 21, 10, 12).
            glyph.textureRect = sf::IntRect(
                rect.left + static_cast<int>(kPadding), rect.top + static_cast<int>(kPadding),
                rect.width - static_cast<int>(2 * kPadding), rect.height - static_cast<int>(2 * kPadding));
            // The stroke adds its thickness on both sides: 640 units with thickness 1.5 make 10 +
            // 3 = 13.
            float boxWidth = fromFixed(metrics.width) + 2.f * outlineThickness;
            float boxHeight = fromFixed(metrics.height) + 2.f * outlineThickness;
            // The horizontal bearing counts upwards from the baseline while bounds grow downwards,
            // hence the sign: 704 units give a top of -11.
            glyph.bounds = sf::FloatRect(fromFixed(metrics.horiBearingX), -fromFixed(metrics.horiBearingY),
                                         boxWidth, boxHeight);
            glyph.verticalBounds = sf::FloatRect(fromFixed(metrics.vertBearingX),
                                                 fromFixed(metrics.vertBearingY), boxWidth, boxHeight);
            fillPixelBuffer(m_pixelBuffer, bitmap, width, height);
            page.texture.update(m_pixelBuffer.data(), width, height, static_cast<unsigned>(rect.left),
                                static_cast<unsigned>(rect.top));
        }
    }
    FT_Done_Glyph(glyphCopy);
    return glyph;
}

sf::IntRect FontBase::findGlyphRect(Page& page, unsigned width, unsigned height) const {
    // The page may not outgrow the largest texture the graphics driver accepts; loadGlyph reads a
    // result without width as a full atlas.
    return page.findGlyphRect(width, height, sf::Texture::getMaximumSize());
}

} // namespace kst
