// The tween manager stepping tweens whose start times are set in the past, on a picture entity.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include <SFML/Graphics/Transformable.hpp>

#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "unit/EntityFixture.h"
#include "unit/SceneTestSupport.h"

using namespace kst;
using namespace std::chrono_literals;

namespace {

// Fixture for the tests that drive the tween manager by hand. Each test builds a Tween with
// tweenOf, hands it to the manager together with hero, and reads the outcome back through state().
class TweenMgrTest : public test::EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameWithStartLine(0);
    }

    // Builds a tween that started the given time before now. No test has to sleep: with a duration
    // of 1000 and an age of 500ms, a step taken right away finds the tween half-way.
    static Tween tweenOf(TweenType type, Tween::Values from, Tween::Values to, double durationMs,
                         std::chrono::milliseconds ago = 0ms, int easing = 1) {
        Tween tween(type, easing, Tween::Clock::now() - ago, durationMs, false, false);
        tween.setInitVals(from, true);
        tween.setDestVals(to);
        return tween;
    }
    // Runs one step of the manager on the tween and returns true once the tween has finished. The
    // tween is taken by reference, so that what a step changes in it, such as its loop progress,
    // is still there for the next step.
    static bool step(NEntity& entity, Tween& tween) {
        return CTweenMgr::GetInstance()->execTween(&entity, tween, 1);
    }
    // Looks the active state up on each call instead of keeping a reference, so a test reads the
    // right one even after hero has been given a new state. The pointer is not checked, so hero
    // needs an active state.
    sSprite& state() { return *hero.getCurActiveEntity(); }

    test::Prop hero{NType::CHARACTER, L"hero", 3, nullptr};
};

// Start and destination are both 0 on the y axis, which means no change there: y keeps the 7 set
// beforehand and is not pulled to 0.
TEST_F(TweenMgrTest, AMoveHalfWayThroughIsHalfWayAndKeepsTheAxisItDoesNotChange) {
    state().setPosition(0, 7);
    Tween move = tweenOf(TweenType::Move, {0, 0}, {100, 0}, 1000, 500ms);
    EXPECT_FALSE(step(hero, move));
    // The clock runs on between building the tween and stepping it. The move covers 0.1 per
    // millisecond, so the tolerance of 0.3 leaves room for about 3 ms of delay.
    EXPECT_NEAR(state().getPosition().x, 50, 0.3);
    EXPECT_EQ(state().getPosition().y, 7);
}

struct LoopCase {
    const char* what;
    // 1 restarts from the start value and 2 runs back and forth; 3 takes neither path.
    int loopType;
    // 0 means endless. In the finite cases the finishing step is the type times this count: 1 * 3
    // = 3, 2 * 2 = 4 and 3 * 2 = 6, which is the 6 in the third label.
    int count;         // as the loop command hands it on
    int finishingStep; // 0: never within the steps tried
    // The rotation left after the last step taken, without skipping. Types 1 and 2 end on the
    // start value 0, type 3 on the destination 100.
    float endValue;
    float endValueSkipping;
};

// Counts the steps each kind of loop takes to finish and checks the rotation it leaves. The tween
// lasts 50 ms and is 60 ms old at every step, so one step completes one leg. Back and forth twice
// is therefore four steps: out, back, out, back.
TEST_F(TweenMgrTest, LoopsRunTheirLegsAndEndWhereTheyShould) {
    const LoopCase cases[] = {
        {"restart, 3 runs", 1, 3, 3, 0, 100},
        {"reverse, 2 repetitions", 2, 2, 4, 0, 100},
        {"neither restart nor reverse, count 6", 3, 2, 6, 100, 100},
        {"endless restart", 1, 0, 0, 0, 100},
    };
    // Skipping changes only where a loop ends, not how many steps it takes: finishingStep holds
    // for both rounds, while the rotation is 100 in every case when skipping.
    for (bool skipping : {false, true}) {
        Core::SysVars()->TextReadMethod = skipping ? 2 : 0;
        for (const auto& c : cases) {
            Tween tween = tweenOf(TweenType::Rotate, {0}, {100}, 50, 60ms);
            tween.setLoopType(c.loopType);
            tween.setLoopCount(c.count);
            int finishedAt = 0;
            // Stops at the first finishing step, so the rotation checked below is the one that
            // step left. Twelve tries are twice the longest finite case, and an endless loop
            // leaves finishedAt at 0.
            for (int i = 1; i <= 12 && finishedAt == 0; ++i) {
                if (step(hero, tween)) {
                    finishedAt = i;
                }
                tween.setStartTime(Tween::Clock::now() - 60ms); // every step ends a run
            }
            EXPECT_EQ(finishedAt, c.finishingStep) << c.what << (skipping ? ", skipping" : "");
            EXPECT_EQ(state().getRotation(), skipping ? c.endValueSkipping : c.endValue)
                << c.what << (skipping ? ", skipping" : "");
        }
    }
}

