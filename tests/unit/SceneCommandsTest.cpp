// The scene commands run through the real registry and parser in a game folder whose pictures and
// shaders are made here; what they draw is read back from a 320 x 240 window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <SFML/Graphics/Image.hpp>

#include "98.Managers/TweenMgr/TweenMgr.h"
#include "FrameChanges.h"
#include "NovelState.h"
#include "Resources/ShaderMgr.h"
#include "Resources/StreamLoadMgr.h"
#include "support/EngineModes.h"
#include "unit/ArchiveMaker.h"
#include "unit/GameFolder.h"
#include "unit/PictureSceneFixture.h"

using namespace kst;
using namespace kst::test;
using namespace std::chrono_literals;

namespace {

// Adds a two-tone mask, a small game shader and time-shifting helpers to the picture scene. Tests
// build a scene with run(), send one more line through lineResult(), then read the entity's state
// or the drawn pixels. Time passes by moving tween start times back and calling step(), so only
// what runs on another clock needs real waiting.
class SceneCommandsTest : public PictureSceneTest {
protected:
    // The base class sets up first because path() and writeFile() below come with it. A failed
    // ASSERT here also keeps GoogleTest from running the test body.
    void SetUp() override {
        PictureSceneTest::SetUp();
        // Left half black, right half white: a transition shows the left side first.
        sf::Image mask;
        // Everything starts white and only columns 0 to 15 are painted black, so columns 16 to 31
        // stay white. Pixel checks further down rely on this split at the middle.
        mask.create(32, 24, sf::Color::White);
        for (unsigned x = 0; x < 16; ++x) {
            for (unsigned y = 0; y < 24; ++y) {
                mask.setPixel(x, y, sf::Color::Black);
            }
        }
        ASSERT_TRUE(mask.saveToFile(path("Images/mask.png").string()));
        // The colour of a game's own shader comes from its first variable.
        writeFile("Shaders/tint.frag", "uniform float var0;\nuniform sampler2D texture;\n"
                                       "void main() { gl_FragColor = vec4(var0, 0.0, 1.0 - var0, 1.0); }\n");
    }
    // Each word stands for itself, so the script lines in these tests can write cg, all or up.down
    // directly. A test that uses another type or option word needs it added here.
    Localisation localisation() const override {
        Localisation words;
        words.types = {{"all", "all"}, {"cg", "cg"}, {"textbox", "textbox"}, {"camera", "camera"}};
        words.options = {{"up.down", "up.down"}, {"left.right", "left.right"}};
        return words;
    }
    // Sets the start of each tween to now minus ms, so the next step() sees that much time as
    // elapsed. Calls do not add up: 500 ms followed by 1100 ms means 1100 ms in all. The entity
    // must exist, and the shader timer is not touched, which is why tests of effects also call
    // finishShaderTimer().
    static void startedAgo(const std::wstring& name, std::chrono::milliseconds ms) {
        for (auto& [key, tween] : named(name)->getTweens()) {
            tween.setStartTime(Tween::Clock::now() - ms);
        }
    }
    // Advances the entities without drawing, so a state can be checked right after a tween has
    // moved or ended.
    static void step() { CObjMgr::GetInstance()->UpdateEntities(); }
    static void frame() { Core::UpdateEngine(true, true); }
    // Gives null while the entity has no effect, so callers assert on the pointer before reading
    // through it.
    static const ShaderEffect* effectOf(const std::wstring& name) {
        return named(name)->getCurrentShaderEffect();
    }
};

// One script line, the value lineResult() must return for it, and a look at the entity afterwards.
// In the table, a line with a leading dot returns its duration, such as 1000, while the same
// command without the dot returns -1; blendMode, inverse and parentChild return 0.
struct SceneCase {
    const char* what;
    const wchar_t* line; // HERO: a fresh character at (100, 80), 40 x 30, over the backdrop "sky"
    int result;
    std::function<void(const std::wstring& hero)> check;
};

bool sameBlend(const sf::BlendMode& a, const sf::BlendMode& b) {
    return a == b;
}

TEST_F(SceneCommandsTest, LinesGiveTheirStatesAndResults) {
    // The expected mode is captured by value because the returned check runs later, in the loop,
    // when this parameter is long gone.
    auto blend = [](sf::BlendMode expected) {
        return [expected](const std::wstring& hero) {
            EXPECT_TRUE(sameBlend(stateOf(hero).getBlendMode(), expected));
        };
    };
    const SceneCase cases[] = {
        {"a named blend mode", L"blendMode HERO BlendAdd", 0, blend(sf::BlendAdd)},
        {"two factors serve colour and alpha", L"blendMode HERO One One", 0,
         blend(sf::BlendMode(sf::BlendMode::One, sf::BlendMode::One, sf::BlendMode::Add))},
        {"the destination factor by name", L"blendMode HERO SrcAlpha OneMinusSrcColor", 0,
         [](const std::wstring& hero) {
             // Two factor names are read as source, then destination, so the second word must land
             // here.
             EXPECT_EQ(stateOf(hero).getBlendMode().colorDstFactor, sf::BlendMode::OneMinusSrcColor);
         }},
        {"an unknown word alone is alpha blending", L"blendMode HERO Foo", 0, blend(sf::BlendAlpha)},
        {"unknown factors are Zero and equations Add", L"blendMode HERO Foo Bar Baz", 0,
         blend(sf::BlendMode(sf::BlendMode::Zero, sf::BlendMode::Zero, sf::BlendMode::Add))},
        {"a mirror toggles its flag", L"inverse HERO up.down", 0,
         [](const std::wstring& hero) {
             // Only the named axis may change: the other flag and the picture's file name stay as
             // they were.
             EXPECT_TRUE(stateOf(hero).isInverseUpDown());
             EXPECT_FALSE(stateOf(hero).isInverseLeftRight());
             EXPECT_EQ(stateOf(hero).getFilename(), L"hero.png");
         }},
        {"left.right mirrors the other way", L"inverse HERO left.right", 0,
         [](const std::wstring& hero) {
             EXPECT_TRUE(stateOf(hero).isInverseLeftRight());
         }},
        {"a child follows its parent", L"parentChild sky HERO", 0,
         [](const std::wstring& hero) {
             EXPECT_EQ(stateOf(hero).getParentName(), L"sky");
         }},
        {"no parent, no change", L"parentChild nobody HERO", 0,
         [](const std::wstring& hero) {
             // No entity is called nobody, so the link is refused and the parent name stays empty
             // instead of holding a dangling name.
             EXPECT_EQ(stateOf(hero).getParentName(), L"");
         }},
        {"an image at once, re-centred", L"image HERO g.png", -1,
         [](const std::wstring& hero) {
             // The new picture is 50 x 50, so the origin must move to (25, 25), half its size;
             // keeping the old picture's centre would put it off balance.
             EXPECT_EQ(stateOf(hero).getTextureRect(), sf::IntRect(0, 0, 50, 50));
             EXPECT_EQ(stateOf(hero).getOrigin(), sf::Vector2f(25, 25));
             EXPECT_FALSE(named(hero)->hasTweens()); // nothing inert is left behind
         }},
        {"a picture that fails", L"image HERO missing.png", -1,
         [](const std::wstring& hero) {
             // A failed load leaves the old 40 x 30 picture in place.
             EXPECT_EQ(stateOf(hero).getTextureRect(), sf::IntRect(0, 0, 40, 30));
         }},
        {"a synchronous image transition", L".image HERO g.png 1000", 1000,
         [](const std::wstring& hero) {
             ASSERT_NE(effectOf(hero), nullptr);
             EXPECT_EQ(effectOf(hero)->shaderName, L"qv_imageTransition");
             EXPECT_EQ(effectOf(hero)->variables, (std::vector<std::wstring>{L"g.png"}));
             EXPECT_EQ(named(hero)->getTweens().size(), 2u); // the effect's and the transition's
             EXPECT_EQ(stateOf(hero).getTextureRect(), sf::IntRect(0, 0, 40, 30)); // not yet swapped
         }},
        {"an image transition along a mask", L"image HERO g.png 1000 mask.png", -1,
         [](const std::wstring& hero) {
             ASSERT_NE(effectOf(hero), nullptr);
             EXPECT_EQ(effectOf(hero)->shaderName, L"qv_imageTransition_alpha");
             // Giving a mask picks the _alpha shader and appends the mask as the second variable,
             // after the new picture.
             EXPECT_EQ(effectOf(hero)->variables, (std::vector<std::wstring>{L"g.png", L"mask.png"}));
         }},
        {"a game's shader with its variables", L".shaderEffect HERO tint.frag 2000 0.5", 2000,
         [](const std::wstring& hero) {
             ASSERT_NE(effectOf(hero), nullptr);
             // What follows the duration is handed on as text, unparsed, in the order of the line.
             EXPECT_EQ(effectOf(hero)->variables, (std::vector<std::wstring>{L"0.5"}));
             EXPECT_EQ(named(hero)->getShaderDuration(), 2000.0f);
         }},
        {"none switches the effect off", L"shaderEffect HERO none", -1,
         [](const std::wstring& hero) {
             EXPECT_EQ(effectOf(hero), nullptr);
         }},
        {"hsl needs three numbers", L"hsl HERO 120 50 x", -1,
         [](const std::wstring& hero) {
             // The x is no number, so nothing of the line is applied and the hero keeps its
             // initial white.
             EXPECT_EQ(stateOf(hero).getColor(), sf::Color::White);
         }},
        {"hsl at once", L"hsl HERO 120 100 50", -1,
         [](const std::wstring& hero) {
             // Hue 120, saturation 100 and lightness 50 make pure green.
             EXPECT_EQ(stateOf(hero).getColor(), sf::Color(0, 255, 0));
         }},
        {"hsl with duration and easing", L".hsl HERO 120 50 50 1000 a4", 1000,
         [](const std::wstring& hero) {
             // Asserted before begin() is read, since dereferencing the start of an empty
             // container is undefined.
             ASSERT_EQ(named(hero)->getTweens().size(), 1u);
             const Tween& tween = named(hero)->getTweens().begin()->second;
             EXPECT_EQ(tween.getEasing(), 4);
             // The tween starts from the present colour: white is hue 0, saturation 0, lightness
             // 100. The easing token a4 arrives as 4.
             EXPECT_EQ(tween.getInitVals(false), (Tween::Values{0, 0, 100}));
             EXPECT_EQ(tween.getDestVals(), (Tween::Values{120, 50, 50}));
         }},
    };
    // The backdrop has to exist before the loop, because the parentChild case links to it by name.
    run(L"bg sky sky.png\n");
    int made = 0;
    for (const auto& c : cases) {
        // Every case gets its own entity, hero1, hero2 and so on, so no effect, tween or flag
        // carries over from one case to the next.
        const std::wstring hero = L"hero" + std::to_wstring(++made);
        run(L"cg " + hero + L" hero.png 100 80 2\n");
        SCOPED_TRACE(c.what);
        // The placeholder HERO becomes the entity's name before the line runs. A failed ASSERT
        // inside a check leaves only that check, so the remaining cases still run.
        EXPECT_EQ(lineResult(NHelper::replaceAllCopy(c.line, L"HERO", hero)), c.result);
        c.check(hero);
    }
}

// A definition is the loop tokens followed by pairs of picture and duration. The word fast stands
// where run needs a duration, and hop has a picture with no duration at all, so neither gets an
// entry, while walk from the same script is kept token for token.
TEST_F(SceneCommandsTest, AnimationsAreDefinedPerLineAndBadTokensAreIgnored) {
    run(lines({L"animation walk 0 x3 w1.png 100 w2.png 100", L"animation run 0 w1.png fast",
               L"animation hop 1 w1.png"}));
    const AnimationTable& table = sysVars().animations.getCurrent();
    ASSERT_EQ(table.count(L"walk"), 1u);
    EXPECT_EQ(table.at(L"walk"), (std::vector<std::wstring>{L"0", L"x3", L"w1.png", L"100", L"w2.png", L"100"}));
    EXPECT_EQ(table.count(L"run"), 0u);
    EXPECT_EQ(table.count(L"hop"), 0u);
}

// The loader caches what it read and logs what it could not: between them, every path it was asked for.
TEST_F(SceneCommandsTest, AnAnimationPreloadsItsFramesFromTheArchive) {
    // The archive holds w1.png and w2.png but not w3.png, so exactly one load must fail. The
    // contents are plain text: preloading only reads bytes and does not decode a picture.
    ASSERT_TRUE(makeArchive(path("Data/data003.qvdat"), path("staging"),
                            {{"Images/w1.png", "frame one"}, {"Images/walk/w2.png", "frame two"}},
                            ZipMethod::Deflate, archiveKey()));
    LogFile log;
    // The second frame is written with a backslash, yet it must be found below under
    // Images/walk/w2.png with forward slashes.
    run(L"animation walk 0 x3 w1.png 100 walk\\w2.png 100 w3.png 120\n");
    auto* loader = CStreamLoadMgr::GetInstance();
    loader->push([] {}).wait(); // the preloads queued before it have run
    auto frameOne = loader->findStream(L"Images/w1.png");
    auto frameTwo = loader->findStream(L"Images/walk/w2.png");
    ASSERT_NE(frameOne, nullptr);
    ASSERT_NE(frameTwo, nullptr);
    // The stored text "frame one" is 9 bytes long, so the cached stream holds the unpacked content
    // and not the compressed data.
    EXPECT_EQ(frameOne->getSize(), 9);
    const std::string logged = log.contents();
    EXPECT_EQ(countOf(logged, "open stream FAILED"), 1u) << logged; // no count, no duration
    EXPECT_NE(logged.find("open stream FAILED. filepath:Images/w3.png"), std::string::npos) << logged;
}

// The picture argument blink has no extension and matches a defined animation, so the image
// command starts that animation instead of loading a file. The definition has to come first in the
// script.
TEST_F(SceneCommandsTest, AnImagePlaysAnAnimationOfItsName) {
    run(lines({L"animation blink 1 hero.png 100 g.png 100", L"cg hero sky.png 0 0 2", L"image hero blink"}));
    EXPECT_EQ(stateOf(L"hero").getAnimationName(), L"blink");
    EXPECT_TRUE(stateOf(L"hero").isAnimated());
}

TEST_F(SceneCommandsTest, MirroringFlipsThePixelsAndTwiceRestores) {
    picture("half.png", 40, 30, kHero);
    sf::Image half;
    half.create(40, 30, kHero);
    for (unsigned x = 0; x < 40; ++x) {
        for (unsigned y = 0; y < 15; ++y) {
            // Rows 0 to 14 turn green and rows 15 to 29 stay red. Drawn at y = 80, the green half
            // covers 80 to 94, so the checks at y = 85 and y = 105 fall in different halves.
            half.setPixel(x, y, kGhost); // top half green
        }
    }
    ASSERT_TRUE(half.saveToFile(path("Images/half.png").string()));
    run(L"cg hero half.png 100 80 2\n");
    expectPixels(drawnFrame(), {{"top before", 120, 85, kGhost}, {"bottom before", 120, 105, kHero}});
    lineResult(L"inverse hero up.down");
    expectPixels(drawnFrame(), {{"top flipped", 120, 85, kHero}, {"bottom flipped", 120, 105, kGhost}});
    lineResult(L"inverse hero up.down");
    EXPECT_FALSE(stateOf(L"hero").isInverseUpDown());
    expectPixels(drawnFrame(), {{"top restored", 120, 85, kGhost}});
}

TEST_F(SceneCommandsTest, BlendModesMixWithTheBackground) {
    // Red over the grey backdrop (20, 20, 20) in every mode.
    struct BlendCase {
        const wchar_t* mode;
        sf::Color expected;
    };
    // Worked per channel on red (255, 0, 0) over (20, 20, 20): adding gives 255 + 20, capped at
    // 255, then 0 + 20 twice; multiplying gives 255 * 20 / 255 = 20, then 0 twice. Zero One drops
    // the source and keeps the whole background, so the backdrop shows.
    const BlendCase cases[] = {
        {L"BlendAlpha", sf::Color(255, 0, 0)},
        {L"BlendAdd", sf::Color(255, 20, 20)},
        {L"BlendMultiply", sf::Color(20, 0, 0)},
        {L"BlendNone", sf::Color(255, 0, 0)},
        {L"Zero One", kBackdrop},
    };
    // One hero serves all modes, since each blendMode line replaces the mode before it.
    run(L"cg hero hero.png 100 80 2\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(NHelper::ws2s(c.mode));
        lineResult(std::wstring(L"blendMode hero ") + c.mode);
        expectPixels(drawnFrame(), {{"hero", 120, 95, c.expected}});
    }
}

TEST_F(SceneCommandsTest, AChildFollowsItsParentAndDiesWithIt) {
    run(lines({L"cg parent hero.png 100 80 2", L"cg kid g.png 0 0 2", L"parentChild parent kid"}));
    step();
    // The line names only the parent, so the child's death in the next step can come from the link
    // alone.
    lineResult(L"fadeout parent 0");
    step();
    EXPECT_TRUE(named(L"kid")->isDead());
}

TEST_F(SceneCommandsTest, AGamesShaderTakesItsColourFromItsVariableAndStays) {
    run(lines({L"cg hero hero.png 100 80 2", L"shaderEffect hero tint.frag 100 1.0"}));
    expectPixels(drawnFrame(), {{"var0 = 1 is red", 120, 95, sf::Color(255, 0, 0)}});
    // The hero's picture is red, so blue can only come from the shader running with the new
    // variable.
    lineResult(L"shaderEffect hero tint.frag 100 0.0");
    expectPixels(drawnFrame(), {{"var0 = 0 is blue", 120, 95, sf::Color(0, 0, 255)}});
    // 200 ms is past the line's 100 ms. The tween's start and the shader timer are separate, so
    // both are brought to their end before the step that removes the tween.
    startedAgo(L"hero", 200ms);
    named(L"hero")->finishShaderTimer();
    step();
    EXPECT_FALSE(named(L"hero")->hasTweens());
    ASSERT_NE(effectOf(L"hero"), nullptr); // a game's own effect outlives its tween
    EXPECT_EQ(effectOf(L"hero")->shaderName, L"tint.frag");
}

TEST_F(SceneCommandsTest, AGamesShaderReloadsWithItsLineButBuiltInShadersCompileOnce) {
    LogFile log;
    run(lines({L"cg hero hero.png 100 80 2", L"shaderEffect hero tint.frag 100 1.0"}));
    const auto first = CShaderMgr::GetInstance()->getShader(L"tint.frag");
    lineResult(L"shaderEffect hero tint.frag 100 1.0");
    // Running the line again must put a different shader object under the same name, where a
    // built-in shader keeps its object.
    EXPECT_NE(CShaderMgr::GetInstance()->getShader(L"tint.frag"), first);
    EXPECT_NE(log.contents().find("[ExecuteShaderEffect] reloading shader:tint.frag"), std::string::npos);

    // Two entities share the built-in fade, so the second fadein shows whether the object compiled
    // for the first is used again.
    run(lines({L"cg a hero.png 0 0 2", L"cg b hero.png 0 0 2", L"fadein a 1000 mask.png"}));
    const auto builtin = CShaderMgr::GetInstance()->getShader(L"qv_fadein_alpha");
    ASSERT_NE(builtin, nullptr);
    lineResult(L"fadein b 1000 mask.png");
    EXPECT_EQ(CShaderMgr::GetInstance()->getShader(L"qv_fadein_alpha"), builtin);
    EXPECT_EQ(log.contents().find("reloading shader:qv_fadein_alpha"), std::string::npos);
}

TEST_F(SceneCommandsTest, TheEditorRunsAShaderForAMillisecondAndSwapsImagesAtOnceWithoutTheDisplay) {
    run(lines({L"cg hero hero.png 100 80 2", L"cg other hero.png 100 80 2"}));
    editorAtLine(3);
    lineResult(L"shaderEffect hero tint.frag 2000 0.5");
    // The line asks for 2000 ms; in the editor the effect lasts 1 ms.
    EXPECT_EQ(named(L"hero")->getShaderDuration(), 1.0f);
    // With tween display off, the 1000 ms transition below is skipped: the new picture is in place
    // at once and no effect is left.
    sysVars().editorSwitches.tweenDisplay = false;
    lineResult(L"image other g.png 1000");
    EXPECT_EQ(stateOf(L"other").getTextureRect(), sf::IntRect(0, 0, 50, 50));
    EXPECT_EQ(effectOf(L"other"), nullptr);
}

TEST_F(SceneCommandsTest, ACrossFadeIsMixedHalfWayAndEndsOnTheNewPictureWithoutAnEffect) {
    run(lines({L"cg hero hero.png 100 80 2", L"image hero sky.png 1000"}));
    // Restarts the tween now, so time spent on setting up the scene does not count towards the
    // fade.
    startedAgo(L"hero", 0ms);
    const sf::Color mid = drawnFrame().getPixel(120, 95);
    EXPECT_GT(mid.r, 200); // barely started: still red
    // 1100 ms is past the 1000 ms duration, so the next step ends the transition, swaps in the 32
    // x 24 picture and drops the effect.
    startedAgo(L"hero", 1100ms);
    named(L"hero")->finishShaderTimer();
    step();
    EXPECT_EQ(effectOf(L"hero"), nullptr);
    EXPECT_EQ(stateOf(L"hero").getTextureRect(), sf::IntRect(0, 0, 32, 24));
    expectPixels(drawnFrame(), {{"the new picture", 110, 90, kSky}});
}

TEST_F(SceneCommandsTest, ASkippedImageTransitionEndsOnTheNewPictureAtOnce) {
    run(L"cg hero hero.png 100 80 2\n");
    // Switched on only after the hero is made; the value 2 means skipping, which ends a timed
    // change as soon as it is issued.
    sysVars().TextReadMethod = 2;
    lineResult(L"image hero sky.png 1000");
    EXPECT_FALSE(named(L"hero")->hasTweens());
    EXPECT_EQ(effectOf(L"hero"), nullptr);
    EXPECT_EQ(stateOf(L"hero").getTextureRect(), sf::IntRect(0, 0, 32, 24));
}

TEST_F(SceneCommandsTest, AnImageSetAtOnceEndsTheRunningTransition) {
    run(lines({L"cg hero hero.png 100 80 2", L"image hero sky.png 1000", L"image hero g.png"}));
    EXPECT_FALSE(named(L"hero")->hasTweens());
    EXPECT_EQ(effectOf(L"hero"), nullptr);
    // No tween is left, so this moves nothing. Had the old transition survived, it would now be
    // past its 1000 ms and the step would put the 32 x 24 sky.png over the 50 x 50 picture.
    startedAgo(L"hero", 1100ms);
    step();
    EXPECT_EQ(stateOf(L"hero").getTextureRect(), sf::IntRect(0, 0, 50, 50));
}

TEST_F(SceneCommandsTest, HslTurnsRedToBlueThroughGreenAndKeepsTheAlpha) {
    run(lines({L"cg hero hero.png 100 80 2", L"rgb hero 255 0 0", L"alpha hero 128", L"hsl hero 240 100 50 1000"}));
    // Half of 1000 ms takes the hue from 0 to 120 of 240, which is green. Mixing red and blue
    // directly would never pass through it. The alpha of 128 is not part of the hsl values and
    // must survive.
    startedAgo(L"hero", 500ms);
    step();
    EXPECT_EQ(stateOf(L"hero").getColor(), sf::Color(0, 255, 0, 128));
    startedAgo(L"hero", 1100ms);
    step();
    EXPECT_EQ(stateOf(L"hero").getColor(), sf::Color(0, 0, 255, 128));

    run(L"cg0 ghost g.png 0 0 2\nhsl ghost 120 100 50\n");
    EXPECT_EQ(stateOf(L"ghost").getColor().a, 0); // a transparent picture does not pop up
}

TEST_F(SceneCommandsTest, ScreenFadesWaitAndAMaskStopsTheMainScriptUntilTheEnd) {
    auto main = run(lines({L"cg hero hero.png 100 80 2", L"screenIn 0"}));
    EXPECT_NE(main->getParserState(), ParserState::WAIT_CMDFIN);
    EXPECT_EQ(stateOf(L"hero").getColor().a, 255);

    EXPECT_EQ(lineResult(L"screenOut 1000"), 1000);
    EXPECT_TRUE(named(L"hero")->isDeadOrRemoving());

    // The earlier hero is on its way out after screenOut, so the masked fade gets a fresh entity.
    main = run(L"cg other hero.png 0 0 2\n");
    // Without a mask the command returns its duration to wait for. With one it returns -1, records
    // the transition and stops the main parser, which stays stopped until the transition ends
    // while drawing.
    EXPECT_EQ(lineResult(L"screenIn 1000 mask.png"), -1);
    const ScreenTransition& transition = sysVars().screenTransition;
    EXPECT_EQ(transition.maskImage, L"mask.png");
    EXPECT_EQ(transition.durationMs, 1000);
    EXPECT_TRUE(transition.fadeIn);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_STOP);
    // The shader is already there after the command, before any transition frame has been drawn.
    EXPECT_NE(CShaderMgr::GetInstance()->getShader(L"qv_fadein_alpha"), nullptr);
}

