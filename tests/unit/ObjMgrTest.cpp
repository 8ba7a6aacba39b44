// The object manager's frame: update and draw order, what a frame shows (read back from the window),
// the screenshot frame, shader effects, screen transitions, script timers and the removal of entities.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "80.Obj/Entity/NCamera.h"
#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/ResourcePool.h"
#include "Resources/ShaderMgr.h"
#include "Resources/Texture.h"
#include "support/EngineFixture.h"
#include "unit/GameFolder.h"
#include "unit/SceneTestSupport.h"

using namespace kst;
using namespace kst::test;
using namespace std::chrono_literals;

namespace {

const sf::Color kRed(255, 0, 0);
const sf::Color kGreen(0, 255, 0);
const sf::Color kBlue(0, 0, 255);
const sf::Color kBackdrop(20, 20, 20);

// Builds the texture in memory, so a sprite using it needs neither an image file nor the texture
// pool.
std::shared_ptr<Texture> solidTexture(unsigned width, unsigned height, sf::Color colour) {
    sf::Image image;
    image.create(width, height, colour);
    auto texture = std::make_shared<Texture>();
    texture->loadFromImage(image);
    return texture;
}

// Writes a square image into the game folder's Images directory, where the tests later find it by
// its bare name. A failed ASSERT_TRUE only leaves this helper: the test is marked as failed, but
// its caller runs on.
void writeImage(const GameFolder& game, const std::string& name, unsigned size, sf::Color colour) {
    std::filesystem::create_directories(game.root() / "Images");
    sf::Image image;
    image.create(size, size, colour);
    ASSERT_TRUE(image.saveToFile((game.root() / "Images" / name).string()));
}

// Gives each test a preview novel state, a window and the object manager. Pictures are checked by
// drawing into the window and reading single pixels back, so the tests choose positions and sizes
// that make each pixel's colour unambiguous.
class ObjMgrTest : public EngineFixture {
protected:
    void SetUp() override {
        *Core::CoreVars() = CoreVarsRecord{};
        // Has to follow the reset of CoreVars, which would wipe the flags, and comes before the
        // preview state is made, so that the state is created in game mode.
        gameMode(true);
        Core::InitPreviewNovelState();
        EngineFixture::SetUp();
        // Needs the state made above, because the colour is stored in its SysVars. The dark grey
        // differs from black and from the colours the sprites use, so a bare pixel can be told
        // from a drawn one.
        Core::SysVars()->clearColour.push(kBackdrop);
    }
    // The pool, the shaders and the object manager go before the base class tears down. Tests that
    // never made a texture pool pass through here too, as resetting an empty pointer does nothing.
    void TearDown() override {
        Core::texturePool.reset();
        CShaderMgr::CloseInstance();
        CObjMgr::CloseInstance();
        EngineFixture::TearDown();
    }

    // Sets both flags together; with false the tests run as the editor does.
    static void gameMode(bool on) {
        Core::CoreVars()->gameMode = on;
        Core::CoreVars()->isApplication = on;
    }
    static Entities& entities() { return *Core::Entities(); }
    static CObjMgr& objects() { return *CObjMgr::GetInstance(); }

    // Makes a square sprite and registers it in the given layer. The texture is white because the
    // sprite's colour is multiplied into it: white times red gives exactly red, which lets the
    // tests compare pixels for equality.
    static std::shared_ptr<NSprite> sprite(const std::wstring& name, int layer, sf::Color colour,
                                           sf::Vector2f position, unsigned size = 40) {
        auto made = std::make_shared<NSprite>(NType::CHARACTER, name, layer);
        sSprite& state = made->getSpriteStates().getCurrent();
        state.setTexture(solidTexture(size, size, sf::Color::White));
        state.setColor(colour);
        state.setPosition(position);
        std::shared_ptr<NEntity> entity = made;
        CmdHandlers::InsNovelEntity(entity, layer, name);
        return made;
    }

