/*
 * Places glyphs on a fresh glyph page and checks the rectangle returned, where the next row would
 * start, the size the texture has grown to, and whether a refusal was reported. Each parameterised
 * case first places its earlier glyphs, so that the row search has rows to choose from, and then
 * measures one more placement. Two further tests read the texture back as an image, to check its
 * starting pixels and that growth keeps them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <SFML/Graphics/Image.hpp>

#include "80.Obj/Text/GlyphPage.h"
#include "unit/SfmlErrors.h"

using namespace kst;
using test::SfmlErrors;

namespace {

// Larger than any texture these cases need (512 at most), so the limit plays no part where it is
// passed.
constexpr unsigned kRoomy = 4096;

struct Placement {
    const char* name;
    std::vector<std::pair<unsigned, unsigned>> earlier; // padded width, height of glyphs placed before
    unsigned width;
    unsigned height;
    unsigned maximumTextureSize;
    // An empty rectangle means that the glyph is refused; the test then also expects the error
    // message.
    sf::IntRect expected;
    // Stays where the earlier rows left it when the glyph shares a row or is refused.
    unsigned expectedNextRow;
    unsigned expectedTextureSize;
};

class GlyphPagePlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(GlyphPagePlacement, FollowsTheRowRule) {
    const Placement& c = GetParam();
    GlyphPage page;
    for (auto [width, height] : c.earlier) {
        // A refused earlier glyph would leave other rows than the case describes, so the test
        // stops here.
        ASSERT_GT(page.findGlyphRect(width, height, kRoomy).width, 0);
    }
    SfmlErrors errors;
    EXPECT_EQ(page.findGlyphRect(c.width, c.height, c.maximumTextureSize), c.expected);
    EXPECT_EQ(page.nextRow, c.expectedNextRow);
    EXPECT_EQ(page.texture.getSize(), sf::Vector2u(c.expectedTextureSize, c.expectedTextureSize));
    bool refused = c.expected == sf::IntRect();
    // Compares both ways: the message must be there on a refusal and absent after a successful
    // placement.
    EXPECT_EQ(
        errors.text().find("Failed to add a new character to the font: the maximum texture size has been "
                           "reached\n") != std::string::npos,
        refused);
}

// A row opened for a glyph of padded height h is h + h / 10 high; rows start below the white square.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphPagePlacement,
    ::testing::Values(
        Placement{"FirstGlyphOpensARowBelowTheWhiteSquare", {}, 10, 20, kRoomy, {0, 3, 10, 20}, 25, 128},
        Placement{"SeventyPercentSharesTheRow", {{10, 19}}, 8, 14, kRoomy, {10, 3, 8, 14}, 23, 128},
        Placement{"SixtyNinePercentOpensANewRow", {{10, 20}}, 8, 15, kRoomy, {0, 25, 8, 15}, 41, 128},
        Placement{"SeventyThreePercentSharesTheRow", {{10, 20}}, 8, 16, kRoomy, {10, 3, 8, 16}, 25, 128},
        Placement{"FullHeightSharesTheRow", {{10, 20}}, 8, 22, kRoomy, {10, 3, 8, 22}, 25, 128},
        Placement{"TallerThanTheRowOpensANewRow", {{10, 20}}, 8, 23, kRoomy, {0, 25, 8, 23}, 50, 128},
        // The second row would fit 20 pixels more closely, but the search stops at the first that passes.
        Placement{"FirstFittingRowWins", {{120, 22}, {10, 20}}, 5, 20, kRoomy, {120, 3, 5, 20}, 49, 128},
        Placement{"FullRowOpensANewRow", {{120, 20}}, 10, 20, kRoomy, {0, 25, 10, 20}, 47, 128},
        Placement{"WideGlyphDoublesTheTexture", {}, 128, 10, kRoomy, {0, 3, 128, 10}, 14, 256},
        Placement{"TallGlyphDoublesTheTexture", {}, 10, 120, kRoomy, {0, 3, 10, 120}, 135, 256},
        Placement{"GrowsAsOftenAsNeeded", {}, 300, 10, kRoomy, {0, 3, 300, 10}, 14, 512},
        Placement{"NoRoomAtTheLargestTextureGivesAnEmptyRect", {}, 128, 10, 128, {}, 3, 128},
        Placement{"NoRoomAfterEarlierRowsGivesAnEmptyRect", {{100, 100}}, 10, 20, 128, {}, 113, 128}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

TEST(GlyphPage, StartsTransparentWhiteWithAnOpaqueWhiteSquare) {
    GlyphPage page;
    sf::Image image = page.texture.copyToImage();
    ASSERT_EQ(image.getSize(), sf::Vector2u(128, 128));
    for (unsigned x = 0; x < 4; ++x) {
        for (unsigned y = 0; y < 4; ++y) {
            // The square covers pixels 0 and 1 in both directions; its neighbours are white too,
            // with alpha 0, so smoothing blends no dark colour into an edge.
            sf::Uint8 alpha = x < 2 && y < 2 ? 255 : 0;
            EXPECT_EQ(image.getPixel(x, y), sf::Color(255, 255, 255, alpha)) << x << "," << y;
        }
    }
    EXPECT_EQ(image.getPixel(127, 127), sf::Color(255, 255, 255, 0));
    EXPECT_TRUE(page.texture.isSmooth());
}

TEST(GlyphPage, GrowingKeepsWhatIsAlreadyThere) {
    GlyphPage page;
    // 200 does not fit into 128, so the texture doubles once, to 256.
    ASSERT_EQ(page.findGlyphRect(200, 10, kRoomy), sf::IntRect(0, 3, 200, 10));
    ASSERT_EQ(page.texture.getSize(), sf::Vector2u(256, 256));
    sf::Image image = page.texture.copyToImage();
    EXPECT_EQ(image.getPixel(1, 1), sf::Color(255, 255, 255, 255));
    // The first pixel diagonally outside the square and the last one of the old 128 texture must
    // still be transparent after the move.
    EXPECT_EQ(image.getPixel(2, 2).a, 0);
    EXPECT_EQ(image.getPixel(127, 127).a, 0);
    EXPECT_TRUE(page.texture.isSmooth());
}

} // namespace