// The fade starts now and lasts 2000 ms, so elapsed time cannot finish it in one step; only the
// skipping read method can.
TEST_F(TweenMgrTest, SkippingFinishesAPlainTweenAtItsEndOnItsFirstStep) {
    Core::SysVars()->TextReadMethod = 2;
    Tween fade = tweenOf(TweenType::Colour, {-2, -2, -2, 0}, {-2, -2, -2, 255}, 2000);
    EXPECT_TRUE(step(hero, fade));
    EXPECT_EQ(state().getColor().a, 255);
}

TEST_F(TweenMgrTest, ColourChannelsStayInRangeAndUntouchedOnesStayPut) {
    state().setColor(sf::Color(10, 20, 30, 40));
    // Back in dips below its start half-way: wrapping would flash the picture nearly opaque.
    Tween dip = tweenOf(TweenType::Colour, {-2, -2, -2, 0}, {-2, -2, -2, 255}, 1000, 0ms, 11);
    CTweenMgr::GetInstance()->applyTween(&hero, dip, 500);
    EXPECT_EQ(state().getColor(), sf::Color(10, 20, 30, 0));

    // This easing goes past its destination of 255. A value such as 260 stored in a byte without a
    // cut would wrap to 4, which the check against 200 catches at each sampled time.
    Tween overshoot = tweenOf(TweenType::Colour, {200, -2, -2, -2}, {255, -2, -2, -2}, 1000, 0ms, 12);
    // Steps of 50 are exact in a double, so the last sample is exactly 1000 and leaves the end
    // colour for the check after the loop.
    for (double t = 0; t <= 1000; t += 50) {
        CTweenMgr::GetInstance()->applyTween(&hero, overshoot, t);
        EXPECT_GE(state().getColor().r, 200) << "at " << t;
    }
    // Alpha is still the 0 the dip left behind, since this tween does not touch it.
    EXPECT_EQ(state().getColor(), sf::Color(255, 20, 30, 0));
}

// With a duration of 0 there is no elapsed share to compute, so the first step has to apply the
// final value and report the tween as finished.
TEST_F(TweenMgrTest, AZeroLengthTweenAppliesItsEndAtOnce) {
    Tween move = tweenOf(TweenType::Move, {0, 0}, {30, 40}, 0);
    EXPECT_TRUE(step(hero, move));
    EXPECT_EQ(state().getPosition(), sf::Vector2f(30, 40));

    // A zero-length back-and-forth zoom shows its start size.
    Tween zoom = tweenOf(TweenType::Zoom, {50, 50}, {200, 300}, 0);
    // A back-and-forth loop ends where it began, so the result is the start zoom of 50 percent, a
    // scale of 0.5, and not 200 by 300.
    zoom.setLoopType(2);
    EXPECT_TRUE(step(hero, zoom));
    EXPECT_EQ(state().getScale(), sf::Vector2f(0.5f, 0.5f));
}

// Asking for the start values of a colour change, while a fade to alpha 0 is running, removes that
// fade and returns the colour shown now. Tweens of other types stay in the list.
TEST_F(TweenMgrTest, AColourValueCancelsARunningFadeToTransparentAndTheFadeLeaves) {
    state().setColor(sf::Color(255, 255, 255, 128));
    hero.addTween(tweenOf(TweenType::Colour, {-2, -2, -2, 255}, {-2, -2, -2, 0}, 10000));
    hero.addTween(tweenOf(TweenType::Move, {0, 0}, {10, 10}, 10000));
    // Sets the colour again after the tweens were added, so the 128 expected below does not depend
    // on what adding them did to it.
    hero.getCurActiveEntity()->setColor(sf::Color(255, 255, 255, 128));

    auto start = CTweenMgr::GetInstance()->getInitVals(&hero, TweenType::Colour);
    EXPECT_EQ(start, (Tween::Values{255, 255, 255, 128}));
    // Fatal on failure, because the next line dereferences begin(), which an empty list does not
    // allow.
    ASSERT_EQ(hero.getTweens().size(), 1u);
    EXPECT_EQ(hero.getTweens().begin()->second.getType(), TweenType::Move);
}

// In the editor the start value comes from the tween already queued for the object, 15, and not
// from the rotation of 60 it shows now. Otherwise each new showing of a line would start where the
// last one stopped.
TEST_F(TweenMgrTest, TheEditorStartsALineShownAgainFromItsFirstStartValues) {
    editorAt(5);
    hero.getTweens().push(tweenOf(TweenType::Rotate, {15}, {90}, 1000));
    state().setRotation(60);
    EXPECT_EQ(CTweenMgr::GetInstance()->getInitVals(&hero, TweenType::Rotate), (Tween::Values{15}));
}