    // The frame as drawn so far (before it is presented).
    static sf::Image frame() {
        sf::Texture copy;
        const auto size = Core::pRenderWindow->getSize();
        // The texture must have the window's size before update() copies the window into it. The
        // copy to an image then brings the pixels to where getPixel can read them.
        copy.create(size.x, size.y);
        copy.update(*Core::pRenderWindow);
        return copy.copyToImage();
    }
    // Draws without updating first, so what is seen depends on the draw pass alone. The window is
    // cleared here because DrawEntities is expected to draw over whatever is there.
    static sf::Image drawnFrame() {
        Core::pRenderWindow->clear(kBackdrop);
        objects().DrawEntities();
        return frame();
    }
};

// ---- order ------------------------------------------------------------------------------------------

TEST_F(ObjMgrTest, LayersAscendAndEachLayerKeepsItsRegistrationOrder) {
    Journal journal;
    registerProp(NType::CHARACTER, L"five", 5, &journal);
    registerProp(NType::CHARACTER, L"minusOne", -1, &journal);
    registerProp(NType::CHARACTER, L"threeFirst", 3, &journal);
    registerProp(NType::CHARACTER, L"threeSecond", 3, &journal);

    // The layers were registered as 5, -1, 3, 3, so the expected journal can only come from
    // sorting by layer number. The two entities in layer 3 show that equal layers keep the order
    // in which they came.
    objects().UpdateEntities();
    objects().DrawEntities();
    const Journal expected = {L"update minusOne", L"update threeFirst", L"update threeSecond", L"update five",
                              L"draw minusOne",   L"draw threeFirst",   L"draw threeSecond",   L"draw five"};
    EXPECT_EQ(journal, expected);
}

TEST_F(ObjMgrTest, HigherLayersCoverLowerOnesAndLaterEntitiesEarlierOnes) {
    sprite(L"red", 5, kRed, {0, 0});
    sprite(L"green", -1, kGreen, {10, 10});
    sprite(L"blue", 3, kBlue, {20, 20});
    sprite(L"first", 0, sf::Color::Yellow, {0, 44}, 16);
    sprite(L"second", 0, sf::Color::Cyan, {8, 44}, 16);

    // Red covers 0 to 39 on both axes, green 10 to 49 and blue 20 to 59. At (45, 45) red has
    // ended, so blue in layer 3 wins over green in layer -1. The two small sprites share layer 0
    // and overlap from x 8 to 15, where the later one shows.
    const sf::Image image = drawnFrame();
    EXPECT_EQ(image.getPixel(25, 25), kRed);  // all three overlap
    EXPECT_EQ(image.getPixel(45, 45), kBlue); // green and blue
    EXPECT_EQ(image.getPixel(55, 55), kBlue); // blue alone
    EXPECT_EQ(image.getPixel(12, 12), kRed);  // red and green
    EXPECT_EQ(image.getPixel(12, 50), sf::Color::Cyan);
    EXPECT_EQ(image.getPixel(3, 50), sf::Color::Yellow);
    EXPECT_EQ(image.getPixel(62, 2), kBackdrop);
}

TEST_F(ObjMgrTest, DeadEntitiesAreNotDrawn) {
    Journal journal;
    registerProp(NType::CHARACTER, L"alive", 0, &journal);
    // Marking an entity dead leaves it registered until RemoveDead runs, so the draw pass has to
    // skip it by its flag.
    registerProp(NType::CHARACTER, L"dead", 0, &journal)->setDead(true);
    objects().DrawEntities();
    EXPECT_EQ(journal, Journal{L"draw alive"});
}

// ---- camera and parents -----------------------------------------------------------------------------

TEST_F(ObjMgrTest, TheCameraMovesOnlyEntitiesInCamera) {
    auto camera = std::make_shared<NCamera>();
    entities().pCamera = camera;
    // Moving the camera by 30 shifts what is in camera by +30 on the screen: the red sprite goes
    // from x 0 to 9 to x 30 to 39, while the green one stays where it was put.
    camera->pushNewState(0).move(30, 0);
    sprite(L"inCamera", 0, kRed, {0, 0}, 10);
    sprite(L"fixed", 0, kGreen, {0, 20}, 10)->setInCamera(false);

    const sf::Image image = drawnFrame();
    EXPECT_EQ(image.getPixel(35, 5), kRed);
    EXPECT_EQ(image.getPixel(5, 5), kBackdrop);
    EXPECT_EQ(image.getPixel(5, 25), kGreen);
    EXPECT_EQ(image.getPixel(35, 25), kBackdrop);
}

TEST_F(ObjMgrTest, AChildMovesWithItsParentAndTakesItsColour) {
    // The parent covers only 30 to 33, and the child, moved along with it, covers 30 to 41. Pixel
    // (40, 40) therefore belongs to the child alone, and blue there can only be the parent's
    // colour on the child's white.
    auto parent = sprite(L"parent", 0, kBlue, {30, 30}, 4);
    auto child = sprite(L"child", 1, sf::Color::White, {0, 0}, 12);
    child->getSpriteStates().getCurrent().setParentName(L"parent");

    const sf::Image image = drawnFrame();
    EXPECT_EQ(image.getPixel(40, 40), kBlue);   // the child, moved by the parent and in its colour
    EXPECT_EQ(image.getPixel(5, 5), kBackdrop); // nothing is left where the child stands on its own
}

// ---- the screenshot frame ---------------------------------------------------------------------------

TEST_F(ObjMgrTest, TheScreenshotFrameLeavesOutMenusOverlaysUnnamedAndMessageBoxEntities) {
    GameFolder game;
    ASSERT_TRUE(game.openLog());
    Journal journal;
    registerProp(NType::BACKGROUND, L"scene", 0, &journal);
    registerProp(NType::BUTTON, L"^menu", 1, &journal);
    registerProp(NType::TEXTBOX, L"~hud", 1, &journal);
    registerProp(NType::SOUND_EFFECT, L"", 1, &journal);
    // The button is registered while the message box parser is on top of the stack, and the parser
    // is popped before the next entity is made. That is what sets it apart, since its name has no
    // special first character.
    ParserMgr::GetInstance()->PushNewParser(L"msgbox.txt", L"", ScriptType::MSGBOX);
    registerProp(NType::BUTTON, L"dialogYes", 2, &journal);
    ParserMgr::GetInstance()->PopBackParser();
    registerProp(NType::CHARACTER, L"hero", 2, &journal);

    Core::CoreVars()->engineState = EngineState::ENGINE_SCREENSHOT;
    objects().DrawEntities();
    EXPECT_EQ(journal, (Journal{L"draw scene", L"draw hero"}));

    Core::CoreVars()->engineState = EngineState::ENGINE_NORMAL;
    journal.clear();
    objects().DrawEntities();
    // The same six entities are all drawn in the normal state, so the screenshot frame had passed
    // them over without removing them.
    EXPECT_EQ(journal.size(), 6u);

    const std::string log = game.closeLog();
    for (const char* left : {"^menu", "~hud", "", "dialogYes"}) {
        // The closing newline matters for the empty name: without it, the search text would match
        // the messages of the other three as well. A count of 1 also shows that the normal frame
        // logs nothing of the kind.
        EXPECT_EQ(countOf(log, std::string("NOT SAVING IN SS: ") + left + "\n"), 1u) << left;
    }
}

// ---- bounding boxes ---------------------------------------------------------------------------------

TEST_F(ObjMgrTest, BoundingBoxesOutlineTheUnrotatedPicture) {
    gameMode(false);
    Core::SysVars()->editorSwitches.boundingBoxes = true;
    auto clear = std::make_shared<NSprite>(NType::CHARACTER, L"glass", 0);
    sSprite& state = clear->getSpriteStates().getCurrent();
    // A transparent picture leaves only the outline visible, so the middle of the box must still
    // show the backdrop.
    state.setTexture(solidTexture(20, 20, sf::Color::Transparent));
    state.setOrigin(10, 10);
    state.setPosition(20, 20);
    // With the origin at (10, 10) and the position at (20, 20), the unrotated picture spans 10 to
    // 29. Turned by 45 degrees it would be a diamond reaching about 14 pixels from its centre,
    // which would leave (11, 11) and (28, 28) bare.
    state.setRotation(45);

    Core::pRenderWindow->clear(kBackdrop);
    objects().DrawSprite(state, *clear);
    const sf::Image image = frame();
    EXPECT_EQ(image.getPixel(11, 11), kRed);
    EXPECT_EQ(image.getPixel(28, 28), kRed);
    EXPECT_EQ(image.getPixel(20, 20), kBackdrop);
    EXPECT_EQ(image.getPixel(35, 20), kBackdrop);
}

// ---- shader effects ---------------------------------------------------------------------------------

// Red: the effect's progress; green: its number variable; blue: the green channel of its image.
const char kProbeShader[] = R"(#version 110
uniform sampler2D texture;
uniform float time_passed_fraction;
uniform float var0;
uniform sampler2D var1;
void main() {
    float shown = texture2D(texture, gl_TexCoord[0].xy).a;
    gl_FragColor = vec4(time_passed_fraction, var0, texture2D(var1, gl_TexCoord[0].xy).g, shown);
}
)";

