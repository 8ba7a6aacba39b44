// The bg and cg commands run through the real parser in a game folder whose pictures are made here; what
// they put on the scene is read back from the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "unit/SceneTestSupport.h"
#include "unit/ScriptGameFolder.h"

using namespace kst;
using namespace kst::test;

namespace {

// Each picture is a single flat colour, so one pixel tells which picture is on top there. The
// backdrop shows where nothing was drawn.
const sf::Color kBackdrop(20, 20, 20);
const sf::Color kSky(0, 0, 255);
const sf::Color kHero(255, 0, 0);
const sf::Color kGhost(0, 255, 0);
const sf::Color kLow(255, 255, 255);
const sf::Color kTop(255, 255, 0);
const sf::Color kHigh(0, 255, 255);
constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 240;

class BackgroundCommandsTest : public ScriptGameTest {
protected:
    void SetUp() override {
        ScriptGameTest::SetUp();
        Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "kestrin test");
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        picture("sky.png", 32, 24, kSky);
        picture("hero.png", 40, 30, kHero);
        picture("g.png", 50, 50, kGhost);
        picture("low.png", 20, 20, kLow);
        picture("top.png", 40, 40, kTop);
        picture("high.png", 30, 30, kHigh);
    }
    // Undoes SetUp in reverse: the entities go first, while the textures and the window they are
    // drawn with still exist.
    void TearDown() override {
        CObjMgr::CloseInstance();
        Core::texturePool.reset();
        Core::pRenderWindow.reset();
        ScriptGameTest::TearDown();
    }
    // Gives the no-camera option the word that the scripts below write.
    Localisation localisation() const override {
        Localisation words;
        words.options["noCamera"] = "nocam";
        return words;
    }

    void picture(const std::string& name, unsigned width, unsigned height, sf::Color colour) const {
        std::filesystem::create_directories(path("Images"));
        sf::Image image;
        image.create(width, height, colour);
        ASSERT_TRUE(image.saveToFile(path("Images/" + name).string()));
    }

    static sf::Image drawnFrame() { return drawnScene(kBackdrop); }
    static std::shared_ptr<NEntity> named(const std::wstring& name) {
        return CmdHandlers::getEntityWithName(name);
    }
    // The name has to belong to an existing sprite: the cast is not checked, and a missing entity
    // would be a null pointer here.
    static sSprite& stateOf(const std::wstring& name) {
        return std::static_pointer_cast<NSprite>(named(name))->getSpriteStates().getCurrent();
    }
};

struct PixelCase {
    const char* what;
    unsigned x;
    unsigned y;
    sf::Color colour;
};

// The coordinates have to lie inside the frame, since getPixel does not handle others; the last
// valid ones are width - 1 and height - 1.
void expectPixels(const sf::Image& frame, const std::vector<PixelCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(frame.getPixel(c.x, c.y), c.colour) << c.what << " at (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(BackgroundCommandsTest, TheSceneShowsWhatTheScriptPlaced) {
    run(lines({
        L"cg high high.png 160 120 5",
        L"bg sky sky.png",
        L"cg hero hero.png 100 80 3",
        L"cg0 ghost g.png 0 0 2",
        L"cg low low.png 90 70 1",
        L"cg top top.png 130 100 3",
    }));

    // The probes follow from the rectangles: hero covers x 100 to 139 and y 80 to 109, top starts
    // at (130, 100), and high starts at (160, 120). So (135, 105) lies in hero and top, which
    // share layer 3, and the later line wins. At (165, 125) high wins over top by its layer. The
    // 32 x 24 sky has to be stretched tenfold to reach all four corners.
    expectPixels(drawnFrame(), {
                                   {"background's top-left corner", 0, 0, kSky},
                                   {"background's top-right corner", kWidth - 1, 0, kSky},
                                   {"background's bottom-left corner", 0, kHeight - 1, kSky},
                                   {"background's bottom-right corner", kWidth - 1, kHeight - 1, kSky},
                                   {"the transparent ghost", 20, 20, kSky},
                                   {"the character's top-left pixel", 100, 80, kHero},
                                   {"left of the character", 99, 100, kSky},
                                   {"above the character", 120, 79, kSky},
                                   {"layer 1 under layer 3", 105, 85, kHero},
                                   {"layer 1 where nothing covers it", 92, 72, kLow},
                                   {"later in the same layer on top", 135, 105, kTop},
                                   {"layer 5 above layer 3 though written first", 165, 125, kHigh},
                                   {"the character where nothing covers it", 125, 85, kHero},
                               });

    // The origin is centred without moving the picture.
    EXPECT_EQ(stateOf(L"hero").getOrigin(), sf::Vector2f(20, 15));
    // The position is that of the origin: 100 + 40 / 2 = 120 and 80 + 30 / 2 = 95, which leaves
    // the top-left corner at the written (100, 80).
    EXPECT_EQ(stateOf(L"hero").getPosition(), sf::Vector2f(120, 95));
    // cg0 places the picture with alpha 0, so it exists in its layer but the sky shows through it.
    EXPECT_EQ(named(L"ghost")->getColor().a, 0);
    EXPECT_EQ(named(L"sky")->getType(), NType::BACKGROUND);
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"ghost"), 2);
}

