/*
 * Checks how a sprite state loads still images and named animations, steps through frames by time,
 * keeps its states per script line in the editor, and turns position, origin, parent, colour and
 * camera into what is drawn. An animation is registered with defineAnimation and then loaded
 * through the same loadTextureFromFile call as an image. The tests hand stepAnimationAt computed
 * times, so none of them sleeps. The mode matters: gameWithStartLine lets animations run, while
 * editorAt freezes them and decides which state is active. Some tests end at the log, others at
 * pixels read back from a texture or the window.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "80.Obj/Entity/EntityRenderStates.h"
#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "unit/EntityFixture.h"

using namespace kst;
using namespace std::chrono_literals;

namespace {

class NSpriteTest : public test::EntityFixture {
protected:
    // The base fixture has to be set up first, because image() is one of its helpers. Each test
    // can then count on three 4x4 pictures.
    void SetUp() override {
        EntityFixture::SetUp();
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            image(name, 4, 4);
        }
    }

    // The image names the state shows, first the one it starts with, then one per step of `step`.
    static std::vector<std::wstring> framesShown(sSprite& state, int steps, std::chrono::milliseconds step) {
        // Frames are told apart by the address of their texture, so a definition must not use one
        // texture under two names: the later name would win. A texture that belongs to no frame
        // gives an empty name, as operator[] adds a default entry, and the comparison in the test
        // then fails.
        std::map<const sf::Texture*, std::wstring> names;
        for (const auto& frame : state.getFrames()) {
            names[frame.texture.get()] = frame.imageName;
        }
        std::vector<std::wstring> shown{names[shownTexture(state)]};
        // Time is counted from the state's own frame start and not from the clock, so a step of
        // 100 ms lands exactly on a frame boundary on a slow machine too.
        auto now = state.getFrameStart();
        for (int i = 0; i < steps; ++i) {
            now += step;
            state.stepAnimationAt(now);
            shown.push_back(names[shownTexture(state)]);
            // The index has to stay within the frames after a run has ended as well, since callers
            // keep stepping. With no frames there is no valid index to ask for.
            int frames = static_cast<int>(state.getFrames().size());
            if (frames > 0) {
                EXPECT_GE(state.getFrameIndex(), 0);
                EXPECT_LT(state.getFrameIndex(), frames);
            }
        }
        return shown;
    }
    // The cast reaches SFML's own getTexture, the raw pointer that is really drawn. The getTexture
    // of sSprite returns the owning pointer instead, so comparing the two shows whether the drawn
    // picture and the held one agree.
    static const sf::Texture* shownTexture(const sSprite& state) {
        return static_cast<const sf::Sprite&>(state).getTexture();
    }
};

// A definition is a flat list: the mode, an optional loop count such as "x2", then image names,
// each of which may be followed by its duration in milliseconds.
struct AnimationCase {
    const char* what;
    std::vector<std::wstring> definition;
    std::vector<std::wstring> shown; // the first frame, then one per 100 ms step
};

TEST_F(NSpriteTest, ThreeFrameAnimationsStepThroughTheirFrames) {
    // The end differs by mode. Mode 0 returns to a.png, while a counted loop stays where its last
    // run ended: "x2" shows a b c a b c and then holds c. In mode 2 one run is the way there and
    // back, so "x1" shows a b c b a and holds a; the end frames are not doubled at the turns.
    const std::vector<AnimationCase> cases = {
        {"once ends on its first frame and stops",
         {L"0", L"a.png", L"100", L"b.png", L"100", L"c.png", L"100"},
         {L"a.png", L"b.png", L"c.png", L"a.png", L"a.png", L"a.png"}},
        {"loop starts again after the last frame",
         {L"1", L"a.png", L"100", L"b.png", L"100", L"c.png", L"100"},
         {L"a.png", L"b.png", L"c.png", L"a.png", L"b.png", L"c.png", L"a.png"}},
        {"two loops stay on the last frame",
         {L"1", L"x2", L"a.png", L"100", L"b.png", L"100", L"c.png", L"100"},
         {L"a.png", L"b.png", L"c.png", L"a.png", L"b.png", L"c.png", L"c.png", L"c.png"}},
        {"back and forth turns at both ends",
         {L"2", L"a.png", L"100", L"b.png", L"100", L"c.png", L"100"},
         {L"a.png", L"b.png", L"c.png", L"b.png", L"a.png", L"b.png", L"c.png", L"b.png"}},
        {"one back-and-forth run stays on the first frame",
         {L"2", L"x1", L"a.png", L"100", L"b.png", L"100", L"c.png", L"100"},
         {L"a.png", L"b.png", L"c.png", L"b.png", L"a.png", L"a.png", L"a.png"}},
        {"an unknown mode plays once",
         {L"7", L"a.png", L"100", L"b.png", L"100", L"c.png", L"100"},
         {L"a.png", L"b.png", L"c.png", L"a.png", L"a.png"}},
    };
    // Animations only move in the player; in the editor each expected list would be its first
    // frame repeated.
    gameWithStartLine(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name is defined anew in each round, so the load must use the latest definition
        // and not one remembered from the round before.
        defineAnimation(L"walk", c.definition);
        sSprite state;
        ASSERT_TRUE(state.loadTextureFromFile(L"walk", false));
        // The first entry is recorded before any step, hence one step fewer than entries: six
        // names need five steps, 500 ms in all.
        EXPECT_EQ(framesShown(state, static_cast<int>(c.shown.size()) - 1, 100ms), c.shown);
    }
}

TEST_F(NSpriteTest, AFrameStaysForItsDuration) {
    gameWithStartLine(0);
    // Seen at 0, 100 and 200 ms, a.png is still within its 300 ms. At exactly 300 ms b.png is due,
    // at 400 ms the loop is back at a.png, which also covers 500 ms.
    defineAnimation(L"walk", {L"1", L"a.png", L"300", L"b.png", L"100"});
    sSprite state;
    ASSERT_TRUE(state.loadTextureFromFile(L"walk", false));
    // a stays 300 ms, b 100 ms.
    EXPECT_EQ(framesShown(state, 5, 100ms),
              (std::vector<std::wstring>{L"a.png", L"a.png", L"a.png", L"b.png", L"a.png", L"a.png"}));
}

TEST_F(NSpriteTest, DurationsGoToTheFrameBeforeThem) {
    struct Case {
        std::vector<std::wstring> definition;
        std::vector<int> durations;
    };
    // A frame named before any duration gets 0, as in {0, 200}. Later frames without a usable
    // number inherit the last good one: after 150, both "0" and "-5" are ignored, so b.png keeps
    // 150, and c.png with no number gets 150 as well.
    const std::vector<Case> cases = {
        {{L"2", L"a.png", L"b.png", L"200"}, {0, 200}},
        {{L"1", L"a.png", L"150", L"b.png", L"0", L"c.png"}, {150, 150, 150}},
        {{L"1", L"a.png", L"150", L"b.png", L"-5"}, {150, 150}},
    };
    for (const auto& c : cases) {
        defineAnimation(L"walk", c.definition);
        sSprite state;
        ASSERT_TRUE(state.loadTextureFromFile(L"walk", false));
        std::vector<int> durations;
        for (const auto& frame : state.getFrames()) {
            durations.push_back(frame.durationMs);
        }
        EXPECT_EQ(durations, c.durations);
    }
}

// Loading is all or nothing. Even the last definition, whose first frame does exist, must not
// leave that frame behind.
TEST_F(NSpriteTest, BadDefinitionsLeaveTheStateAsItWas) {
    const std::vector<std::vector<std::wstring>> bad = {
        {L"1"},                       // the mode alone
        {L"1", L"100", L"200"},       // durations without a frame
        {L"1", L"x2"},                // a loop count without a frame
        {L"1", L"a.png", L"gone.png"} // a frame that does not exist
    };
    gameWithStartLine(0);
    sSprite state;
    // A good still image is loaded first, so that each failed load has a picture and a file name
    // to preserve.
    ASSERT_TRUE(state.loadTextureFromFile(L"c.png", false));
    for (const auto& definition : bad) {
        defineAnimation(L"broken", definition);
        EXPECT_FALSE(state.loadTextureFromFile(L"broken", false));
        EXPECT_TRUE(state.getFrames().empty());
        EXPECT_EQ(state.getFilename(), L"c.png");
        // With no frames, even a step of a whole second must leave the drawn texture equal to the
        // held one.
        state.stepAnimationAt(state.getFrameStart() + 1000ms);
        EXPECT_EQ(shownTexture(state), state.getTexture().get());
    }
    // Only the fourth definition names a missing picture. Its log line carries the Images/ folder,
    // unlike the one for a still image, which gives the bare name.
    EXPECT_NE(log().find("ERROR. animation texture does not exist:Images/gone.png"), std::string::npos);
}

TEST_F(NSpriteTest, AStillImageReplacesTheAnimation) {
    gameWithStartLine(0);
    defineAnimation(L"walk", {L"1", L"a.png", L"100", L"b.png", L"100"});
    sSprite state;
    ASSERT_TRUE(state.loadTextureFromFile(L"walk", false));
    EXPECT_TRUE(state.isAnimated());
    // The file name of an animated state is the animation's name, not that of the frame being
    // shown.
    EXPECT_EQ(state.getFilename(), L"walk");
    ASSERT_TRUE(state.loadTextureFromFile(L"c.png", false));
    EXPECT_FALSE(state.isAnimated());
    EXPECT_EQ(state.getFilename(), L"c.png");
}

TEST_F(NSpriteTest, AMissingImageKeepsThePictureAndIsLogged) {
    sSprite state;
    ASSERT_TRUE(state.loadTextureFromFile(L"a.png", false));
    // Comparing the pointer, not just the look, proves that the failed load kept the very same
    // texture object. An empty name fails in the same way.
    auto before = state.getTexture();
    EXPECT_FALSE(state.loadTextureFromFile(L"gone.png", false));
    EXPECT_EQ(state.getTexture(), before);
    EXPECT_FALSE(state.loadTextureFromFile(L"", false));
    EXPECT_NE(log().find("ERROR. texture does not exist:gone.png"), std::string::npos);
}

TEST_F(NSpriteTest, TheEditorShowsAnimationsFrozen) {
    editorAt(5);
    defineAnimation(L"walk", {L"1", L"a.png", L"100", L"b.png", L"100"});
    sSprite state;
    ASSERT_TRUE(state.loadTextureFromFile(L"walk", false));
    // 500 ms is well past the 100 ms of the first frame, so an index of 0 can only come from the
    // freeze.
    state.stepAnimationAt(state.getFrameStart() + 500ms);
    EXPECT_EQ(state.getFrameIndex(), 0);
}

TEST_F(NSpriteTest, AStateWithoutTextureIsReportedOncePerOccurrence) {
    editorAt(3);
    NSprite hero(NType::CHARACTER, L"hero", 1);
    // Five updates and five queries ask for the missing picture ten times but may log it once.
    // Setting a picture arms the report again, so the blank state put in later adds exactly one
    // more line, which makes two.
    for (int frame = 0; frame < 5; ++frame) {
        hero.Update();
        EXPECT_EQ(hero.getCurActiveEntity(), nullptr);
    }
    ASSERT_TRUE(hero.setCurTexture(L"a.png", false));
    EXPECT_NE(hero.getCurActiveEntity(), nullptr);
    // It starts again with a later state that has no picture.
    hero.getSpriteStates().getCurrent() = sSprite();
    EXPECT_EQ(hero.getCurActiveEntity(), nullptr);
    EXPECT_EQ(hero.getCurActiveEntity(), nullptr);
    EXPECT_EQ(test::countOf(log(), "sprite:hero has no texture loaded"), 2u);
}

TEST_F(NSpriteTest, EditorStatesPerLine) {
    editorAt(12);
    NSprite sky(NType::BACKGROUND, L"sky", 0);
    // In the editor a sprite records the line being edited when it is constructed, here 12.
    EXPECT_EQ(sky.getCreatedLineNo(), 12);
    ASSERT_TRUE(sky.setCurTexture(L"a.png", false));
    editorAt(20);
    sky.pushGetNewActiveEntity(20)->loadTextureFromFile(L"b.png", false);
    // A second change on the same line builds on the first.
    sky.pushGetNewActiveEntity(20)->setPosition(5.0f, 0.0f);
    EXPECT_EQ(sky.getSpriteStates().size(), 2u);
    EXPECT_EQ(sky.getCurActiveEntity()->getFilename(), L"b.png");
    editorAt(15);
    EXPECT_EQ(sky.getCurActiveEntity()->getFilename(), L"a.png");
    EXPECT_EQ(sky.getSpriteStates().size(), 1u);
}

TEST_F(NSpriteTest, ThePlayerRecordsItsFirstStateAtKeyOne) {
    gameWithStartLine(0);
    NSprite hero(NType::CHARACTER, L"hero", 1);
    // The start line is 0, yet the sprite reports 1; the player does not record the current line
    // as the editor does.
    EXPECT_EQ(hero.getCreatedLineNo(), 1);
}

TEST_F(NSpriteTest, PlacedAtAPointThenCentredTheTopLeftStaysThere) {
    image("hero.png", 40, 30);
    editorAt(1);
    NSprite hero(NType::CHARACTER, L"hero", 5);
    ASSERT_TRUE(hero.setCurTexture(L"hero.png", false));
    sSprite* state = hero.getCurActiveEntity();
    state->setPosition(100.0f, 80.0f);
    // Centring moves the origin to (20, 15), half of 40x30, and has to shift the position by the
    // same amount, to (120, 95). Otherwise the picture would jump up and left by half its size.
    // Scaled by two, it then spans 80x60 around that point.
    CTweenMgr::GetInstance()->centreOrigin(&hero);
    EXPECT_EQ(state->getOrigin(), sf::Vector2f(20.0f, 15.0f));
    sf::FloatRect bounds = state->getGlobalBounds();
    EXPECT_FLOAT_EQ(bounds.left, 100.0f);
    EXPECT_FLOAT_EQ(bounds.top, 80.0f);
    // Zooming now scales about the centre.
    state->setScale(2.0f, 2.0f);
    bounds = state->getGlobalBounds();
    EXPECT_FLOAT_EQ(bounds.left + bounds.width / 2.0f, 120.0f);
    EXPECT_FLOAT_EQ(bounds.top + bounds.height / 2.0f, 95.0f);
}

TEST_F(NSpriteTest, OriginMovesKeepThePositionUnderScale) {
    sSprite state;
    state.setScale(2.0f, 3.0f);
    state.setPosition(10.0f, 10.0f);
    sf::Vector2f before = state.getTransform().transformPoint(7.0f, 5.0f);
    // The shift of the position is the change of origin times the scale: (4*2, 2*3) = (8, 6),
    // which takes (10, 10) to (18, 16). The local point (7, 5) is at (24, 25) both before and
    // after.
    CTweenMgr::setOriginKeepPosition(&state, sf::Vector2f(4.0f, 2.0f));
    EXPECT_EQ(state.getTransform().transformPoint(7.0f, 5.0f), before);
    EXPECT_EQ(state.getPosition(), sf::Vector2f(18.0f, 16.0f));
}

TEST_F(NSpriteTest, ABackgroundIsStretchedToTheWindow) {
    // The window has to be open before the load, since the stretched size is taken from it.
    openWindow(64, 48);
    image("wide.png", 32, 16, sf::Color(0, 0, 255));
    sSprite state;
    ASSERT_TRUE(state.loadTextureFromFile(L"wide.png", true));
    // The texture itself is made 64x48 instead of the sprite being scaled, so the texture
    // rectangle must grow with it. Pixel (63, 47) is the far corner and shows that the filling
    // reaches the edge.
    EXPECT_EQ(state.getTexture()->getSize(), sf::Vector2u(64, 48));
    EXPECT_EQ(state.getTextureRect(), sf::IntRect(0, 0, 64, 48));
    EXPECT_EQ(state.getTexture()->copyToImage().getPixel(63, 47), sf::Color(0, 0, 255));
}

TEST_F(NSpriteTest, AChildTakesItsParentsTransformAndColour) {
    editorAt(1);
    auto parent = std::make_shared<NSprite>(NType::CHARACTER, L"ch1", 1);
    auto child = std::make_shared<NSprite>(NType::CHARACTER, L"ch2", 1);
    ASSERT_TRUE(parent->setCurTexture(L"a.png", false));
    ASSERT_TRUE(child->setCurTexture(L"b.png", false));
    // The parent is found by name among the entities in the layers, so both sprites have to be in
    // one before anything asks for the child's transform.
    Core::Entities()->entityLayers[1] = {parent, child};

    parent->getCurActiveEntity()->setPosition(100.0f, 50.0f);
    parent->getCurActiveEntity()->setScale(2.0f, 2.0f);
    parent->setColor(sf::Color(10, 20, 30, 40));
    child->getCurActiveEntity()->setPosition(5.0f, 5.0f);
    child->getCurActiveEntity()->setParentName(L"ch1");
    // Out of the camera, the states hold the parent's transform alone, and the expected numbers
    // stay simple.
    child->setInCamera(false);

    sf::RenderStates states = entityRenderStates(*child);
    sf::Transform drawn = states.transform * child->getCurActiveEntity()->getTransform();
    // The child's corner sits at (5, 5) in the parent's space. The parent doubles that and adds
    // its own position: (100 + 10, 50 + 10) = (110, 60).
    EXPECT_EQ(drawn.transformPoint(0.0f, 0.0f), sf::Vector2f(110.0f, 60.0f));
    EXPECT_EQ(child->getColor(), sf::Color(10, 20, 30, 40));

    // A child whose parent has gone dies at its next update.
    Core::Entities()->entityLayers[1] = {child};
    child->Update();
    EXPECT_TRUE(child->isDead());
}

TEST_F(NSpriteTest, OnlyPictureKindsTakeAColour) {
    editorAt(1);
    NSprite cursor(NType::SYS_MOUSE_CURSOR, L"cursor", -1);
    ASSERT_TRUE(cursor.setCurTexture(L"a.png", false));
    cursor.setColor(sf::Color(1, 2, 3, 4));
    // The cursor ignores the colour and keeps white, which leaves its picture untinted. A plain
    // entity has no picture to ask, so it answers with transparent black and logs a warning with
    // its name.
    EXPECT_EQ(cursor.getColor(), sf::Color::White);
    NEntity plain(NType::PARTICLE, L"sparks");
    EXPECT_EQ(plain.getColor(), sf::Color(0, 0, 0, 0));
    EXPECT_NE(log().find("[NEntity::getColor] WARNING. trying to reference nullptr. name:sparks"),
              std::string::npos);
}

TEST_F(NSpriteTest, DrawnThroughTheCameraUnlessKeptOutOfIt) {
    openWindow(64, 64);
    image("red.png", 8, 8, sf::Color::Red);
    editorAt(1);
    CmdHandlers::ExecuteCameraReset({});
    auto inCamera = std::make_shared<NSprite>(NType::CHARACTER, L"in", 1);
    auto outside = std::make_shared<NSprite>(NType::CHARACTER, L"out", 1);
    for (const auto& sprite : {inCamera, outside}) {
        ASSERT_TRUE(sprite->setCurTexture(L"red.png", false));
        sprite->getCurActiveEntity()->setPosition(4.0f, 4.0f);
    }
    outside->setInCamera(false);
    auto* cameraState = Core::Entities()->pCamera->getCurActiveEntity();
    // Moving the camera state shifts what is drawn through it by the same amount. The 8x8 square
    // at (4, 4) covers rows 4 to 11 when kept out of the camera and rows 34 to 41 inside it; row
    // 20 lies between the two and must stay black.
    cameraState->move(0.0f, 30.0f);

    Core::pRenderWindow->clear(sf::Color::Black);
    inCamera->Draw(1);
    outside->Draw(1);
    // The frame is copied before any display() call, because the content of the back buffer is
    // undefined after a swap.
    sf::Texture frame;
    ASSERT_TRUE(frame.create(64, 64));
    frame.update(*Core::pRenderWindow);
    sf::Image pixels = frame.copyToImage();
    EXPECT_EQ(pixels.getPixel(7, 7), sf::Color::Red);
    EXPECT_EQ(pixels.getPixel(7, 37), sf::Color::Red);
    EXPECT_EQ(pixels.getPixel(7, 20), sf::Color::Black);
}

} // namespace