// Draws one sprite through a shader that turns its own inputs into colour, so a single pixel tells
// which values the engine handed over. The set-up needs its order: the shader file is written
// before it is loaded, and the pool exists before an effect asks for an image.
class ShaderEffectTest : public ObjMgrTest {
protected:
    void SetUp() override {
        ObjMgrTest::SetUp();
        ASSERT_TRUE(game.openLog());
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        writeImage(game, "green.png", 8, kGreen);
        std::filesystem::create_directories(game.root() / "Shaders");
        writeBinaryFile(game.root() / "Shaders" / "probe.frag", kProbeShader);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its shader.
        ASSERT_TRUE(CShaderMgr::GetInstance()->loadShader(L"probe.frag"));
        probe = sprite(L"probe", 0, sf::Color::White, {0, 0}, 16);
    }
    // Passes the sprite straight to DrawSprite instead of drawing the whole registry, then reads
    // the middle of its 16 by 16 area.
    sf::Color drawProbe() {
        Core::pRenderWindow->clear(kBackdrop);
        objects().DrawSprite(*probe->getCurActiveEntity(), *probe);
        return frame().getPixel(8, 8);
    }

    // As a member, the folder outlives TearDown, because the fixture object is destroyed only
    // after it.
    GameFolder game;
    std::shared_ptr<NSprite> probe;
};

