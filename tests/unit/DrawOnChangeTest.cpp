// Frames are drawn only when what they show changes: the screen must still look exactly as if every
// frame were drawn, an idle page must present nothing, and text must reach the driver in a few batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Event.hpp>

#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "FrameChanges.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "support/ScreenCapture.h"
#include "unit/TextScriptFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 240;
// Longer than the pacing step, so that every frame the tests ask for is admitted.
constexpr auto kFrameGap = std::chrono::milliseconds(16);

class DrawOnChangeTest : public TextScriptTest {
protected:
    void SetUp() override {
        TextScriptTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "kestrin test");
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        picture("sky.png", 32, 24, sf::Color(40, 60, 200));
        picture("hero.png", 60, 90, sf::Color(200, 40, 40));
        picture("ghost.png", 50, 50, sf::Color(40, 200, 40));
        picture("icon.png", 10, 10, sf::Color(250, 250, 0));
        FrameChanges::GetInstance()->setDrawEveryFrame(false);
        mainParser(L"");
        frames(10); // the window maps and shows its first picture
    }
    void TearDown() override {
        CObjMgr::CloseInstance();
        Core::texturePool.reset();
        Core::pRenderWindow.reset();
        TextScriptTest::TearDown();
    }

    void picture(const std::string& name, unsigned width, unsigned height, sf::Color colour) {
        sf::Image image;
        image.create(width, height, colour);
        std::filesystem::create_directories(path("Images"));
        ASSERT_TRUE(image.saveToFile(path("Images/" + name).string()));
    }

    // Paced frames as the player runs them, events included.
    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(kFrameGap);
            Core::UpdateEngine(true, true);
        }
    }
    static void framesFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            frames(1);
        }
    }
    static unsigned long windowHandle() {
        return static_cast<unsigned long>(Core::pRenderWindow->getSystemHandle());
    }

    // A frame drawn in full but kept in the back buffer, as a screenshot is: the screen keeps what it
    // shows, so a picture left stale there stays stale for the next look.
    static ScreenPixels fullRedraw() {
        Core::CoreVars()->engineState = EngineState::ENGINE_SCREENSHOT;
        Core::UpdateEngine(true, false);
        Core::CoreVars()->engineState = EngineState::ENGINE_NORMAL;
        sf::RenderWindow& window = *Core::pRenderWindow;
        sf::Texture copy;
        EXPECT_TRUE(copy.create(window.getSize().x, window.getSize().y));
        copy.update(window);
        const sf::Image image = copy.copyToImage();
        ScreenPixels pixels;
        pixels.width = static_cast<int>(image.getSize().x);
        pixels.height = static_cast<int>(image.getSize().y);
        for (unsigned y = 0; y < image.getSize().y; ++y) {
            for (unsigned x = 0; x < image.getSize().x; ++x) {
                const sf::Color colour = image.getPixel(x, y);
                pixels.pixels.push_back((std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) |
                                        colour.b);
            }
        }
        return pixels;
    }

    // What the screen shows after a few frames drawn on change, beside a frame drawn in full right
    // after. The typewriter and the wait icon run on their own clocks, so a pair may straddle one of
    // their steps: a few pairs are taken. The full frames never reach the screen, so a missed redraw
    // shows in every pair.
    static std::size_t differenceFromAFullRedraw() {
        std::size_t fewest = SIZE_MAX;
        for (int attempt = 0; attempt < 3 && fewest != 0; ++attempt) {
            frames(3);
            const ScreenPixels onChange = captureWindow(windowHandle());
            const ScreenPixels full = fullRedraw();
            EXPECT_FALSE(full.pixels.empty());
            fewest = std::min(fewest, onChange.differingPixels(full));
        }
        return fewest;
    }
};

// One logical moment of a scene: a script read on, or something done to the window.
struct Moment {
    std::wstring script;
    std::function<void()> action;
};

struct SceneCase {
    const char* name;
    std::vector<Moment> moments;
};

