/*
 * Checks a shader manager from two sides: what its built-in shaders draw, and where `loadShader`
 * finds the source for a name. The drawing checks load a shader through the fixture, render a
 * single pixel with known inputs and compare it with an expected colour. The source checks put
 * loose, patch or archive files into a test game folder before loading, then look at the pixel,
 * the load method or the log. The fixture opens the log before it fetches the manager, and tests
 * that check the log close it as their last step to get its text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Shader.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/Err.hpp>

#include "Resources/ShaderMgr.h"
#include "support/EngineFixture.h"
#include "unit/GameFolder.h"

using namespace kst;

namespace {

// Neither shader reads a texture or a uniform, so the colour of the rendered pixel tells which
// source was compiled when several files share a name.
const char kRedShader[] = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char kGreenShader[] = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// SFML reports on its error stream every uniform a shader does not have, which is how a uniform that
// the compiler dropped shows up.
class SfmlErrorCapture {
public:
    // `rdbuf` with an argument installs the new buffer and returns the one it replaces, which is
    // kept for the destructor.
    SfmlErrorCapture() : m_previous(sf::err().rdbuf(m_text.rdbuf())) {}
    // Must run before `m_text` is destroyed, or SFML's stream would be left pointing at a dead
    // buffer. Destructor bodies run ahead of member destruction, so it does.
    ~SfmlErrorCapture() { sf::err().rdbuf(m_previous); }
    std::string text() const { return m_text.str(); }

private:
    // Has to stay declared above `m_previous`: members are initialised in declaration order, and
    // the initialiser of `m_previous` already uses this stream's buffer.
    std::ostringstream m_text;
    std::streambuf* m_previous;
};

// With a single texel, every texture coordinate samples the same colour, so the expected values
// need no thought about position or filtering.
sf::Texture solid(sf::Color colour) {
    sf::Image image;
    image.create(1, 1, colour);
    sf::Texture texture;
    texture.loadFromImage(image);
    return texture;
}

// What the drawing code hands a built-in shader: the drawn texture, the fraction, the soft-edge width
// and one texture per variable, all of the same size (scale 1).
struct Draw {
    // The test cases fill this struct by position, so the order of the members matters. A case
    // that sets `vertex` must also give `vague`, with -1 to leave it unset.
    sf::Color drawn;
    float t;
    std::vector<sf::Color> vars;
    float vague = -1.f; // below 0: not set, as for an entity's shader effect
    sf::Color vertex = sf::Color::White;
};

// Draws a 1×1 sprite through the shader and returns the resulting pixel. What SFML reported while
// the uniforms were set and the sprite was drawn goes to `sfmlErrors` when the caller asks for it.
sf::Color render(sf::Shader& shader, const Draw& draw, std::string* sfmlErrors = nullptr) {
    // Starts before the first uniform is set so that no report is missed. It also keeps the output
    // quiet for the plain red and green shaders, which have none of the uniforms set below.
    SfmlErrorCapture errors;
    sf::Texture drawn = solid(draw.drawn);
    std::vector<sf::Texture> vars;
    // Filled completely before any texture is handed to the shader. SFML keeps only a pointer to a
    // texture uniform, and a growing vector would move its elements and leave that pointer
    // dangling; the vector must also outlive the draw.
    for (const auto& colour : draw.vars) {
        vars.push_back(solid(colour));
    }
    shader.setUniform("texture", sf::Shader::CurrentTexture);
    shader.setUniform("texture_scale", sf::Glsl::Vec2(1.f, 1.f));
    shader.setUniform("time_passed_fraction", draw.t);
    // Left unset, the uniform keeps the zero that GLSL gives it at linking, which is how the cases
    // without a soft edge get their hard threshold.
    if (draw.vague >= 0.f) {
        shader.setUniform("vague", draw.vague);
    }
    for (std::size_t i = 0; i < vars.size(); ++i) {
        shader.setUniform("var" + std::to_string(i), vars[i]);
        shader.setUniform("var" + std::to_string(i) + "_scale", sf::Glsl::Vec2(1.f, 1.f));
    }

    sf::RenderTexture target;
    target.create(1, 1);
    target.clear(sf::Color::Transparent);
    sf::Sprite sprite(drawn);
    sprite.setColor(draw.vertex);
    // Writes the shader's output unchanged. Alpha blending would multiply the colour by its alpha:
    // (200, 100, 50, 128) would land on the transparent target as about (100, 50, 25, 128), and
    // the expected colours would no longer match.
    sf::RenderStates states(sf::BlendNone);
    states.shader = &shader;
    target.draw(sprite, states);
    // The target's texture holds the finished drawing only after this call, so it has to come
    // before the pixel is read back.
    target.display();
    if (sfmlErrors) {
        *sfmlErrors = errors.text();
    }
    return target.getTexture().copyToImage().getPixel(0, 0);
}

::testing::AssertionResult near(sf::Color actual, sf::Color expected) {
    // Allows one step per channel, because a result between two levels may round either way: half
    // of 255 is 127.5, which can come back as 127 or 128.
    auto off = [](sf::Uint8 a, sf::Uint8 b) {
        return std::abs(int(a) - int(b)) > 1;
    };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) ||
        off(actual.a, expected.a)) {
        // The channels are converted to `int` because `sf::Uint8` is a character type and would be
        // printed as a character.
        return ::testing::AssertionFailure()
               << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ","
               << int(actual.a) << "), want (" << int(expected.r) << "," << int(expected.g) << ","
               << int(expected.b) << "," << int(expected.a) << ")";
    }
    return ::testing::AssertionSuccess();
}

class ShaderMgrTest : public test::EngineFixture {
protected:
    // The skip returns before the base fixture is set up and leaves `shaders` null, which
    // `TearDown` takes as its sign.
    void SetUp() override {
        if (!sf::Shader::isAvailable()) {
            GTEST_SKIP() << "shaders are not available on this display";
        }
        EngineFixture::SetUp();
        ASSERT_TRUE(game.openLog());
        shaders = CShaderMgr::GetInstance();
    }
    // GoogleTest calls this after a skipped `SetUp` too, so the base fixture is torn down only
    // when `shaders` was set. The pointer is merely tested here, not followed, since the manager
    // has just been closed.
    void TearDown() override {
        CShaderMgr::CloseInstance();
        if (shaders) {
            EngineFixture::TearDown();
        }
    }

    // Compiles the shader anew on each call. On failure the expectation has already marked the
    // test, and the empty shader lets it run on instead of following a null pointer. The reference
    // lasts only while the manager holds that shader; loading the same name again replaces it.
    sf::Shader& loaded(const std::wstring& name) {
        EXPECT_TRUE(shaders->loadShader(name));
        auto shader = shaders->getShader(name);
        static sf::Shader none;
        return shader ? *shader : none;
    }
    std::string path(const std::string& resource) const { return NHelper::ws2s(game.base()) + resource; }

    test::GameFolder game;
    CShaderMgr* shaders = nullptr;
};

// A plain 0.5 would fall between the mask levels 127 and 128, and no case could then test a mask
// exactly equal to the fraction.
constexpr float kHalfway = 128.f / 255.f; // exactly what a mask value of 128 samples as

const sf::Color kDrawn(200, 100, 50, 255);
// Equal colour channels give the same mask level whichever of red, green and blue a shader reads.
sf::Color grey(sf::Uint8 level) {
    return sf::Color(level, level, level, 255);
}
// Keeps the colour even at alpha 0, so a case that expects a hidden pixel also checks that the
// shader changed nothing but the alpha.
sf::Color withAlpha(sf::Color colour, sf::Uint8 alpha) {
    colour.a = alpha;
    return colour;
}

struct ShaderCase {
    const char* label;
    const wchar_t* shader;
    Draw draw;
    sf::Color expected;
};

// GoogleTest finds this function by its name and prints the label for a failing case, instead of
// the raw bytes of the struct.
void PrintTo(const ShaderCase& shaderCase, std::ostream* out) {
    *out << shaderCase.label;
}

class BuiltinShaderTest : public ShaderMgrTest, public ::testing::WithParamInterface<ShaderCase> {};

// `loaded` has finished before `render` starts capturing, so messages from compiling do not count
// here, only those from setting uniforms and drawing.
TEST_P(BuiltinShaderTest, DrawsItsFormulaAndUsesEveryUniformItIsGiven) {
    std::string sfmlErrors;
    const sf::Color pixel = render(loaded(GetParam().shader), GetParam().draw, &sfmlErrors);
    EXPECT_TRUE(near(pixel, GetParam().expected));
    EXPECT_EQ(sfmlErrors, "");
}

// The two colours share no channel, so red shows the old image's share and blue the new one's. The
// expected cross-fade colours match the new image at weight t laid over the old one at 1 - t: at
// 0.5 the weights are 0.5 and 0.5 × 0.5 = 0.25, and divided by their sum 0.75 they give blue 170
// and red 85. Alpha is a plain mix instead, so two opaque images stay at 255.
const sf::Color kOld(255, 0, 0, 255);
const sf::Color kNew(0, 0, 255, 255);

// The soft-edge values follow (t - mask) / width, limited to 0 to 1, as the alpha of a fade-in and
// as what a fade-out takes away. With width 0.1, mask 102 at t = 128/255 lies 0.102 below and
// shows fully, while a distance of 0.05 gives alpha 128. At t = 1 a mask of 255 must still be
// fully switched, although the difference is 0. On equality a fade-in hides, a fade-out keeps, and
// the masked switch already shows the new image.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, BuiltinShaderTest,
    ::testing::Values(
        // Fading in: where the mask has reached t the image is still hidden; darker parts show.
        ShaderCase{"FadeInHidesTheMaskLevelJustReached",
                   L"qv_fadein_alpha",
                   {kDrawn, kHalfway, {grey(128)}, 0.1f},
                   withAlpha(kDrawn, 0)},
        ShaderCase{"FadeInShowsWhatLiesBelowTheSoftEdge",
                   L"qv_fadein_alpha",
                   {kDrawn, kHalfway, {grey(102)}, 0.1f},
                   kDrawn},
        ShaderCase{"FadeInSoftensTheMiddleOfTheEdge",
                   L"qv_fadein_alpha",
                   {kDrawn, 115.f / 255.f + 0.05f, {grey(115)}, 0.1f},
                   withAlpha(kDrawn, 128)},
        ShaderCase{"FadeInWithoutWidthShowsTheLevelBelow",
                   L"qv_fadein_alpha",
                   {kDrawn, kHalfway, {grey(127)}},
                   kDrawn},
        ShaderCase{"FadeInWithoutWidthHidesTheLevelReached",
                   L"qv_fadein_alpha",
                   {kDrawn, kHalfway, {grey(128)}},
                   withAlpha(kDrawn, 0)},
        ShaderCase{"FadeInHidesEverythingAtTheStart",
                   L"qv_fadein_alpha",
                   {kDrawn, 0.f, {grey(0)}, 0.1f},
                   withAlpha(kDrawn, 0)},
        ShaderCase{
            "FadeInShowsEverythingAtTheEnd", L"qv_fadein_alpha", {kDrawn, 1.f, {grey(255)}, 0.1f}, kDrawn},
        ShaderCase{"FadeInTakesTheVertexColour",
                   L"qv_fadein_alpha",
                   {kDrawn, kHalfway, {grey(0)}, 0.1f, sf::Color(255, 255, 255, 128)},
                   withAlpha(kDrawn, 128)},
        // Fading out: the mask's dark parts go first.
        ShaderCase{"FadeOutHidesADarkPart",
                   L"qv_fadeout_alpha",
                   {kDrawn, 0.5f, {grey(77)}, 0.1f},
                   withAlpha(kDrawn, 0)},
        ShaderCase{"FadeOutKeepsABrightPart", L"qv_fadeout_alpha", {kDrawn, 0.5f, {grey(153)}, 0.1f}, kDrawn},
        ShaderCase{"FadeOutKeepsTheLevelJustReached",
                   L"qv_fadeout_alpha",
                   {kDrawn, kHalfway, {grey(128)}, 0.1f},
                   kDrawn},
        ShaderCase{"FadeOutWithoutWidthHidesTheLevelBelow",
                   L"qv_fadeout_alpha",
                   {kDrawn, kHalfway, {grey(127)}},
                   withAlpha(kDrawn, 0)},
        ShaderCase{"FadeOutWithoutWidthKeepsTheLevelReached",
                   L"qv_fadeout_alpha",
                   {kDrawn, kHalfway, {grey(128)}},
                   kDrawn},
        ShaderCase{"FadeOutHidesEverythingAtTheEnd",
                   L"qv_fadeout_alpha",
                   {kDrawn, 1.f, {grey(255)}, 0.1f},
                   withAlpha(kDrawn, 0)},
        // Cross-fading the old image into the new one.
        ShaderCase{"CrossFadeStartsWithTheOldImage", L"qv_imageTransition", {kOld, 0.f, {kNew}}, kOld},
        ShaderCase{"CrossFadeEndsWithTheNewImage", L"qv_imageTransition", {kOld, 1.f, {kNew}}, kNew},
        ShaderCase{"CrossFadeOfOpaqueImagesStaysOpaqueHalfway",
                   L"qv_imageTransition",
                   {kOld, 0.5f, {kNew}},
                   sf::Color(85, 0, 170, 255)},
        ShaderCase{"CrossFadeOfEquallyTransparentImagesDoesNotBlink",
                   L"qv_imageTransition",
                   {withAlpha(kOld, 128), 0.5f, {withAlpha(kNew, 128)}},
                   sf::Color(109, 0, 146, 128)},
        ShaderCase{"CrossFadeIntoNothingFadesTheOldImage",
                   L"qv_imageTransition",
                   {kOld, 0.5f, {withAlpha(kNew, 0)}},
                   withAlpha(kOld, 128)},
        ShaderCase{"CrossFadeOfTwoEmptyImagesStaysEmpty",
                   L"qv_imageTransition",
                   {withAlpha(kOld, 0), 0.5f, {withAlpha(kNew, 0)}},
                   sf::Color(0, 0, 0, 0)},
        ShaderCase{"CrossFadeTakesTheVertexColour",
                   L"qv_imageTransition",
                   {kOld, 1.f, {kNew}, -1.f, sf::Color(255, 255, 255, 128)},
                   withAlpha(kNew, 128)},
        // Replacing along a mask, without soft edge.
        ShaderCase{"MaskedSwitchShowsTheNewImageWhereTheLevelIsReached",
                   L"qv_imageTransition_alpha",
                   {kOld, kHalfway, {kNew, grey(128)}},
                   kNew},
        ShaderCase{"MaskedSwitchKeepsTheOldImageAboveTheLevel",
                   L"qv_imageTransition_alpha",
                   {kOld, kHalfway, {kNew, grey(129)}},
                   kOld},
        ShaderCase{"MaskedSwitchEndsWithTheNewImage",
                   L"qv_imageTransition_alpha",
                   {kOld, 1.f, {kNew, grey(255)}},
                   kNew},
        ShaderCase{"MaskedSwitchTakesTheVertexColour",
                   L"qv_imageTransition_alpha",
                   {kOld, kHalfway, {kNew, grey(0)}, -1.f, sf::Color(255, 255, 255, 128)},
                   withAlpha(kNew, 128)}),
    [](const auto& info) { return std::string(info.param.label); });

// The loose file could not compile, so a successful load proves that it was not used. A built-in
// shader also leaves the load method open for the game's own files.
TEST_F(ShaderMgrTest, ABuiltinNameCompilesTheEnginesSourceEvenWhenAFileHasThatName) {
    game.looseFile("Shaders/qv_fadein_alpha", "this is not GLSL");
    EXPECT_TRUE(shaders->loadShader(L"qv_fadein_alpha"));
    EXPECT_NE(shaders->getShader(L"qv_fadein_alpha"), nullptr);
    EXPECT_EQ(CShaderMgr::loadMethod(), LOAD_UNDECIDED);
}

// Needs no fixture, as it calls only static functions. `isBuiltinShader` takes the bare name,
// `getBuiltinShaderSource` the path with its folder.
TEST(ShaderMgrSourceTest, OnlyTheFourNamesUnderShadersAreBuiltIn) {
    for (const wchar_t* name :
         {L"qv_fadein_alpha", L"qv_fadeout_alpha", L"qv_imageTransition", L"qv_imageTransition_alpha"}) {
        EXPECT_TRUE(CShaderMgr::isBuiltinShader(name));
        EXPECT_NE(CShaderMgr::getBuiltinShaderSource(std::wstring(L"Shaders/") + name), "");
    }
    // The match is exact: a missing or different folder, an added extension, other letter case or
    // an unknown name with the same prefix all yield no source.
    for (const wchar_t* path :
         {L"qv_fadein_alpha", L"Images/qv_fadein_alpha", L"Shaders/qv_fadein_alpha.frag",
          L"Shaders/QV_FADEIN_ALPHA", L"Shaders/qv_custom"}) {
        EXPECT_EQ(CShaderMgr::getBuiltinShaderSource(path), "") << NHelper::ws2s(path);
    }
    // One character more than a built-in name, which a comparison of the beginning alone would
    // accept.
    EXPECT_FALSE(CShaderMgr::isBuiltinShader(L"qv_imageTransition_alpha2"));
}

// Three loads succeed here, red twice and green once, yet the log may name the load method only
// once, since the first one settles it.
TEST_F(ShaderMgrTest, LooseShadersSetTheLoadMethodOnceAndTheSameNameReplacesTheShader) {
    game.looseFile("Shaders/red.frag", kRedShader);
    game.looseFile("Shaders/green.frag", kGreenShader);
    game.looseFile("Patch/Shaders/green.frag", "broken");
    ASSERT_TRUE(shaders->loadShader(L"red.frag"));
    auto first = shaders->getShader(L"red.frag");
    ASSERT_TRUE(shaders->loadShader(L"red.frag"));
    EXPECT_NE(shaders->getShader(L"red.frag"), first);

    EXPECT_TRUE(near(render(loaded(L"green.frag"), {kDrawn, 0.f, {}}), sf::Color::Green))
        << "a patch file that does not compile falls through to the plain one";
    EXPECT_EQ(CShaderMgr::loadMethod(), LOAD_FROM_FILE);
    EXPECT_EQ(
        test::countOf(game.closeLog(), "\n[CShaderMgr::loadShader] LOAD METHOD SET: LOAD_FROM_FILE \n\n"),
        1u);
}

// Both files would compile, so only the colour of the pixel shows which one won.
TEST_F(ShaderMgrTest, APatchShaderComesFirst) {
    game.looseFile("Shaders/tint.frag", kRedShader);
    game.looseFile("Patch/Shaders/tint.frag", kGreenShader);
    EXPECT_TRUE(near(render(loaded(L"tint.frag"), {kDrawn, 0.f, {}}), sf::Color::Green));
}

// The order of the loads is the point. `qv_own` is not built in and comes from the archive, but
// its prefix keeps the method undecided; `wave` then fixes it to the stream. Only after that is
// the loose file tried, which must now fail with the stream's own error.
TEST_F(ShaderMgrTest, OnlyAnArchiveShaderWithoutThePrefixFixesTheStreamMethod) {
    ASSERT_TRUE(
        game.archive("Data/data008.qvdat", {{"Shaders/qv_own", kGreenShader}, {"Shaders/wave", kRedShader}}));
    ASSERT_TRUE(shaders->loadShader(L"qv_own"));
    EXPECT_EQ(CShaderMgr::loadMethod(), LOAD_UNDECIDED);
    ASSERT_TRUE(shaders->loadShader(L"wave"));
    EXPECT_EQ(CShaderMgr::loadMethod(), LOAD_FROM_STREAM);

    game.looseFile("Shaders/later", kRedShader);
    EXPECT_FALSE(shaders->loadShader(L"later")) << "loose files are no longer looked at";
    EXPECT_EQ(shaders->getShader(L"later"), nullptr);
    const std::string log = game.closeLog();
    EXPECT_EQ(test::countOf(log, "LOAD METHOD SET"), 1u) << log;
    EXPECT_EQ(test::countOf(log, "\n[CShaderMgr::loadShader] LOAD METHOD SET: LOAD_FROM_STREAM (wave) \n\n"),
              1u);
    EXPECT_EQ(test::countOf(
                  log, "\n[CShaderMgr::loadShader] ERROR. NStream::open FAILED. filepath:Shaders/later \n"),
              1u);
}

// Covers two failures with separate log lines: `missing` cannot be opened at all, while `broken`
// is found in the archive but does not compile. Neither may settle the load method.
TEST_F(ShaderMgrTest, AShaderThatCannotBeFoundOrCompiledIsNotStored) {
    ASSERT_TRUE(game.archive("Data/data008.qvdat", {{"Shaders/broken", "not GLSL at all"}}));
    EXPECT_FALSE(shaders->loadShader(L"missing"));
    EXPECT_FALSE(shaders->loadShader(L"broken"));
    EXPECT_EQ(shaders->getShader(L"missing"), nullptr);
    EXPECT_EQ(shaders->getShader(L"broken"), nullptr);
    EXPECT_EQ(CShaderMgr::loadMethod(), LOAD_UNDECIDED);
    const std::string log = game.closeLog();
    EXPECT_EQ(test::countOf(
                  log, "\n[CShaderMgr::loadShader] ERROR. NStream::open FAILED. filepath:Shaders/missing \n"),
              1u)
        << log;
    EXPECT_EQ(test::countOf(
                  log, "\n[CShaderMgr::loadShader] ERROR. loadFromStream FAILED. filepath:Shaders/broken \n"),
              1u)
        << log;
}

// A lookup does not compile anything, so even a built-in name yields null until it is loaded.
// Drawing may ask again every frame, and an error line for each lookup would flood the log.
TEST_F(ShaderMgrTest, TheDrawPathsLookupOfAMissingShaderLogsNothing) {
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_EQ(shaders->getShader(L"qv_fadein_alpha"), nullptr);
    }
    EXPECT_EQ(game.closeLog().find("ERROR"), std::string::npos);
}

} // namespace