TEST_F(SceneCommandsTest, AMaskedTransitionShowsTheDarkSideFirst) {
    run(L"bg sky sky.png\n");
    lineResult(L"screenIn 1000 mask.png");
    Core::pRenderWindow->clear(kBackdrop);
    CObjMgr::GetInstance()->DrawEntities();
    CObjMgr::GetInstance()->DrawScreenTransition(); // its clock starts with its first frame
    // Half-way through, by waiting: the transition runs on the clock alone.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 500ms) {
    }
    step(); // the entities fade in beside the transition
    Core::pRenderWindow->clear(kBackdrop);
    CObjMgr::GetInstance()->DrawEntities();
    CObjMgr::GetInstance()->DrawScreenTransition();
    sf::Texture copy;
    // The window is copied before it is displayed, so the texture holds exactly what was just
    // drawn.
    copy.create(kWidth, kHeight);
    copy.update(*Core::pRenderWindow);
    const sf::Image frame = copy.copyToImage();
    // The 32-column mask is spread over 320 pixels, ten to a column: x = 40 falls in black column
    // 4 and x = 280 in white column 28. The backdrop's blue is 20, so above 100 means sky and
    // below 30 means backdrop.
    EXPECT_GT(frame.getPixel(40, 120).b, 100) << "the dark side of the mask is shown";
    EXPECT_LT(frame.getPixel(280, 120).b, 30) << "the bright side is not yet";
}