const wchar_t kScene[] = L"bg sky sky.png\ncg hero hero.png 40 60 2\n";
const wchar_t kBox[] = L"textbox msg 10 130 5 300 100 ipag.ttf 20\nuseTextbox msg\n";

void coverTheWindow() {
    coverAndUncover(static_cast<unsigned long>(Core::pRenderWindow->getSystemHandle()));
}

void resizeTheWindow() {
    Core::pRenderWindow->setSize(sf::Vector2u(kWidth + 80, kHeight + 40));
}

const std::vector<SceneCase> kScenes = {
    {"BackgroundAndCharacter", {{kScene, {}}}},
    // Letters come slowly enough that reading the screen and redrawing it seldom straddle a new letter,
    // even on a loaded machine (the comparison is tried three times).
    {"TypingLineWithShadowAndRuby",
     {{std::wstring(kScene) + kBox + L"textShadow msg 1 255 0 0\ntextSpeed msg 200\n\"[漢字]<かんじ>を読む人です", {}},
      {L"", [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }},
      {L"", [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }}}},
    {"VerticalText", {{std::wstring(kBox) + L"textDir msg vertical\ntextSpeed msg 0\n\"縦書きの文", {}}}},
    {"WaitIcon",
     {{std::wstring(kBox) + L"textWaitIcon msg icon.png\ntextSpeed msg 0\n\"waiting", {}},
      {L"", [] { std::this_thread::sleep_for(std::chrono::milliseconds(550)); }}}},
    {"PictureAppearing", {{L"bg sky sky.png\ncg0 ghost ghost.png 100 50 3", {}}, {L"cg ghost ghost.png 100 50 3", {}}}},
    {"LayerChange", {{L"cg hero hero.png 40 60 2\ncg ghost ghost.png 60 80 3", {}}, {L"layer hero 4", {}}}},
    {"ExposeAfterCovered", {{kScene, {}}, {L"", coverTheWindow}}},
    {"Resize", {{kScene, {}}, {L"", resizeTheWindow}}},
};

class DrawOnChangeSceneTest : public DrawOnChangeTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(DrawOnChangeSceneTest, TheScreenEqualsAFullRedrawAtEveryMoment) {
    int index = 0;
    for (const Moment& moment : GetParam().moments) {
        if (!moment.script.empty()) {
            run(moment.script);
        }
        if (moment.action) {
            moment.action();
        }
        EXPECT_EQ(differenceFromAFullRedraw(), 0u) << "moment " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, DrawOnChangeSceneTest, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawOnChangeTest, AStillPagePresentsNothingUntilAKeyAddsText) {
    sysVars().keyTriggers[sf::Keyboard::A] = InputTrigger{0, L"\"more text"};
    run(std::wstring(kScene) + kBox + L"textSpeed msg 0\n\"a still page");
    frames(5);
    const std::uint64_t before = FrameChanges::GetInstance()->presentedFrames();
    framesFor(std::chrono::milliseconds(900)); // short of the safety net
    EXPECT_EQ(FrameChanges::GetInstance()->presentedFrames(), before);

    sf::Event key{};
    key.type = sf::Event::KeyPressed;
    key.key.code = sf::Keyboard::A;
    InputMgr::GetInstance()->UpdateKeyboard(key);
    frames(1);
    EXPECT_EQ(FrameChanges::GetInstance()->presentedFrames(), before + 1);
    EXPECT_EQ(textOf(L"msg"), L"more text");
}

// The hidden backlog takes every line read, with typing that only its drawing would run.
TEST_F(DrawOnChangeTest, AStillPageWithAHiddenBacklogPresentsNothing) {
    run(std::wstring(kScene) + kBox + L"textbox logbox 10 10 5 300 200 ipag.ttf 16\n" +
        L"backlogConfig logbox icon.png 300 10 200\ntextSpeed msg 0\n\"a still page");
    ASSERT_NE(CmdHandlers::getEntityWithName(L"_*backlog_logbox"), nullptr);
    frames(5);
    const std::uint64_t before = FrameChanges::GetInstance()->presentedFrames();
    framesFor(std::chrono::milliseconds(900));
    EXPECT_EQ(FrameChanges::GetInstance()->presentedFrames(), before);
}

TEST_F(DrawOnChangeTest, AStillPageIsDrawnAgainOnceASecond) {
    run(std::wstring(kScene) + kBox + L"textSpeed msg 0\n\"a still page");
    frames(5);
    const std::uint64_t before = FrameChanges::GetInstance()->presentedFrames();
    framesFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(FrameChanges::GetInstance()->presentedFrames(), before + 1);
}

// The game's window is multisampled; its frames are copied after the samples are resolved.
TEST_F(DrawOnChangeTest, TheSafetyNetRepeatsAStillPageFromItsCopyWithTheSamePixels) {
    Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "kestrin test",
                                                             sf::Style::Default, Core::GameContextSettings());
    run(std::wstring(kScene) + kBox + L"textShadow msg 1 255 0 0\ntextSpeed msg 0\n\"a still page");
    frames(10);
    const std::uint64_t before = FrameChanges::GetInstance()->repeatedFrames();
    framesFor(std::chrono::milliseconds(2300)); // the first safety redraw takes the copy, later ones show it
    EXPECT_GE(FrameChanges::GetInstance()->repeatedFrames(), before + 1);
    EXPECT_EQ(differenceFromAFullRedraw(), 0u);

