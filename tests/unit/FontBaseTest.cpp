/*
 * Tests FontBase, which loads a face and hands out glyphs, metrics and one texture page per
 * character size, and Font, which adds ownership of the stream it reads from. Expected values come
 * from a DejaVu Sans file, an optional Japanese font and a small bitmap font written to disk by
 * its fixture. Glyphs are made on first request and drawn into the page of their size, so tests
 * ask for a glyph before they inspect the page. Failures must show up as zero values plus text in
 * the error output, which some tests compare word for word.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <SFML/Graphics/Image.hpp>

#include "80.Obj/Text/FontBase.h"
#include "Resources/Font.h"
#include "Resources/NStream.h"
#include "support/TempFolder.h"
#include "unit/SfmlErrors.h"

using namespace kst;
using test::SfmlErrors;
namespace fs = std::filesystem;

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Returns the first of the two paths that exists, or an empty string, which the callers take as
// the signal to skip their Japanese checks.
std::string japaneseFontPath() {
    for (const char* path : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                             "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"}) {
        if (fs::exists(path)) {
            return path;
        }
    }
    return {};
}

std::string readFile(const std::string& path) {
    // Binary mode keeps the font's bytes unchanged on platforms that translate line ends in text
    // mode.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A 16-pixel bitmap face: "A" is a hollow 8 x 4 box, the space is blank.
const char kBitmapFont[] = R"(STARTFONT 2.1
FONT -kestrin-test-medium-r-normal--16-160-72-72-c-80-iso10646-1
SIZE 16 72 72
FONTBOUNDINGBOX 8 16 0 -4
STARTPROPERTIES 5
PIXEL_SIZE 16
FONT_ASCENT 12
FONT_DESCENT 4
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 2
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 8 0
BBX 8 4 0 0
BITMAP
FF
81
81
FF
ENDCHAR
STARTCHAR space
ENCODING 32
SWIDTH 500 0
DWIDTH 8 0
BBX 0 0 0 0
BITMAP
ENDCHAR
ENDFONT
)";

class FontBaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dejaVu.loadFromFile(kDejaVu)); }

    // The pixels of a glyph's texture rectangle grown by the padding around it.
    static sf::Image paddedBlock(const sf::Texture& texture, const sf::IntRect& rect) {
        sf::Image page = texture.copyToImage();
        sf::Image block;
        // One pixel is added on each side: a rectangle at (10, 20) of 8 x 4 gives a 10 x 6 block
        // taken from (9, 19). This relies on glyphs lying at least one pixel inside the page.
        block.create(static_cast<unsigned>(rect.width + 2), static_cast<unsigned>(rect.height + 2));
        block.copy(page, 0, 0, sf::IntRect(rect.left - 1, rect.top - 1, rect.width + 2, rect.height + 2));
        return block;
    }

    FontBase dejaVu;
};

// ---- loading ----

TEST_F(FontBaseTest, LoadsAFileAndKeepsTheFamilyName) {
    EXPECT_EQ(dejaVu.getFamily(), "DejaVu Sans");
    EXPECT_GT(dejaVu.getGlyph(U'A', 32, false).advance, 0.f);
}

TEST_F(FontBaseTest, FailedLoadsSayWhyAndLeaveNoFace) {
    // Has to exist before the failing loads so that it catches both messages.
    SfmlErrors errors;
    EXPECT_FALSE(dejaVu.loadFromFile("/no/such/font.ttf"));
    NStream garbage = NStream::makeMemoryStream(std::string(4096, 'x'), L"Fonts/garbage.ttf");
    FontBase fromStream;
    EXPECT_FALSE(fromStream.loadFromStream(garbage));
    // Comparing the whole text also proves that nothing else was printed and that each failed load
    // reports exactly once.
    EXPECT_EQ(errors.text(), "Failed to load font \"/no/such/font.ttf\" (failed to create the font face)\n"
                             "Failed to load font from stream (failed to create the font face)\n");
    // The failed load released the face that was there before.
    EXPECT_EQ(dejaVu.getFamily(), "");
    // With no face left, the queries must answer with zeros instead of reaching for the released
    // one.
    EXPECT_EQ(dejaVu.getLineSpacing(32), 0.f);
    EXPECT_EQ(dejaVu.getGlyph(U'A', 32, false).advance, 0.f);
    EXPECT_FALSE(dejaVu.hasVerticalMetrics());
}

TEST_F(FontBaseTest, StreamLoadReadsTheSameGlyphsAsTheFile) {
    // Declared before the font that reads from it, so it is destroyed after that font.
    NStream stream = NStream::makeMemoryStream(readFile(kDejaVu), L"Fonts/DejaVuSans.ttf");
    stream.seek(1000); // a load always starts reading at the beginning
    FontBase fromStream;
    ASSERT_TRUE(fromStream.loadFromStream(stream));
    EXPECT_EQ(fromStream.getFamily(), "DejaVu Sans");
    for (char32_t c : U"gQ@") {
        // A range-for over a string literal also visits its terminating zero, which isn't one of
        // the characters to compare.
        if (c == 0) {
            continue;
        }
        const Glyph& expected = dejaVu.getGlyph(c, 40, false);
        const Glyph& actual = fromStream.getGlyph(c, 40, false);
        EXPECT_EQ(actual.advance, expected.advance);
        EXPECT_EQ(actual.bounds, expected.bounds);
        // Texture rectangles can match only because both fonts are asked for the same glyphs in
        // the same order, so both pages are packed alike.
        EXPECT_EQ(actual.textureRect, expected.textureRect);
    }
    EXPECT_EQ(fromStream.getKerning(U'A', U'V', 32), dejaVu.getKerning(U'A', U'V', 32));
}

TEST_F(FontBaseTest, CopiesShareTheFaceAndOutliveTheOriginal) {
    auto original = std::make_unique<FontBase>();
    ASSERT_TRUE(original->loadFromFile(kDejaVu));
    const float advance = original->getGlyph(U'W', 24, false).advance;
    FontBase copy = *original;
    // Destroys the original, so everything below depends on what the copy itself keeps alive.
    original.reset();
    EXPECT_EQ(copy.getGlyph(U'W', 24, false).advance, advance);
    EXPECT_GT(copy.getGlyph(U'x', 24, false).textureRect.width, 0); // a glyph the original never loaded
    EXPECT_GT(copy.getLineSpacing(24), 0.f);
}

// ---- glyphs ----

TEST_F(FontBaseTest, GlyphsAreKeyedBySizeBoldAndOutline) {
    // These references are held while more glyphs are loaded, so the test also needs earlier
    // glyphs to stay at their addresses.
    const Glyph& regular = dejaVu.getGlyph(U'H', 32, false);
    const Glyph& bold = dejaVu.getGlyph(U'H', 32, true);
    const Glyph& outlined = dejaVu.getGlyph(U'H', 32, false, 2.f);
    const Glyph& thicker = dejaVu.getGlyph(U'H', 32, false, 3.f);
    const Glyph& boldOutlined = dejaVu.getGlyph(U'H', 32, true, 2.f);
    const Glyph& larger = dejaVu.getGlyph(U'H', 33, false);
    std::vector<const Glyph*> all = {&regular, &bold, &outlined, &thicker, &boldOutlined, &larger};
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Starting at i + 1 compares each pair once, 15 pairs for the six glyphs.
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_NE(all[i], all[j]) << i << " and " << j;
        }
    }
    // Asking again with the same key must return the stored glyph, not a second copy.
    EXPECT_EQ(&dejaVu.getGlyph(U'H', 32, true), &bold);

    // Bold adds one pixel to the advance in both directions, so bold text is spaced a little wider
    // than regular text.
    EXPECT_EQ(bold.advance, regular.advance + 1.f);
    EXPECT_EQ(bold.verticalAdvance, regular.verticalAdvance + 1.f);
    // An outline of 2 grows the box on both sides, which makes it 4 wider and 4 higher.
    EXPECT_EQ(outlined.bounds.width, regular.bounds.width + 4.f);
    EXPECT_EQ(outlined.bounds.height, regular.bounds.height + 4.f);
    EXPECT_GT(outlined.textureRect.width, regular.textureRect.width);
    EXPECT_NE(outlined.textureRect, regular.textureRect);
}

TEST_F(FontBaseTest, GlyphPixelsGoIntoThePageAsAlphaWithATransparentBorder) {
    const Glyph& glyph = dejaVu.getGlyph(U'I', 32, false);
    ASSERT_GT(glyph.textureRect.width, 0);
    // Guards the count of opaque pixels below, which needs a stem more than 20 pixels high.
    ASSERT_GT(glyph.textureRect.height, 20);
    const sf::Texture& texture = dejaVu.getTexture(32);
    sf::Image block = paddedBlock(texture, glyph.textureRect);
    unsigned opaque = 0;
    for (unsigned y = 0; y < block.getSize().y; ++y) {
        for (unsigned x = 0; x < block.getSize().x; ++x) {
            sf::Color pixel = block.getPixel(x, y);
            // The colour is rebuilt without its alpha, so this checks that even fully transparent
            // pixels are white. Smoothed sampling then can't mix a dark fringe into the glyph's
            // edge.
            EXPECT_EQ(sf::Color(pixel.r, pixel.g, pixel.b), sf::Color::White);
            bool border = x == 0 || y == 0 || x + 1 == block.getSize().x || y + 1 == block.getSize().y;
            if (border) {
                EXPECT_EQ(pixel.a, 0) << x << "," << y;
            }
            // The comparison adds one for each fully opaque pixel and nothing for partly covered
            // ones.
            opaque += pixel.a == 255;
        }
    }
    EXPECT_GT(opaque, 20u); // the stem of the I
    sf::Image page = texture.copyToImage();
    EXPECT_EQ(page.getPixel(1, 1), sf::Color::White);
}

// A blank character still has to move the pen, but its rectangles stay at their all-zero defaults.
TEST_F(FontBaseTest, ABlankCharacterHasAdvancesButNoPixels) {
    const Glyph& space = dejaVu.getGlyph(U' ', 32, false);
    EXPECT_GT(space.advance, 5.f);
    EXPECT_GT(space.verticalAdvance, 0.f);
    EXPECT_EQ(space.textureRect, sf::IntRect());
    EXPECT_EQ(space.bounds, sf::FloatRect());
    EXPECT_EQ(space.verticalBounds, sf::FloatRect());
}

TEST_F(FontBaseTest, TheAtlasGrowsAndKeepsEarlierGlyphs) {
    const Glyph& first = dejaVu.getGlyph(U'M', 64, false);
    sf::Image before = paddedBlock(dejaVu.getTexture(64), first.textureRect);
    // Runs through the 58 code points from 65 to 122 in bold. They share the page of size 64 with
    // the regular M but are separate glyphs, so they force the page to grow.
    for (char32_t c = U'A'; c <= U'z'; ++c) {
        dejaVu.getGlyph(c, 64, true);
    }
    // Without proof that the page really grew, the comparison below would say nothing about
    // growth.
    ASSERT_GT(dejaVu.getTexture(64).getSize().x, 128u);
    // Goes through the old reference again, so both the stored rectangle and the pixels under it
    // must have survived the growth.
    sf::Image after = paddedBlock(dejaVu.getTexture(64), first.textureRect);
    // The loops index both images by the size of the first, so a difference must stop the test
    // here.
    ASSERT_EQ(after.getSize(), before.getSize());
    for (unsigned y = 0; y < before.getSize().y; ++y) {
        for (unsigned x = 0; x < before.getSize().x; ++x) {
            ASSERT_EQ(after.getPixel(x, y), before.getPixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(dejaVu.getTexture(64).copyToImage().getPixel(0, 0), sf::Color::White);
}

TEST(FontBaseJapanese, CodePointsOfOneGlyphShareItAndOneCharacterOutsideTheBmpIsOneGlyph) {
    std::string path = japaneseFontPath();
    if (path.empty()) {
        GTEST_SKIP() << "no IPA Gothic font installed";
    }
    FontBase font;
    ASSERT_TRUE(font.loadFromFile(path));
    // The space and the no-break space are one glyph in this face.
    EXPECT_EQ(&font.getGlyph(0x20, 32, false), &font.getGlyph(0xA0, 32, false));

    const std::wstring scold = L"\U00020B9F";
    // Holds where wchar_t has 32 bits; with 16 bits the character would take two elements and the
    // cast below would pass on only half of it.
    ASSERT_EQ(scold.size(), 1u);
    const Glyph& glyph = font.getGlyph(static_cast<std::uint32_t>(scold[0]), 32, false);
    const Glyph& missing = font.getGlyph(0x1F600, 32, false); // not in the face: the empty box
    // Being different from the empty box proves that the full code point was looked up. Cut to 16
    // bits, 0x20B9F would become 0x0B9F, another character.
    EXPECT_NE(&glyph, &missing);
    EXPECT_GT(glyph.textureRect.width, 20);
    EXPECT_NE(glyph.bounds, missing.bounds);
}

// ---- sizes ----

TEST_F(FontBaseTest, UnusableSizesAreRefusedWithAWarning) {
    // The limit depends on the graphics driver, so the expected message is put together at run
    // time.
    const unsigned largest = sf::Texture::getMaximumSize();
    const std::string range = " (character sizes run from 1 to " + std::to_string(largest) + ")\n";
    // Covers zero, the first size past the limit, and negative numbers turned unsigned: with 32
    // bits, -1 becomes 4294967295 and -32 becomes 4294967264.
    for (unsigned size : {0u, static_cast<unsigned>(-1), static_cast<unsigned>(-32), largest + 1}) {
        // A new capture for each size keeps the warnings of earlier sizes out of the count.
        SfmlErrors errors;
        const Glyph& glyph = dejaVu.getGlyph(U'A', size, false);
        EXPECT_EQ(glyph.advance, 0.f) << size;
        EXPECT_EQ(glyph.textureRect, sf::IntRect()) << size;
        EXPECT_EQ(dejaVu.getTexture(size).getSize(), sf::Vector2u()) << size;
        EXPECT_EQ(dejaVu.getLineSpacing(size), 0.f) << size;
        EXPECT_EQ(dejaVu.getUnderlinePosition(size), 0.f) << size;
        EXPECT_EQ(dejaVu.getUnderlineThickness(size), 0.f) << size;
        EXPECT_EQ(dejaVu.getKerning(U'A', U'V', size), sf::Vector2f()) << size;
        const std::string line = "Failed to set font size to " + std::to_string(size) + range;
        std::string text = errors.text();
        std::size_t count = 0;
        // Counts the occurrences by searching on from one character past the start of the last
        // match.
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 6u) << text; // one warning from each of the six calls
    }
    // The font still works at a sound size afterwards.
    EXPECT_GT(dejaVu.getGlyph(U'A', 12, false).advance, 0.f);
}

// ---- metrics ----

TEST_F(FontBaseTest, KerningOfAPair) {
    sf::Vector2f av = dejaVu.getKerning(U'A', U'V', 32);
    // A negative x pulls the V towards the A, here by more than one pixel.
    EXPECT_LT(av.x, -1.f);
    EXPECT_EQ(av.y, 0.f);
    // Kerning scales with the size.
    EXPECT_LT(dejaVu.getKerning(U'A', U'V', 64).x, av.x);
    EXPECT_EQ(dejaVu.getKerning(U'H', U'H', 32), sf::Vector2f());
    // A zero code point on either side means there is no pair, so nothing is moved.
    EXPECT_EQ(dejaVu.getKerning(0, U'V', 32), sf::Vector2f());
    EXPECT_EQ(dejaVu.getKerning(U'A', 0, 32), sf::Vector2f());
    FontBase empty;
    EXPECT_EQ(empty.getKerning(U'A', U'V', 32), sf::Vector2f());
}

TEST_F(FontBaseTest, LineSpacingAndUnderlineFollowTheFaceAtEachSize) {
    // DejaVu Sans: 2048 units per em, line height 2384 units, underline 85 units below the baseline, 90
    // thick.
    for (unsigned size : {16u, 32u, 48u}) {
        // Turns font units into pixels. At size 32 the scale is 1/64, giving a line spacing of
        // 37.25, an underline position of 1.33 and a thickness of 1.41.
        const float scale = static_cast<float>(size) / 2048.f;
        // The tolerance of a whole pixel allows for a rounded line height, while the underline
        // values must match to 0.05.
        EXPECT_NEAR(dejaVu.getLineSpacing(size), 2384.f * scale, 1.f) << size;
        EXPECT_NEAR(dejaVu.getUnderlinePosition(size), 85.f * scale, 0.05f) << size;
        EXPECT_NEAR(dejaVu.getUnderlineThickness(size), 90.f * scale, 0.05f) << size;
    }
    FontBase empty;
    EXPECT_EQ(empty.getLineSpacing(32), 0.f);
    EXPECT_EQ(empty.getUnderlinePosition(32), 0.f);
    EXPECT_EQ(empty.getUnderlineThickness(32), 0.f);
}

TEST_F(FontBaseTest, VerticalMetricsAreReportedOnlyWhenTheFaceHasThem) {
    EXPECT_FALSE(FontBase().hasVerticalMetrics());
    EXPECT_FALSE(dejaVu.hasVerticalMetrics());
    // FreeType still makes up vertical values for a face without them.
    const Glyph& latin = dejaVu.getGlyph(U'H', 32, false);
    EXPECT_GT(latin.verticalAdvance, 0.f);
    EXPECT_GT(latin.verticalBounds.width, 0.f);

    std::string path = japaneseFontPath();
    if (path.empty()) {
        // Skips only the Japanese part; the checks above have already run and their failures still
        // count.
        GTEST_SKIP() << "no IPA Gothic font installed";
    }
    FontBase japanese;
    ASSERT_TRUE(japanese.loadFromFile(path));
    EXPECT_TRUE(japanese.hasVerticalMetrics());
    const Glyph& a = japanese.getGlyph(U'あ', 32, false);
    // A full-width character advances by one em downwards, which is 32 pixels at this size.
    EXPECT_NEAR(a.verticalAdvance, 32.f, 1.f);
    EXPECT_GT(a.verticalBounds.top, 0.f); // measured down from the vertical pen position
    // Both boxes describe the same image, so only the origin they are measured from differs, not
    // the size.
    EXPECT_EQ(a.verticalBounds.width, a.bounds.width);
    EXPECT_EQ(a.verticalBounds.height, a.bounds.height);
}

// ---- bitmap faces ----

class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the font opens it.
        std::ofstream(folder / "box16.bdf") << kBitmapFont;
        ASSERT_TRUE(font.loadFromFile((folder / "box16.bdf").string()));
    }
    // Declared before the font, so the folder object is destroyed after the face that was loaded
    // from it.
    test::TempFolder folder{"kestrin-font"};
    FontBase font;
};

TEST_F(BitmapFontTest, OneBitGlyphsBecomeFullyOpaqueOrClearPixels) {
    const Glyph& glyph = font.getGlyph(U'A', 16, false);
    EXPECT_EQ(glyph.advance, 8.f);
    // The loops below index an 8 x 4 pattern, so a glyph of another size has to stop the test
    // here.
    ASSERT_EQ(glyph.textureRect.width, 8);
    ASSERT_EQ(glyph.textureRect.height, 4);
    sf::Image page = font.getTexture(16).copyToImage();
    // The font's bitmap rows written out: FF sets all eight pixels, while 81 is 10000001 in binary
    // and sets only the two outer ones.
    const char* rows[] = {"########", "#......#", "#......#", "########"};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            sf::Uint8 expected = rows[y][x] == '#' ? 255 : 0;
            EXPECT_EQ(page.getPixel(static_cast<unsigned>(glyph.textureRect.left + x),
                                    static_cast<unsigned>(glyph.textureRect.top + y))
                          .a,
                      expected)
                << x << "," << y;
        }
    }
}

TEST_F(BitmapFontTest, UnderlineComesFromTheSizeAndAMissingSizeListsTheAvailableOnes) {
    // A bitmap face has no scalable underline values, so they are worked out from the size: 16 /
    // 10 gives 1.6 and 16 / 14 about 1.14. The line spacing is the ascent of 12 plus the descent
    // of 4.
    EXPECT_FLOAT_EQ(font.getUnderlinePosition(16), 1.6f);
    EXPECT_FLOAT_EQ(font.getUnderlineThickness(16), 16.f / 14.f);
    EXPECT_FLOAT_EQ(font.getLineSpacing(16), 16.f);
    SfmlErrors errors;
    // Bitmap faces can't be scaled, so any size missing from the file is refused with zeros and a
    // warning.
    EXPECT_EQ(font.getGlyph(U'A', 20, false).advance, 0.f);
    EXPECT_EQ(font.getLineSpacing(20), 0.f);
    // One warning for each of the two calls above, so a refused size is reported again every time.
    EXPECT_EQ(errors.text(), "Failed to set bitmap font size to 20\nAvailable sizes are: 16 \n"
                             "Failed to set bitmap font size to 20\nAvailable sizes are: 16 \n");
}

TEST_F(BitmapFontTest, BoldThickensTheBitmap) {
    const Glyph& regular = font.getGlyph(U'A', 16, false);
    const Glyph& bold = font.getGlyph(U'A', 16, true);
    // The same one-pixel rule as for outline fonts, so the advance goes from 8 to 9.
    EXPECT_EQ(bold.advance, regular.advance + 1.f);
    EXPECT_GT(bold.textureRect.width, regular.textureRect.width);
}

// ---- the pooled font ----

TEST(Font, KeepsTheStreamItReadsGlyphsFrom) {
    auto stream =
        std::make_shared<NStream>(NStream::makeMemoryStream(readFile(kDejaVu), L"Fonts/DejaVuSans.ttf"));
    Font font;
    ASSERT_TRUE(font.loadFromStream(stream));
    EXPECT_EQ(font.getStream(), stream);
    // Gives up the test's share, so the font's own share must keep the stream alive.
    stream.reset();
    // Glyphs are read from the stream only now, long after the caller let go of it.
    EXPECT_GT(font.getGlyph(U'語', 32, false).advance + font.getGlyph(U'Q', 32, false).advance, 0.f);
    font.setFilename(L"sub/Other.ttf");
    EXPECT_EQ(font.getFilename(), L"sub/Other.ttf");

    ASSERT_TRUE(font.loadFromFile(kDejaVu));
    // Loading from a file must also drop the stream of the earlier load, or the font would go on
    // holding data it no longer reads.
    EXPECT_EQ(font.getStream(), nullptr);
    // A null stream has to be reported as a failed load, not dereferenced.
    EXPECT_FALSE(font.loadFromStream(nullptr));
}

} // namespace