TEST_F(ShaderEffectTest, NumbersAndImagesBecomeTheNumberedVariables) {
    Core::SysVars()->TextReadMethod = 2; // skipping shows every effect at its end
    // The arguments are numbered from 0, so 0.5 arrives as var0 and the image as var1.
    probe->pushShaderEffect(L"probe.frag", 1000.0f, {L"0.5", L"green.png"});
    const sf::Color pixel = drawProbe();
    EXPECT_EQ(pixel.r, 255);
    // Half of 255 is 127.5, which may be rounded either way, hence the tolerance of 1.
    EXPECT_NEAR(pixel.g, 128, 1);
    EXPECT_EQ(pixel.b, 255);
}

TEST_F(ShaderEffectTest, TheFractionRunsWithTheEffectsTime) {
    probe->pushShaderEffect(L"probe.frag", 400.0f, {L"0", L"green.png"});
    // Red stays below 128 while less than about half of the 400 ms has passed, which leaves some
    // 200 ms for a slow first draw.
    EXPECT_LT(drawProbe().r, 128);
    std::this_thread::sleep_for(450ms);
    EXPECT_EQ(drawProbe().r, 255);
}

TEST_F(ShaderEffectTest, AnAnimationNameStandsForItsFirstImage) {
    AnimationTable animations;
    // The first two entries are not images, so the lookup has to pass over them to reach
    // green.png. The file other.png is never written, and the test holds only if nothing depends
    // on it.
    animations[L"blink"] = {L"1", L"x3", L"green.png", L"other.png"};
    Core::SysVars()->animations.push(animations);
    Core::SysVars()->TextReadMethod = 2;
    probe->pushShaderEffect(L"probe.frag", 10.0f, {L"1", L"blink"});
    EXPECT_EQ(drawProbe(), sf::Color(255, 255, 255));
}

