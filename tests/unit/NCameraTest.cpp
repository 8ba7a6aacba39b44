/*
 * Checks how the camera keeps its changes by script line and how its transform reaches the
 * entities drawn through it. The first two tests use the shared camera that ExecuteCameraReset
 * sets up, and the rest build their own to push states directly. The fixture opens an 800 by 600
 * window, so an untouched camera has its origin and position at the centre, (400, 300), and the
 * expected positions count from there.
 */
#include <gtest/gtest.h>

#include "80.Obj/Entity/EntityRenderStates.h"
#include "80.Obj/Entity/NCamera.h"
#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "unit/EntityFixture.h"

using namespace kst;

namespace {

class NCameraTest : public test::EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        openWindow(800, 600);
        image("hero.png", 10, 10);
    }
    // The cast is unchecked, so ExecuteCameraReset must have run first in the test.
    NCamera& camera() { return static_cast<NCamera&>(*Core::Entities()->pCamera); }
};

TEST_F(NCameraTest, AFreshCameraIsCentredOnTheViewAndMovesNothing) {
    editorAt(4);
    CmdHandlers::ExecuteCameraReset({});
    ASSERT_NE(dynamic_cast<NCamera*>(Core::Entities()->pCamera.get()), nullptr);
    EXPECT_EQ(camera().getName(), L"qv_sys_camera");
    EXPECT_EQ(camera().getType(), NType::SYS_CAMERA);
    EXPECT_TRUE(camera().getSpriteStates().empty());
    EXPECT_EQ(camera().getCreatedLineNo(), -1);
    sSprite* state = camera().getCurActiveEntity();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getOrigin(), sf::Vector2f(400.0f, 300.0f));
    // Origin and position are equal, so they cancel out and points stay where they are.
    EXPECT_EQ(state->getTransform().transformPoint(123.0f, 45.0f), sf::Vector2f(123.0f, 45.0f));
}

TEST_F(NCameraTest, InCameraEntitiesGoThroughItsTransform) {
    editorAt(4);
    CmdHandlers::ExecuteCameraReset({});
    NSprite hero(NType::CHARACTER, L"hero", 1);
    NSprite menu(NType::CHARACTER, L"menu", 1);
    ASSERT_TRUE(hero.setCurTexture(L"hero.png", false));
    ASSERT_TRUE(menu.setCurTexture(L"hero.png", false));
    menu.setInCamera(false);

    sf::Transformable* view = CTweenMgr::GetInstance()->pushGetTransformable(&camera());
    ASSERT_NE(view, nullptr);
    view->move(50.0f, 20.0f);
    EXPECT_EQ(entityTransform(hero).transformPoint(0.0f, 0.0f), sf::Vector2f(50.0f, 20.0f));
    EXPECT_EQ(entityTransform(menu).transformPoint(0.0f, 0.0f), sf::Vector2f(0.0f, 0.0f));

    // Turning and zooming pivot about the view's centre.
    view->setPosition(400.0f, 300.0f);
    view->setRotation(90.0f);
    view->setScale(2.0f, 2.0f);
    sf::Transform transform = entityTransform(hero);
    sf::Vector2f centre = transform.transformPoint(400.0f, 300.0f);
    EXPECT_NEAR(centre.x, 400.0f, 1e-3);
    EXPECT_NEAR(centre.y, 300.0f, 1e-3);
    // This point is 10 right of the centre. Scaling makes that 20, and turning by 90 degrees with
    // y pointing down swings it below the centre, to (400, 320).
    sf::Vector2f right = transform.transformPoint(410.0f, 300.0f);
    EXPECT_NEAR(right.x, 400.0f, 1e-3);
    EXPECT_NEAR(right.y, 320.0f, 1e-3);
}

TEST_F(NCameraTest, ASecondChangeOnTheSameEditorLineStartsFromTheLineBefore) {
    editorAt(10);
    NCamera lens;
    lens.pushNewState(10).move(5.0f, 0.0f);
    editorAt(20);
    lens.pushNewState(20).move(10.0f, 0.0f);
    lens.pushNewState(20).move(0.0f, 7.0f);
    EXPECT_EQ(lens.getSpriteStates().size(), 2u);
    EXPECT_EQ(lens.getCurActiveEntity()->getPosition(), sf::Vector2f(405.0f, 307.0f));
    editorAt(15);
    lens.Update();
    EXPECT_EQ(lens.getCurActiveEntity()->getPosition(), sf::Vector2f(405.0f, 300.0f));
}

TEST_F(NCameraTest, GameModeChangesBuildOnEachOther) {
    gameWithStartLine(0);
    NCamera lens;
    lens.pushNewState(3).move(5.0f, 0.0f);
    // The same line twice adds up here; under the editor's rule the move by 5 would be lost.
    lens.pushNewState(3).move(0.0f, 7.0f);
    EXPECT_EQ(lens.getCurActiveEntity()->getPosition(), sf::Vector2f(405.0f, 307.0f));
}

TEST_F(NCameraTest, InTheEditorItsOriginFollowsTheView) {
    editorAt(1);
    NCamera lens;
    // The view changes after the camera was made, so Update has to move origin and position
    // together to the new centre; moving just one would shift the picture.
    Core::pRenderWindow->setView(sf::View(sf::FloatRect(0.0f, 0.0f, 1000.0f, 500.0f)));
    lens.Update();
    EXPECT_EQ(lens.getCurActiveEntity()->getOrigin(), sf::Vector2f(500.0f, 250.0f));
    EXPECT_EQ(lens.getCurActiveEntity()->getTransform().transformPoint(1.0f, 2.0f), sf::Vector2f(1.0f, 2.0f));
}

} // namespace