// A new origin shifts the drawn object unless its position makes up for it. Here (20, 15) scaled
// by (2, 3) is (40, 45), and turned by 90 degrees (-45, 40), so the position has to go from (100,
// 80) to (55, 120). Unequal scales and a rotation make a correction that leaves out either one
// fail.
TEST_F(TweenMgrTest, MovingTheOriginKeepsAScaledRotatedObjectInPlace) {
    sf::Transformable object;
    object.setPosition(100, 80);
    object.setScale(2, 3);
    object.setRotation(90);
    const sf::Vector2f corners[] = {{0, 0}, {40, 0}, {0, 30}, {40, 30}};
    std::vector<sf::Vector2f> before;
    for (const auto& corner : corners) {
        before.push_back(object.getTransform().transformPoint(corner));
    }
    CTweenMgr::setOriginKeepPosition(&object, sf::Vector2f(20, 15));
    EXPECT_EQ(object.getOrigin(), sf::Vector2f(20, 15));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const sf::Vector2f after = object.getTransform().transformPoint(corners[i]);
        // The rotation goes through sine and cosine in floats, so the corners match only within a
        // tolerance.
        EXPECT_NEAR(after.x, before[i].x, 1e-3) << "corner " << i;
        EXPECT_NEAR(after.y, before[i].y, 1e-3) << "corner " << i;
    }
}

// Colour channels lose their fraction, 10.9 becoming 10 and 40.5 becoming 40, and zoom values are
// percentages, 150 becoming a scale of 1.5.
TEST_F(TweenMgrTest, SavedValuesAreSetAtOnce) {
    auto* tweens = CTweenMgr::GetInstance();
    tweens->setEntityValues(&hero, TweenType::Colour, {10.9f, 20, 30, 40.5f});
    tweens->setEntityValues(&hero, TweenType::Move, {12, 34});
    tweens->setEntityValues(&hero, TweenType::Rotate, {45});
    tweens->setEntityValues(&hero, TweenType::Zoom, {150, 50});
    EXPECT_EQ(state().getColor(), sf::Color(10, 20, 30, 40));
    EXPECT_EQ(state().getPosition(), sf::Vector2f(12, 34));
    EXPECT_EQ(state().getRotation(), 45);
    EXPECT_EQ(state().getScale(), sf::Vector2f(1.5f, 0.5f));
}

struct RestartValuesCase {
    const char* what;
    TweenType type;
    Tween::Values values;
    sf::Color shown; // on a picture of (10, 20, 30, 128)
};

// What a loaded save hands over for a looping tween: its first start values, as written.
TEST_F(TweenMgrTest, ALoopingTweensStartValuesPutItsColourBack) {
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const RestartValuesCase cases[] = {
        {"a wheel colour keeps the picture's alpha", TweenType::HSL, {120, 100, 50},
         sf::Color(0, 255, 0, 128)},
        {"the wheel's values wrap round", TweenType::HSL, {480, 100, 50}, sf::Color(0, 255, 0, 128)},
        {"grey on the wheel", TweenType::HSL, {0, 0, 50}, sf::Color(127, 127, 127, 128)},
        {"a fade leaves the channels it does not touch", TweenType::Colour, {-2, -2, -2, 255},
         sf::Color(10, 20, 30, 255)},
        {"channels out of range are cut", TweenType::Colour, {300, -5, notANumber, 1e30f},
         sf::Color(255, 0, 0, 255)},
        {"a wheel value that is no number is 0", TweenType::HSL, {notANumber, 100, 50},
         sf::Color(255, 0, 0, 128)},
        {"a wheel value far out wraps round", TweenType::HSL, {120, 100, 1e30f}, sf::Color(0, 0, 0, 128)},
        {"too few values change nothing", TweenType::HSL, {120, 100}, sf::Color(10, 20, 30, 128)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same picture; otherwise a kept alpha or an unchanged colour
        // could be left over from the case before.
        state().setColor(sf::Color(10, 20, 30, 128));
        CTweenMgr::GetInstance()->setEntityValues(&hero, c.type, c.values);
        EXPECT_EQ(state().getColor(), c.shown);
    }
    // A shader has no start value that can be set this way, so the call ends in the error branch
    // and leaves a log line.
    CTweenMgr::GetInstance()->setEntityValues(&hero, TweenType::Shader, {});
    EXPECT_NE(log().find("ERROR. SHOULD NOT HAVE BEEN REACHED!"), std::string::npos);
}

// A back-and-forth loop counts each direction as a leg, so 3 repetitions arrive in the tween as a
// count of 6. The script name is the current parser's tokens joined with single spaces.
TEST_F(TweenMgrTest, LoopSettingsReachTheTweenWithTheCommandLine) {
    auto* tweens = CTweenMgr::GetInstance();
    ParserMgr::GetInstance()->CurParser()->SetParseTokens({L"move", L"hero", L"100", L"0", L"500"});
    tweens->setLoopSettings(2, 3);
    Tween tween = tweenOf(TweenType::Move, {0, 0}, {100, 0}, 500);
    tweens->applyLoopSettings(tween);
    // The manager is shared, so settings left in it could reach tweens made later. The tween keeps
    // what it was given, as the checks below show.
    tweens->setLoopSettings(-1, -1);
    EXPECT_EQ(tween.getLoopType(), 2);
    EXPECT_EQ(tween.getLoopCount(), 6);
    EXPECT_EQ(tween.getScriptName(), L"move hero 100 0 500");
}

} // namespace