// Both draw through one shader program: the transition's soft edge must not stay behind for the entities.
TEST_F(SceneCommandsTest, AnEntitysMaskedFadeKeepsItsHardEdgeAfterAScreenTransition) {
    run(L"cg hero hero.png 100 80 2\n");
    lineResult(L"screenIn 1 mask.png");
    // An emptied mask name marks the end of the transition. The limit of 1000 frames turns a
    // transition that never ends into a failed assertion instead of a hang.
    for (int frames = 0; !sysVars().screenTransition.maskImage.empty() && frames < 1000; ++frames) {
        Core::pRenderWindow->clear(kBackdrop);
        CObjMgr::GetInstance()->DrawEntities();
        CObjMgr::GetInstance()->DrawScreenTransition();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(sysVars().screenTransition.maskImage.empty());
    step(); // the entities' fade of the transition ends
    ASSERT_EQ(stateOf(L"hero").getColor().a, 255);
    // Barely begun: with a hard edge only the mask's black half shows, and it shows fully.
    lineResult(L"shaderEffect hero qv_fadein_alpha 1000000 mask.png");
    // With a duration of 1000000 ms the progress is practically zero. The hero spans x = 100 to
    // 140, so the mask's edge lies at 120, with 105 on the black side and 135 on the white.
    expectPixels(drawnFrame(), {{"the black half", 105, 95, kHero}, {"the white half", 135, 95, kBackdrop}});
}

TEST_F(SceneCommandsTest, AMaskedFadeOutFromASubScriptReleasesTheMainScript) {
    auto main = run(L"cg hero hero.png 100 80 2\n");
    // The long move keeps the sub script waiting on its own command, so the end of the fade must
    // release the main script, not the script that ran screenOut.
    auto sub = subParser(L"sub.txt", L"screenOut 1000 mask.png\n.move hero 1 1 100000\n");
    sub->ReadScript(-1);
    ASSERT_EQ(main->getParserState(), ParserState::PARSE_STOP);
    ASSERT_EQ(sub->getParserState(), ParserState::WAIT_CMDFIN);
    sysVars().TextReadMethod = 2; // skipping ends the transition at its next frame
    CObjMgr::GetInstance()->DrawScreenTransition();
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    EXPECT_TRUE(sysVars().screenTransition.maskImage.empty());
    EXPECT_EQ(named(L"hero"), nullptr); // a finished fade-out removes every entity
}

TEST_F(SceneCommandsTest, AMaskThatCannotBeLoadedEndsTheTransitionAtOnce) {
    auto main = run(lines({L"cg hero hero.png 100 80 2", L"screenOut 1000 nomask.png"}));
    ASSERT_EQ(main->getParserState(), ParserState::PARSE_STOP);
    // The command stops the main script before the mask is found to be missing. The first draw
    // must therefore end the transition itself, or the script would stay stopped for good.
    CObjMgr::GetInstance()->DrawScreenTransition();
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    EXPECT_TRUE(sysVars().screenTransition.maskImage.empty());
}

TEST_F(SceneCommandsTest, TheEditorBringsTheRegistryBackToTheLinesLayer) {
    run(lines({L"cg hero hero.png 100 80 2", L"cg other hero.png 100 80 5"}));
    editorAtLine(3);
    lineResult(L"layer hero 5");
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"hero"), 5);
    auto& entities = *Core::Entities();
    // The layer command appends, so hero comes after other, which was already in layer 5.
    EXPECT_EQ(entities.entityLayers[5].back(), named(L"hero"));
    // The editor goes back to line 2, where hero was still in layer 2; the registry follows by frames.
    editorAtLine(2);
    frame();
    frame();
    // The registry's layer and the entity's own are kept apart, so both must be back at 2.
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"hero"), 2);
    EXPECT_EQ(named(L"hero")->getLayer(), 2);
}