    run(L"cg ghost ghost.png 100 50 3"); // a change is drawn in full, never from the stale copy
    EXPECT_EQ(differenceFromAFullRedraw(), 0u);
}

TEST_F(DrawOnChangeTest, TheForcedModeDrawsEveryPacedFrame) {
    run(kScene);
    FrameChanges::GetInstance()->setDrawEveryFrame(true);
    const std::uint64_t before = FrameChanges::GetInstance()->presentedFrames();
    frames(10);
    FrameChanges::GetInstance()->setDrawEveryFrame(false);
    EXPECT_EQ(FrameChanges::GetInstance()->presentedFrames(), before + 10);
}

// Whatever animates by itself is drawn every paced frame, though nothing marks it: tweens write into the
// states directly, movies and particles play on their own.
struct AnimatorCase {
    const char* name;
    std::function<void()> start;
};

void startATween() {
    auto hero = CmdHandlers::getEntityWithName(L"hero");
    hero->addTween(Tween(TweenType::Move, 1, Tween::Clock::now(), 60000.0, false, false));
}

void startAMovie() {
    std::shared_ptr<NEntity> movie = std::make_shared<NEntity>(NType::MOVIE, L"film", 4);
    CmdHandlers::InsNovelEntity(movie, 4, L"film");
}

const std::vector<AnimatorCase> kAnimators = {
    {"RunningTween", startATween},
    {"Movie", startAMovie},
};

class DrawOnChangeAnimatorTest : public DrawOnChangeTest, public ::testing::WithParamInterface<AnimatorCase> {};