TEST_F(ShaderEffectTest, AMissingShaderDrawsTheEntityPlainly) {
    // No such shader was loaded. The sprite must come out in its own white; had the effect
    // swallowed the draw, the pixel would show the backdrop.
    probe->pushShaderEffect(L"absent.frag", 10.0f, {});
    EXPECT_EQ(drawProbe(), sf::Color::White);
}

TEST_F(ShaderEffectTest, AMissingImageIsReportedOnceAndLeavesTheLaterVariablesUnset) {
    // The missing image comes first and an existing one second. Five frames run into the same
    // failure, yet the message may appear only once, or the log would grow with every frame drawn.
    probe->pushShaderEffect(L"probe.frag", 10.0f, {L"nothere.png", L"green.png"});
    for (int frameCount = 0; frameCount < 5; ++frameCount) {
        drawProbe();
    }
    const std::string log = game.closeLog();
    EXPECT_EQ(countOf(log, "ERROR. (ApplyShaderVars) texture does not exist:nothere.png \n"), 1u);
    EXPECT_LE(countOf(log, "nothere.png"), 3u); // the pool's own report is once as well
}

// ---- screen transitions -----------------------------------------------------------------------------

class ScreenTransitionTest : public ObjMgrTest {
protected:
    // Prepares a mask image, both fade shaders and a red scene of 64 by 64 pixels that lies under
    // the pixels being read.
    void SetUp() override {
        ObjMgrTest::SetUp();
        ASSERT_TRUE(game.openLog());
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        writeImage(game, "mask.png", 8, sf::Color::White);
        ASSERT_TRUE(CShaderMgr::GetInstance()->loadShader(L"qv_fadeout_alpha"));
        ASSERT_TRUE(CShaderMgr::GetInstance()->loadShader(L"qv_fadein_alpha"));
        sprite(L"scene", 0, kRed, {0, 0}, 64);
        // The parser is stopped as it would be while waiting for a transition, so a later
        // PARSE_CONT can only come from the transition's end.
        parserState(ParserState::PARSE_STOP);
    }
    // Stores the transition directly in SysVars, without a script command. A mask name that is not
    // empty marks it as pending, and the tests see the end by that name being empty again.
    static void start(const std::wstring& mask, int ms, bool fadeIn) {
        Core::SysVars()->screenTransition = ScreenTransition{mask, ms, true, fadeIn, {}};
    }
    // The transition is drawn last because it works on the scene below it. Its end is handled in
    // this call too, so the removal of entities and the release of the parser can be checked as
    // soon as the frame returns.
    static sf::Image transitionFrame() {
        Core::pRenderWindow->clear(Core::SysVars()->clearColour.getCurrent());
        objects().DrawEntities();
        objects().DrawScreenTransition();
        return frame();
    }
    static ParserState state() { return ParserMgr::GetInstance()->CurParser()->getParserState(); }

    GameFolder game;
};

TEST_F(ScreenTransitionTest, AFadeOutInProgressStillShowsTheScene) {
    // With a full minute to run, the first frame lies practically at the start of the fade,
    // whatever the speed of the machine.
    start(L"mask.png", 60000, false);
    EXPECT_EQ(transitionFrame().getPixel(30, 30), kRed);
    EXPECT_EQ(Core::SysVars()->screenTransition.maskImage, L"mask.png");
    EXPECT_EQ(state(), ParserState::PARSE_STOP);
}

TEST_F(ScreenTransitionTest, AFinishedFadeOutRemovesEveryEntityAndContinuesTheParser) {
    start(L"mask.png", 50, false);
    // This frame gets the transition running; the wait of 60 ms then carries it past its 50 ms,
    // and the second frame meets it as finished.
    transitionFrame();
    std::this_thread::sleep_for(60ms);
    const sf::Image image = transitionFrame();
    EXPECT_EQ(image.getPixel(30, 30), kBackdrop);
    EXPECT_TRUE(entities().entityLayers.empty());
    EXPECT_TRUE(Core::SysVars()->screenTransition.maskImage.empty());
    EXPECT_EQ(state(), ParserState::PARSE_CONT);
}