TEST_F(BackgroundCommandsTest, ClearInTheEditorTakesThePicturesOffTheScene) {
    editorMode();
    run(lines({L"bg sky sky.png", L"cg hero hero.png 100 80 3", L"clear"}));

    expectPixels(drawnFrame(), {{"where the background was", 0, 0, kBackdrop},
                                {"where the character was", 100, 80, kBackdrop}});
}

TEST_F(BackgroundCommandsTest, ALaterLineGivesTheSameEntityANewPicture) {
    picture("night.png", 32, 24, kHero);
    editorMode();
    auto main = run(lines({L"bg sky sky.png", L"bg sky night.png"}));

    // The second line reuses the entity of that name instead of adding another background.
    EXPECT_EQ(CmdHandlers::getEntitiesWithNType(NType::BACKGROUND).size(), 1u);
    EXPECT_EQ(drawnFrame().getPixel(5, 5), kHero);
    // The entity keeps its look per script line, so going back to the line that created it brings
    // the first picture back.
    main->setCurLine(named(L"sky")->getCreatedLineNo());
    EXPECT_EQ(drawnFrame().getPixel(5, 5), kSky);
}

TEST_F(BackgroundCommandsTest, ALaterLineWithAnotherLayerMovesThePicture) {
    run(lines({L"cg hero hero.png 100 80 3", L"cg top top.png 100 80 4", L"cg hero hero.png 100 80 5"}));

    // The layer is known both to the scene and to the entity, and the two have to agree after the
    // move.
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"hero"), 5);
    EXPECT_EQ(named(L"hero")->getLayer(), 5);
    // Both pictures start at (100, 80), but hero is 30 high and top 40. Row 90 lies in both, while
    // row 115 is below hero's last row, 109.
    expectPixels(drawnFrame(), {{"the moved character over the one in layer 4", 110, 90, kHero},
                                {"layer 4 where the character does not reach", 135, 115, kTop}});
}

TEST_F(BackgroundCommandsTest, ABackgroundLineOnACharacterRefitsItAndKeepsItsKind) {
    run(lines({L"cg hero hero.png 100 80 5", L"bg hero sky.png"}));

    auto hero = named(L"hero");
    ASSERT_TRUE(hero);
    // The name was first used by a character, and that kind stays; only the layer and the fit
    // become those of a background.
    EXPECT_EQ(hero->getType(), NType::CHARACTER);
    EXPECT_EQ(hero->getLayer(), 0);
    expectPixels(drawnFrame(),
                 {{"top-left corner", 0, 0, kSky}, {"bottom-right corner", kWidth - 1, kHeight - 1, kSky}});
}

TEST_F(BackgroundCommandsTest, NumbersAndOptionsAreReadFromTheirPlaces) {
    run(lines({
        L"cg a hero.png 12.5 7 2.7",
        L"bg b sky.png nocam",
        L"cg c hero.png 0 0 1 nocam",
        L"cg d hero.png 0 0 1 nocam extra",
        L"cg e \"hero.png\" 0 0 1",
    }));

    ASSERT_TRUE(named(L"a"));
    // Position minus origin is the top-left corner as written, fraction included.
    EXPECT_EQ(stateOf(L"a").getPosition() - stateOf(L"a").getOrigin(), sf::Vector2f(12.5f, 7));
    // The layer 2.7 is cut to 2, not rounded to 3.
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"a"), 2);
    EXPECT_TRUE(named(L"a")->isInCamera());
    EXPECT_FALSE(named(L"b")->isInCamera());
    // c and d differ only in the extra word: the option counts when it ends the line and is
    // ignored when something follows it.
    EXPECT_FALSE(named(L"c")->isInCamera());
    EXPECT_TRUE(named(L"d")->isInCamera());
    EXPECT_TRUE(named(L"e"));
}

TEST_F(BackgroundCommandsTest, RefusedLinesLeaveTheSceneAsItWas) {
    // Takes the name for a textbox, so the bg line below meets an entity of a kind it may not
    // change.
    registerProp(NType::TEXTBOX, L"box", 0);
    // Opened before the script runs, so that it holds the messages of the refused lines.
    LogFile log;
    run(lines({
        L"cg hero hero.png 100 80 3",
        L"bg box sky.png",
        L"cg bad hero.png 0 0 abc",
        L"cg lost missing.png 0 0 1",
        L"cg hero missing.png 10 10 3",
    }));

    // The refused lines fail for different reasons: a name in use by a textbox, a layer that is
    // not a number, and a missing picture for a new name. None of them may leave a new or changed
    // entity behind.
    EXPECT_EQ(named(L"box")->getType(), NType::TEXTBOX);
    EXPECT_FALSE(named(L"bad"));
    EXPECT_FALSE(named(L"lost"));
    // The failed reload puts the previous look back.
    EXPECT_EQ(stateOf(L"hero").getPosition() - stateOf(L"hero").getOrigin(), sf::Vector2f(100, 80));
    // The corner still shows the old picture, so the failed line changed neither hero's place nor
    // its texture.
    EXPECT_EQ(drawnFrame().getPixel(100, 80), kHero);
    const std::string text = log.contents();
    EXPECT_NE(text.find("ERROR. (HandleCG_InsRm) name:'box' is being used by a textbox"), std::string::npos);
    EXPECT_NE(text.find("WARNING. TOKEN NOT A NUMBER"), std::string::npos);
}

} // namespace