TEST_F(SceneCommandsTest, CameraResetPutsTheCameraBackAfterACameraMove) {
    // Starting with a reset gives a known camera, whatever ran earlier.
    run(lines({L"cameraReset", L"cg hero hero.png 100 80 2"}));
    auto* tweens = CTweenMgr::GetInstance();
    ASSERT_NE(Core::Entities()->pCamera, nullptr);
    ASSERT_NE(tweens->getTransformable(Core::Entities()->pCamera.get()), nullptr);
    const sf::Vector2f home = tweens->getTransformable(Core::Entities()->pCamera.get())->getPosition();
    lineResult(L"move camera 60 0");
    EXPECT_NE(tweens->getTransformable(Core::Entities()->pCamera.get())->getPosition(), home);
    // The copy keeps the old camera alive, so the new one cannot reuse its address and the
    // comparison below is meaningful. The reset replaces the object, which is why the camera is
    // fetched again for each lookup.
    const auto before = Core::Entities()->pCamera;
    lineResult(L"cameraReset");
    EXPECT_NE(Core::Entities()->pCamera, before);
    EXPECT_EQ(tweens->getTransformable(Core::Entities()->pCamera.get())->getPosition(), home);
}

TEST_F(SceneCommandsTest, ALoopingHslTweenRestartsFromItsStartColourAsASaveKeepsIt) {
    run(lines({L"cg hero hero.png 100 80 2", L"rgb hero 255 0 0", L"loop 1 hsl hero 240 100 50 1000"}));
    ASSERT_EQ(named(L"hero")->getTweens().size(), 1u);
    // A copy, so the start values remain available however the entity's own tweens change later.
    const Tween looping = named(L"hero")->getTweens().begin()->second;
    ASSERT_EQ(looping.getLoopType(), 1);
    // Half-way the colour is green, so the return to red below is a visible change and not the
    // state it already had.
    startedAgo(L"hero", 500ms);
    step();
    ASSERT_EQ(stateOf(L"hero").getColor(), sf::Color(0, 255, 0));
    // A loaded save puts the entity at the loop's start before it runs the loop line again.
    CTweenMgr::GetInstance()->setEntityValues(named(L"hero").get(), TweenType::HSL,
                                              looping.getInitVals(true));
    EXPECT_EQ(stateOf(L"hero").getColor(), sf::Color(255, 0, 0));
}