TEST_F(ScreenTransitionTest, SkippingEndsAFadeInOnItsFirstFrameAndKeepsTheScene) {
    Core::SysVars()->TextReadMethod = 2;
    start(L"mask.png", 60000, true);
    EXPECT_EQ(transitionFrame().getPixel(30, 30), kRed);
    // A finished fade-in leaves the entities in place, unlike a fade-out, which empties the
    // layers.
    EXPECT_EQ(entities().entityLayers.at(0).size(), 1u);
    EXPECT_TRUE(Core::SysVars()->screenTransition.maskImage.empty());
    EXPECT_EQ(state(), ParserState::PARSE_CONT);
}

// Pending, it would leave a black screen and a stopped script for good.
TEST_F(ScreenTransitionTest, AMissingMaskEndsTheTransitionAtOnceAndReleasesTheParser) {
    Core::SysVars()->TextReadMethod = 2;
    start(L"nomask.png", 10, false);
    for (int frameCount = 0; frameCount < 3; ++frameCount) {
        // The scene must show in each frame, the first included, so a mask that cannot be loaded
        // never covers it.
        EXPECT_EQ(transitionFrame().getPixel(30, 30), kRed);
    }
    EXPECT_TRUE(Core::SysVars()->screenTransition.maskImage.empty());
    EXPECT_EQ(entities().entityLayers.at(0).size(), 1u); // the fade of the entities goes on by itself
    EXPECT_EQ(state(), ParserState::PARSE_CONT);
    // Three frames were drawn, but the name is cleared in the first, so the load is not tried and
    // reported again.
    EXPECT_EQ(countOf(game.closeLog(), "nomask.png"), 1u);
}

// ---- script timers ----------------------------------------------------------------------------------

class ScriptTimerTest : public ObjMgrTest {
protected:
    // Adds a timer whose start lies in the past, which makes it due without any waiting: 1500 ms
    // ago with a duration of 1000 ms is 500 ms overdue.
    static void addTimer(const std::wstring& name, std::chrono::milliseconds ago, int durationMs,
                         bool repeat) {
        ScriptTimer timer;
        timer.name = name;
        timer.start = std::chrono::steady_clock::now() - ago;
        timer.durationMs = durationMs;
        timer.command = L"var " + name + L" = 1";
        timer.repeat = repeat;
        Core::SysVars()->scriptTimers.push_back(timer);
    }
    // Keeps the stored order, so the tests also see which timers were taken out from between
    // others.
    static std::vector<std::wstring> timerNames() {
        std::vector<std::wstring> names;
        for (const auto& timer : Core::SysVars()->scriptTimers) {
            names.push_back(timer.name);
        }
        return names;
    }
};

TEST_F(ScriptTimerTest, ADueTimerFiresOnceAndGoesUnlessItRepeats) {
    GameFolder game;
    ASSERT_TRUE(game.openLog());
    addTimer(L"once", 1500ms, 1000, false);
    addTimer(L"again", 1500ms, 1000, true);
    addTimer(L"later", 0ms, 1000, false);

    objects().UpdateEntities();
    EXPECT_EQ(timerNames(), (std::vector<std::wstring>{L"again", L"later"}));
    const ScriptTimer& again = Core::SysVars()->scriptTimers.front();
    EXPECT_TRUE(again.fired);
    // The start was 1500 ms back, so less than 500 ms now proves that firing set it anew. Without
    // that, a repeating timer would be due again on the next update.
    EXPECT_LT(std::chrono::steady_clock::now() - again.start, 500ms);

    objects().UpdateEntities(); // restarted: not due again yet
    const std::string log = game.closeLog();
    // Searching for the leading digits 15 accepts 1500 to 1599 ms, which allows for the time
    // between adding the timer and the update.
    EXPECT_EQ(countOf(log, "[UpdateEntities] exec timer func. name:once, passedDuration:15"), 1u);
    EXPECT_EQ(countOf(log, "exec timer func. name:again"), 1u);
    EXPECT_EQ(countOf(log, "name:later"), 0u);
}