TEST_P(DrawOnChangeAnimatorTest, EveryPacedFrameIsDrawnAndShowsWhatWasWrittenDirectly) {
    run(kScene);
    frames(3);
    GetParam().start();
    frames(2);
    const std::uint64_t before = FrameChanges::GetInstance()->presentedFrames();
    sf::Transformable* hero = CTweenMgr::GetInstance()->getTransformable(CmdHandlers::getEntityWithName(L"hero").get());
    ASSERT_NE(hero, nullptr);
    for (int i = 0; i < 10; ++i) {
        hero->move(3.f, 0.f); // past every setter, as a tween step writes
        frames(1);
    }
    EXPECT_EQ(FrameChanges::GetInstance()->presentedFrames(), before + 10);
    EXPECT_EQ(differenceFromAFullRedraw(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DrawOnChangeAnimatorTest, ::testing::ValuesIn(kAnimators),
                         [](const auto& info) { return std::string(info.param.name); });

// The letters as they were drawn before batching: the shadow of each letter at the eight offsets, then
// every letter, one draw call each.
void drawLetterByLetter(sf::RenderTarget& target, const sTextbox& state) {
    const sf::Uint8 alpha = state.getFace().getFillColor().a;
    const sf::Color shadow(state.getFace().getOutlineColor().r, state.getFace().getOutlineColor().g,
                           state.getFace().getOutlineColor().b, alpha);
    for (const auto& line : state.getLines()) {
        for (const auto& letter : line) {
            const sf::Color own = letter->getFillColor();
            letter->setFillColor(shadow);
            for (const sf::Vector2f& offset : TextBatches::shadowOffsets()) {
                sf::RenderStates moved;
                moved.transform.translate(offset);
                target.draw(*letter, moved);
            }
            letter->setFillColor(own);
        }
    }
    for (const auto& line : state.getLines()) {
        for (const auto& letter : line) {
            target.draw(*letter);
        }
    }
}

TEST_F(DrawOnChangeTest, ALongShadowedBoxIsAFewDrawCallsWithTheSamePixels) {
    std::wstring text;
    for (int i = 0; i < 300; ++i) {
        text += static_cast<wchar_t>(L'a' + i % 26);
        text += i % 37 == 36 ? L"\\n" : L"";
    }
    run(std::wstring(L"textbox msg 0 0 5 600 600 ipag.ttf 16\nuseTextbox msg\ntextSpeed msg 0\n") +
        L"textShadow msg 1 255 0 0\n\"" + text);
    auto box = textbox(L"msg");
    ASSERT_NE(box, nullptr);
    const sTextbox& state = *box->getCurActiveSText();
    ASSERT_GE(state.letterCount(), 300u);

    sf::RenderTexture batched;
    sf::RenderTexture perLetter;
    ASSERT_TRUE(batched.create(600, 600));
    ASSERT_TRUE(perLetter.create(600, 600));
    batched.clear(sf::Color(30, 30, 30));
    perLetter.clear(sf::Color(30, 30, 30));
    const std::uint64_t before = glDrawCallCount();
    NTextbox::drawLetters(batched, sf::RenderStates(), state, -1);
    EXPECT_LE(glDrawCallCount() - before, 8u);
    drawLetterByLetter(perLetter, state);
    batched.display();
    perLetter.display();
    const sf::Image a = batched.getTexture().copyToImage();
    const sf::Image b = perLetter.getTexture().copyToImage();
    ASSERT_EQ(a.getSize(), b.getSize());
    const std::size_t bytes = static_cast<std::size_t>(a.getSize().x) * a.getSize().y * 4;
    EXPECT_EQ(std::memcmp(a.getPixelsPtr(), b.getPixelsPtr(), bytes), 0);
}

TEST_F(DrawOnChangeTest, ABatchIsRebuiltWhenALetterChangesItsLookDirectly) {
    run(std::wstring(kBox) + L"textSpeed msg 0\ntextShadow msg 0\n\"ab");
    auto box = textbox(L"msg");
    ASSERT_NE(box, nullptr);
    sTextbox& state = *box->getCurActiveSText();
    TextBatches batches;
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(kWidth, kHeight));
    auto drawnRed = [&] {
        target.clear(sf::Color::Black);
        batches.update(state, -1);
        batches.draw(target, sf::RenderStates());
        target.display();
        const sf::Image image = target.getTexture().copyToImage();
        for (unsigned y = 0; y < kHeight; ++y) {
            for (unsigned x = 0; x < kWidth; ++x) {
                const sf::Color pixel = image.getPixel(x, y);
                if (pixel.r > 200 && pixel.g < 50) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_FALSE(drawnRed());
    state.getLines()[0][0]->setFillColor(sf::Color::Red);
    EXPECT_TRUE(drawnRed());
}

} // namespace
