/*
 * Tests Face, a single drawable character, by comparing its vertices, bounds and pixels with the
 * metrics of the font it was given. The fixture loads a new font before each test, and the tests
 * mostly get their faces from one helper, which hands them over with the geometry still unbuilt.
 * Reading the vertices builds them and clears the dirty flag, so the order of reads and setters
 * matters throughout. A glyph takes six vertices and a bar six more, normally after the glyph.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include "80.Obj/Text/Face.h"
#include "Resources/Font.h"

using namespace kst;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        font = std::make_shared<Font>();
        // A fatal failure in SetUp keeps the test body from running, so no test works with a font
        // that failed to load.
        ASSERT_TRUE(font->loadFromFile(kDejaVu));
    }

    // Only setters are called here, so the face comes back dirty; a test that needs built geometry
    // has to call getVertices first.
    Face letter(wchar_t character, unsigned style = 0, unsigned size = 48) {
        Face face;
        face.setFont(font);
        face.setCharacterSize(size);
        face.setStyle(style);
        face.setCharacter(character);
        return face;
    }

    // The length of the bar whose six vertices start at firstBarVertex (after the glyph quad by default).
    static float barLength(const Face& face, std::size_t firstBarVertex = 6) {
        const sf::VertexArray& vertices = face.getVertices();
        // If no vertex is in range, these start values give -2e9 as the length, so a missing bar
        // can't pass for one of length zero.
        float minX = 1e9f, maxX = -1e9f;
        for (std::size_t i = firstBarVertex; i < firstBarVertex + 6 && i < vertices.getVertexCount(); ++i) {
            minX = std::min(minX, vertices[i].position.x);
            maxX = std::max(maxX, vertices[i].position.x);
        }
        return maxX - minX;
    }

    std::shared_ptr<Font> font;
};

TEST_F(FaceTest, GeometryIsBuiltLazilyAfterAChange) {
    Face face;
    EXPECT_FALSE(face.isGeometryDirty());
    face.setFont(font);
    face.setCharacter(L'A');
    EXPECT_TRUE(face.isGeometryDirty());
    EXPECT_EQ(face.getVertices().getVertexCount(), 6u);
    EXPECT_FALSE(face.isGeometryDirty());
    // Setting the character it already has must not throw the built geometry away.
    face.setCharacter(L'A');
    EXPECT_FALSE(face.isGeometryDirty());
    // Six vertices for the glyph and six for each of the two bars make 18; the 16 added to the
    // style must not change that.
    face.setStyle(FaceStyle::Underlined | FaceStyle::StrikeThrough | 16);
    EXPECT_EQ(face.getVertices().getVertexCount(), 18u);
}

TEST_F(FaceTest, TheGlyphBoxStartsAtTheLocalOriginAndBarsSitOnTheBaseline) {
    // The set covers a letter resting on the baseline, one reaching below it and one with marks
    // above, so the box top differs between them.
    for (wchar_t character : {L'A', L'g', L'Ä'}) {
        Face face = letter(character, FaceStyle::Underlined);
        const Glyph& glyph = *face.getGlyph();
        const sf::VertexArray& vertices = face.getVertices();
        ASSERT_EQ(vertices.getVertexCount(), 12u);
        EXPECT_FLOAT_EQ(vertices[0].position.x, 0.f) << character;
        EXPECT_FLOAT_EQ(vertices[0].position.y, 0.f) << character;
        EXPECT_FLOAT_EQ(vertices[5].position.x, glyph.bounds.width) << character;
        // The baseline lies at minus the bearing in glyph-box coordinates.
        const float baseline = -glyph.bounds.top;
        // The underline position is the middle of the bar, so half the thickness is taken off to
        // reach its top edge, and adding 0.5 before floor rounds to a whole pixel. With about 1.99
        // and 2.11 at size 48, 0.94 becomes 1.
        const float expectedTop =
            std::floor(font->getUnderlinePosition(48) - font->getUnderlineThickness(48) / 2 + 0.5f);
        EXPECT_FLOAT_EQ(vertices[6].position.y - baseline, expectedTop) << character;
    }
}

TEST_F(FaceTest, AnUnderlinedSpaceDrawsItsBarOverTwiceTheSpaceAdvance) {
    Face face = letter(L' ', FaceStyle::Underlined);
    const float advance = face.getGlyph()->advance;
    EXPECT_NEAR(barLength(face), 2 * advance, 1e-3);
}

TEST_F(FaceTest, AnUnderlinedLineFeedDrawsItsBarBeforeTheBreak) {
    Face face = letter(L'\n', FaceStyle::Underlined);
    EXPECT_FALSE(face.isDrawable());
    ASSERT_GE(face.getVertices().getVertexCount(), 6u);
    // The bar comes before the glyph quad.
    EXPECT_NEAR(barLength(face, 0), 0.f, 1e-3);
}

TEST_F(FaceTest, ItalicLeansTheQuadByItsHeight) {
    Face upright = letter(L'g');
    Face italic = letter(L'g', FaceStyle::Italic);
    const Glyph& glyph = *upright.getGlyph();
    const float bottom = glyph.bounds.top + glyph.bounds.height;
    // The slant moves a point by -0.208 times its height measured downwards from the baseline. A
    // bottom edge 10 pixels below it moves 2.08 pixels to the left, and the left side of the
    // bounds moves with it.
    EXPECT_NEAR(italic.getVertices()[2].position.x - upright.getVertices()[2].position.x, -0.208f * bottom,
                1e-3);
    EXPECT_NEAR(italic.getLocalBounds().left - upright.getLocalBounds().left, -0.208f * bottom, 1e-3);
}

TEST_F(FaceTest, FillColourRecolorsBuiltVerticesInPlace) {
    Face face = letter(L'A', FaceStyle::Underlined);
    // Called only to build the vertices, so that the colour change below meets finished geometry.
    face.getVertices();
    face.setFillColor(sf::Color(10, 20, 30, 40));
    EXPECT_FALSE(face.isGeometryDirty());
    for (std::size_t i = 0; i < face.getVertices().getVertexCount(); ++i) {
        EXPECT_EQ(face.getVertices()[i].color, sf::Color(10, 20, 30, 40));
    }
    // The other case: a face not yet built stays dirty after a colour change and takes the colour
    // when it is built.
    Face dirty = letter(L'B');
    dirty.setFillColor(sf::Color::Red);
    EXPECT_TRUE(dirty.isGeometryDirty());
    EXPECT_EQ(dirty.getVertices()[0].color, sf::Color::Red);
}

TEST_F(FaceTest, OnlyTabLineFeedAndZeroAreNotDrawable) {
    Face face;
    EXPECT_FALSE(face.isDrawable());
    // Without a font the glyph pointer must still be valid, pointing to a glyph with zero advance.
    EXPECT_EQ(face.getGlyph()->advance, 0.f);
    for (wchar_t character : {L'\t', L'\n'}) {
        face.setCharacter(character);
        EXPECT_FALSE(face.isDrawable());
    }
    face.setCharacter(L' ');
    EXPECT_TRUE(face.isDrawable());
}

TEST_F(FaceTest, ALetterKeepsItsFontAlive) {
    Face face = letter(L'A');
    std::weak_ptr<Font> watch = font;
    // The fixture's own reference has to go first, or the font could not expire at the end; from
    // here the face alone must hold it.
    font.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_GT(face.getVertices().getVertexCount(), 0u);
    Face copy = face;
    face = Face();
    EXPECT_FALSE(watch.expired());
    copy = Face();
    EXPECT_TRUE(watch.expired());
}

TEST_F(FaceTest, DrawPaintsTheGlyphWhereItsGlobalBoundsAre) {
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(120, 120));
    target.clear(sf::Color::Black);
    Face face = letter(L'H', 0, 60);
    face.setPosition(30.f, 20.f);
    target.draw(face);
    // SFML needs display before the texture is read, since it finishes the drawing into it.
    target.display();
    const sf::Image image = target.getTexture().copyToImage();
    const sf::FloatRect bounds = face.getGlobalBounds();
    // The left stem of the H runs through the left quarter of its box.
    const auto x = static_cast<unsigned>(bounds.left + bounds.width * 0.1f);
    const auto y = static_cast<unsigned>(bounds.top + bounds.height / 2);
    // Half brightness is enough, which leaves room for smoothed edges on the stem.
    EXPECT_GT(image.getPixel(x, y).r, 128);
    EXPECT_EQ(image.getPixel(5, 5), sf::Color::Black);
    EXPECT_EQ(image.getPixel(static_cast<unsigned>(bounds.left + bounds.width + 5), y), sf::Color::Black);
}

} // namespace