TEST_F(ScriptTimerTest, ATimerDueDuringTheMessageBoxScriptFiresAfterIt) {
    Core::SysVars()->msgboxScript = L"msgbox.txt";
    ParserMgr::GetInstance()->PushNewParser(L"msgbox.txt", L"", ScriptType::MSGBOX);
    addTimer(L"waiting", 1500ms, 1000, false);
    objects().UpdateEntities();
    // The timer is overdue but neither run nor dropped while the message box parser is on top.
    EXPECT_EQ(timerNames(), std::vector<std::wstring>{L"waiting"});

    ParserMgr::GetInstance()->PopBackParser();
    // The name in msgboxScript is still set, so it alone does not hold the timer back; once the
    // parser is popped, the timer fires and goes.
    objects().UpdateEntities();
    EXPECT_TRUE(timerNames().empty());
}

TEST_F(ScriptTimerTest, TheEditorKeepsNoTimers) {
    gameMode(false);
    // This timer repeats and is not due, so neither firing nor expiry can explain its removal: the
    // update in editor mode empties the whole list.
    addTimer(L"later", 0ms, 1000, true);
    objects().UpdateEntities();
    EXPECT_TRUE(timerNames().empty());
}

// ---- burial and removal -----------------------------------------------------------------------------

TEST_F(ObjMgrTest, DeadEntitiesAreBuriedByIdentityAndLoggedInNameOrder) {
    GameFolder game;
    ASSERT_TRUE(game.openLog());
    auto alive = registerProp(NType::CHARACTER, L"alive", 1);
    registerProp(NType::CHARACTER, L"b", 1)->setDead(true);
    // Two dead entities share the empty name, in different layers. Both must go, each from its own
    // layer.
    registerProp(NType::SOUND_EFFECT, L"", 1)->setDead(true);
    auto replay = registerProp(NType::SYS_BUTTON, L"_*backlog_voice1", 1);
    replay->setDead(true);
    registerProp(NType::BACKGROUND, L"a", 2)->setDead(true);
    registerProp(NType::SOUND_EFFECT, L"", 2)->setDead(true);
    auto late = registerProp(NType::CHARACTER, L"late", 2);

    objects().RemoveDead();
    // The replay button is dead too, yet it stays registered, next to the living entity.
    EXPECT_EQ(entities().entityLayers.at(1), (std::vector<std::shared_ptr<NEntity>>{alive, replay}));
    EXPECT_EQ(entities().entityLayers.at(2), std::vector<std::shared_ptr<NEntity>>{late});

    objects().RemoveDead(); // nothing more to bury: nothing logged
    const std::string log = game.closeLog();
    // One report covers both layers and is sorted by name: 'a' from layer 2 comes before 'b' from
    // layer 1, and the two empty names come first.
    EXPECT_EQ(countOf(log,
                      "\nBuryEntities\nremoved:'' (ntype:6) \nremoved:'' (ntype:6) \nremoved:'a' (ntype:3) "
                      "\nremoved:'b' (ntype:2) \n\n"),
              1u);
    EXPECT_EQ(countOf(log, "BuryEntities"), 1u);
    EXPECT_EQ(countOf(log, "FAILED CHECK"), 0u);
}

TEST_F(ObjMgrTest, EmptiedLayersStayInTheRegistry) {
    registerProp(NType::CHARACTER, L"gone", 4)->setDead(true);
    objects().RemoveDead();
    // Asserted before the next line because at() throws when the layer's key is missing.
    ASSERT_EQ(entities().entityLayers.count(4), 1u);
    EXPECT_TRUE(entities().entityLayers.at(4).empty());
}

