// What the system commands change on the screen itself: the smoothing of every picture and the mouse
// cursor's picture, read back from a real window.
#include <gtest/gtest.h>

#include <SFML/Window/Mouse.hpp>

#include "unit/PictureSceneFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

const sf::Color kCursor(255, 128, 0);

class SystemScreenTest : public PictureSceneTest {
protected:
    void SetUp() override {
        PictureSceneTest::SetUp();
        // As the player's game state has it.
        Core::Entities()->mouseCursor =
            std::make_shared<NSprite>(NType::SYS_MOUSE_CURSOR, L"__sysMouseCursor", -1);
        checker("checker.png");
        picture("cursor.png", 10, 10, kCursor);
    }

    // Black and white texels on the diagonals: stretched over the window, smoothing shows as grey.
    void checker(const std::string& name) const {
        sf::Image image;
        image.create(2, 2, sf::Color::Black);
        image.setPixel(1, 0, sf::Color::White);
        image.setPixel(0, 1, sf::Color::White);
        ASSERT_TRUE(image.saveToFile(path("Images/" + name).string()));
    }

    static unsigned greyPixels(const sf::Image& frame) {
        unsigned grey = 0;
        for (unsigned y = 0; y < kHeight; ++y) {
            for (unsigned x = 0; x < kWidth; ++x) {
                const sf::Color c = frame.getPixel(x, y);
                grey += c != sf::Color::Black && c != sf::Color::White;
            }
        }
        return grey;
    }

    // The frame drawn with the pointer at (x, y) of the window. Other tests share the display's one
    // pointer, so a frame in which it had moved on is drawn again.
    static sf::Image frameWithPointerAt(int x, int y) {
        sf::Image frame;
        for (int attempt = 0; attempt < 10; ++attempt) {
            sf::Mouse::setPosition({x, y}, *Core::pRenderWindow);
            frame = drawnFrame();
            if (sf::Mouse::getPosition(*Core::pRenderWindow) == sf::Vector2i(x, y)) {
                break;
            }
        }
        return frame;
    }
};

// A fitted background is a texture of its own, made at window size when the picture is shown; zoomed, it
// shows how it is sampled. It must follow the image quality of the line like every pooled picture.
TEST_F(SystemScreenTest, ImageQualityZeroSamplesTheNearestTexelAndOneSmooths) {
    run(lines({L"bg checker checker.png", L"zoom checker 200%", L"imageDefaultQuality 0"}));
    const sf::Image sharp = drawnFrame();
    expectPixels(sharp, {
                            {"left of the texel border", kWidth / 2 - 1, kHeight / 4, sf::Color::Black},
                            {"right of the texel border", kWidth / 2, kHeight / 4, sf::Color::White},
                            {"above the texel border", kWidth / 4, kHeight / 2 - 1, sf::Color::Black},
                            {"below the texel border", kWidth / 4, kHeight / 2, sf::Color::White},
                        });
    EXPECT_EQ(greyPixels(sharp), 0u);

    run(lines({L"imageDefaultQuality 1"}));
    const sf::Image smooth = drawnFrame();
    EXPECT_GE(greyPixels(smooth), kWidth + kHeight) << "both texel borders blend";
    const sf::Color border = smooth.getPixel(kWidth / 2, kHeight / 4);
    EXPECT_GT(border.r, 20);
    EXPECT_LT(border.r, 235);
}

TEST_F(SystemScreenTest, TheCursorPictureFollowsThePointerUntilNone) {
    run(lines({L"bg sky sky.png", L"mouseCursor cursor.png"}));
    const sf::Image shown = frameWithPointerAt(100, 80);
    expectPixels(shown, {
                            {"under the pointer", 100, 80, kCursor},
                            {"the cursor's top-left pixel", 95, 75, kCursor},
                            {"the cursor's bottom-right pixel", 104, 84, kCursor},
                            {"left of the cursor", 94, 80, kSky},
                            {"below the cursor", 100, 85, kSky},
                        });
    expectPixels(frameWithPointerAt(200, 150),
                 {{"the cursor moved along", 200, 150, kCursor}, {"where it was", 100, 80, kSky}});

    run(lines({L"mouseCursor none"}));
    expectPixels(frameWithPointerAt(100, 80), {{"no cursor picture", 100, 80, kSky}});
}

TEST_F(SystemScreenTest, AMissingCursorPictureKeepsTheCursorThatWasSet) {
    run(lines({L"bg sky sky.png", L"mouseCursor cursor.png", L"mouseCursor missing.png"}));
    EXPECT_EQ(Core::SysVars()->mouseCursorImage.getCurrent(), L"cursor.png");
    expectPixels(frameWithPointerAt(60, 60), {{"under the pointer", 60, 60, kCursor}});
}

} // namespace