TEST_F(SceneCommandsTest, CameraResetShowsTheSceneAsBeforeTheCameraMoved) {
    run(lines({L"cameraReset", L"bg sky sky.png", L"cg hero hero.png 100 80 2"}));
    const sf::Image unmoved = drawnFrame();
    expectPixels(unmoved, {{"the hero", 120, 95, kHero}});
    lineResult(L"move camera 60 0");
    lineResult(L"zoom camera 150%");
    const sf::Image moved = drawnFrame();
    // Guards the final comparison: if moving and zooming changed nothing on screen, equal frames
    // would prove nothing about the reset.
    ASSERT_NE(moved.getPixel(120, 95), kHero) << "the camera move shows nowhere";
    lineResult(L"cameraReset");
    const sf::Image reset = drawnFrame();
    const std::size_t bytes = std::size_t{kWidth} * kHeight * 4;
    // Compares all 320 * 240 * 4 = 307200 colour bytes, so not even a slight shift or leftover
    // zoom passes.
    EXPECT_TRUE(std::equal(unmoved.getPixelsPtr(), unmoved.getPixelsPtr() + bytes, reset.getPixelsPtr()));
    // A load or a new novel state resets the camera outside any command: the next frame is drawn still.
    const auto generation = FrameChanges::GetInstance()->generation();
    // Called directly, with no script line around it, so the reset itself has to raise the frame
    // generation.
    CmdHandlers::ExecuteCameraReset({});
    EXPECT_GT(FrameChanges::GetInstance()->generation(), generation);
}

} // namespace