TEST_F(ObjMgrTest, GoingBackInTheEditorRemovesWhatTheLaterLinesMadeByIdentity) {
    GameFolder game;
    ASSERT_TRUE(game.openLog());
    gameMode(false);
    mainLineAt(3);
    auto early = registerProp(NType::SOUND_EFFECT, L"", 1);
    auto hero = registerProp(NType::CHARACTER, L"hero", 2);
    mainLineAt(7);
    registerProp(NType::SOUND_EFFECT, L"", 1);
    mainLineAt(8);
    registerProp(NType::CHARACTER, L"villain", 2);

    Core::RemoveEntitiesFromLine(5);
    EXPECT_EQ(entities().entityLayers.at(1), std::vector<std::shared_ptr<NEntity>>{early});
    EXPECT_EQ(entities().entityLayers.at(2), std::vector<std::shared_ptr<NEntity>>{hero});
    EXPECT_EQ(entities().entityLines.size(), 1u);
    EXPECT_EQ(entities().entityLines.count(3), 1u);
    EXPECT_EQ(ParserMgr::GetInstance()->MainParser()->getCurLine(), 5);

    const std::string log = game.closeLog();
    EXPECT_EQ(countOf(log, "ERROR"), 0u);
    EXPECT_EQ(countOf(log, "(Core::RemoveEntitiesFromLine) complete. line:5 \n"), 1u);
}

TEST_F(ObjMgrTest, RemovingEntitiesFromALineWaitsForTheNormalEngineState) {
    gameMode(false);
    mainLineAt(7);
    registerProp(NType::CHARACTER, L"hero", 2);
    Core::CoreVars()->engineState = EngineState::ENGINE_LOADING;
    Core::RemoveEntitiesFromLine(1);
    EXPECT_EQ(entities().entityLayers.at(2).size(), 1u);
}

TEST_F(ObjMgrTest, RemovingEveryEntityEmptiesBothMapsAndThePools) {
    GameFolder game;
    ASSERT_TRUE(game.openLog());
    gameMode(false);
    Core::texturePool = std::make_unique<ResourcePool<Texture>>();
    writeImage(game, "a.png", 4, kRed);
    std::shared_ptr<Texture> held;
    ASSERT_TRUE(Core::texturePool->getNewResource(held, L"Images/a.png", false));
    // Gives up the test's own handle, so that the texture is left to the pool when the removal
    // runs.
    held.reset();
    registerProp(NType::CHARACTER, L"hero", 2);

    objects().RemoveEntities();
    EXPECT_TRUE(entities().entityLayers.empty());
    EXPECT_TRUE(entities().entityLines.empty());
    EXPECT_EQ(Core::texturePool->size(), 0u);
    const std::string log = game.closeLog();
    // The maps are already counted as 0 here but the pool still as 1, so this message is written
    // after the maps are emptied and before the pool is.
    EXPECT_EQ(countOf(log, "[RemoveEntities] entity removal complete. entityLayers[]:0, entityLines[]:0, "
                           "tex-pool:1, font-pool:0\n"),
              1u);
    EXPECT_EQ(countOf(log, "[RemoveEntities] COMPLETE \n"), 1u);
}

// ---- the editor's consistency check -----------------------------------------------------------------

TEST_F(ObjMgrTest, AMismatchOfTheTwoMapsIsLoggedOnceWhenItStarts) {
    GameFolder game;
    ASSERT_TRUE(game.openLog());
    gameMode(false);
    registerProp(NType::CHARACTER, L"hero", 2);
    EXPECT_TRUE(objects().CheckEntitiesAreSane());
    // Empties one map behind the manager's back; the line record of the entity remains, and the
    // two no longer agree.
    entities().entityLayers.at(2).clear();
    for (int frameCount = 0; frameCount < 3; ++frameCount) {
        // The result stays true even with the mismatch, so the log is the only sign of it. The
        // check may run every frame because it reports the change from matching to not matching,
        // not the lasting condition.
        EXPECT_TRUE(objects().CheckEntitiesAreSane());
    }
    EXPECT_EQ(countOf(game.closeLog(), "mismatch of internal records"), 1u);
}

} // namespace
