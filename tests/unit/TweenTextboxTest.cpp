// Text boxes as what tweens move and fade: their current text state, its letters and its skin.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <SFML/Graphics/Image.hpp>

#include "80.Obj/Sprite/sSprite.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "unit/TextScriptFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

// Fixture with a text box named msg, made by running script lines and already showing the text
// Hello. Tests change it through line() and compare positions and colours before and after.
class TweenTextboxTest : public TextScriptTest {
protected:
    void SetUp() override {
        TextScriptTest::SetUp();
        // A skip in the base set-up returns only from that function, so this one has to stop by
        // itself before it uses anything the base did not prepare.
        if (IsSkipped()) {
            return;
        }
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        run(lines({kMessageBox, kUseMessageBox}));
        box = textbox(L"msg");
        // A fatal failure here also keeps the test body from running, so the tests may use box
        // without checking it.
        ASSERT_NE(box, nullptr);
        box->PushNewText(L"Hello", false);
    }
    // Also runs after a skipped set-up; resetting an empty pointer does nothing.
    void TearDown() override {
        Core::texturePool.reset();
        TextScriptTest::TearDown();
    }
    // Parses one script line and runs its command, so its effect can be checked as soon as this
    // returns. The parser gets a copy, which leaves the caller's text alone.
    static void line(const std::wstring& text) {
        std::wstring copy = text;
        TokenList tokens;
        ParserMgr::GetInstance()->CurParser()->ParseTokens(copy, tokens, true);
    }
    // Needs a text with at least one letter, as neither pointer is checked.
    sf::Vector2f firstLetter() const { return box->getCurActiveSText()->findLetter(0)->getPosition(); }

    std::shared_ptr<NTextbox> box;
};

// The values of move2 are added to the current position. The letters have positions of their own,
// so the test follows the first letter as well as the text state.
TEST_F(TweenTextboxTest, AMoveCarriesEveryLetter) {
    ASSERT_GT(box->getCurActiveSText()->letterCount(), 0u);
    const sf::Vector2f area = box->getCurActiveSText()->getPosition();
    const sf::Vector2f letter = firstLetter();
    line(L"move2 msg 100 -5");
    EXPECT_EQ(box->getCurActiveSText()->getPosition(), area + sf::Vector2f(100, -5));
    EXPECT_EQ(firstLetter(), letter + sf::Vector2f(100, -5));
}

// The position moves by the same amount as the origin, which leaves the text where it was drawn.
// The size is cut to whole pixels before it is halved: a width of 101.6 gives 50.5. Without a
// skin, one object is changed.
TEST_F(TweenTextboxTest, TheOriginGoesToTheCentreOfTheTextWithoutMovingIt) {
    const sf::FloatRect bounds = box->getGlobalBounds();
    const sf::Vector2f area = box->getCurActiveSText()->getPosition();
    auto changed = CTweenMgr::GetInstance()->centreOrigin(box.get());
    ASSERT_EQ(changed.size(), 1u);
    const sf::Vector2f centre(static_cast<float>(static_cast<int>(bounds.width)) / 2,
                              static_cast<float>(static_cast<int>(bounds.height)) / 2);
    EXPECT_EQ(box->getCurActiveSText()->getOrigin(), centre);
    EXPECT_EQ(box->getCurActiveSText()->getPosition(), area + centre);
}

// With a skin, centring changes two objects and takes its centre from the skin, 60 by 40 giving
// (30, 20). A newly pushed state gets its own skin object that shares the texture, so moving one
// line's skin leaves the earlier line's alone.
TEST_F(TweenTextboxTest, ANewStateForALineHasASkinOfItsOwn) {
    std::filesystem::create_directories(path("Images"));
    sf::Image skin;
    skin.create(60, 40, sf::Color::Cyan);
    ASSERT_TRUE(skin.saveToFile(path("Images/skin.png").string()));
    ASSERT_TRUE(box->getCurActiveSText()->loadSkinFromFile(L"skin.png", 5, 6, sf::Vector2f(1, 1)));
    const auto before = box->getCurActiveSText()->getSkin();

    auto changed = CTweenMgr::GetInstance()->centreOrigin(box.get());
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(box->getCurActiveSText()->getOrigin(), sf::Vector2f(30, 20)); // the skin's size

    CTweenMgr::GetInstance()->pushGetTransformable(box.get());
    const auto after = box->getCurActiveSText()->getSkin();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->getTexture(), before->getTexture());
    // Remembered before the move, which puts a further state on the box; the skin in after then
    // belongs to the earlier one.
    const float x = after->getPosition().x;
    line(L"move2 msg 10 0");
    EXPECT_EQ(box->getCurActiveSText()->getSkin()->getPosition().x, x + 10); // the skin goes along
    EXPECT_EQ(after->getPosition().x, x); // the earlier line's state stays as it was
}

// With a time of 0 the fade is over when the command returns, so no stepping is needed before its
// effects on the text, the alpha and the box's life are checked.
TEST_F(TweenTextboxTest, AFadeOutEmptiesTheBoxAndKillsIt) {
    line(L"fadeout msg 0");
    EXPECT_EQ(textOf(L"msg"), L"");
    EXPECT_EQ(box->getColor().a, 0);
    EXPECT_TRUE(box->isDead());
}

} // namespace
