/*
 * Checks how an entity's layer, dead flag, tweens and shader effects are recorded under script
 * lines and found again. Where the mode matters, a test picks it first, editorAt for a line or
 * gameWithStartLine for running play, and then builds the entity, because creation already records
 * under the current line. In the editor an earlier line brings back the values valid there. Tweens
 * run on the real clock, so a test that needs a finished one starts it in the past instead of
 * waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/NSprite.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "unit/EntityFixture.h"

using namespace kst;
using namespace std::chrono_literals;

namespace {

class NEntityTest : public test::EntityFixture {
protected:
    // Builds a fade from opaque white to alpha 0. With a start further back than durationMs, the
    // first step already finds it over: 50 ms begun 100 ms ago is finished.
    static Tween tweenOf(double durationMs, bool removeAtZeroAlpha = false,
                         Tween::Clock::time_point start = Tween::Clock::now()) {
        Tween tween(TweenType::Colour, 1, start, durationMs, false, removeAtZeroAlpha);
        tween.setInitVals({255, 255, 255, 255}, true);
        tween.setDestVals({255, 255, 255, 0});
        return tween;
    }
    static std::vector<int> keys(LineStateMap<Tween>& tweens) {
        std::vector<int> found;
        for (const auto& entry : tweens) {
            found.push_back(entry.first);
        }
        return found;
    }
    static std::vector<int> keys(const NEntity::ShaderEffectMap& effects) {
        std::vector<int> found;
        for (const auto& entry : effects) {
            found.push_back(entry.first);
        }
        return found;
    }
};

TEST_F(NEntityTest, TheCreatedLineIsTheFirstKeyOfTheLayerHistory) {
    editorAt(12);
    EXPECT_EQ(NEntity(NType::CHARACTER, L"hero", 3).getCreatedLineNo(), 12);
    gameWithStartLine(0);
    EXPECT_EQ(NEntity(NType::CHARACTER, L"hero", 3).getCreatedLineNo(), 1);
    EXPECT_EQ(NEntity().getCreatedLineNo(), -1);
}

TEST_F(NEntityTest, EditorLayerAndDeadFlagFollowTheLine) {
    editorAt(10);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    editorAt(20);
    hero.setLayer(5);
    hero.setDead(true);
    EXPECT_EQ(hero.getLayer(), 5);
    EXPECT_TRUE(hero.isDead());
    editorAt(15);
    EXPECT_EQ(hero.getLayer(), 3);
    EXPECT_FALSE(hero.isDead());
}

TEST_F(NEntityTest, TestPlayRecordsAfterItsStartLineAndTheEditorDropsIt) {
    editorAt(10);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    gameWithStartLine(20);
    hero.setLayer(7);
    hero.setDead(true);
    EXPECT_EQ(hero.getLayer(), 7);
    EXPECT_TRUE(hero.isDead());
    editorAt(20);
    EXPECT_EQ(hero.getLayer(), 3);
    EXPECT_FALSE(hero.isDead());
}

TEST_F(NEntityTest, GameModeTweensLandUnderConsecutiveKeysAndRunSideBySide) {
    gameWithStartLine(0);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    // No script line passes between these calls, so a key taken from the line alone would make the
    // tweens overwrite one another. Their 10 seconds keep them from finishing during Update.
    hero.addTween(tweenOf(10000));
    hero.addTween(tweenOf(10000));
    hero.addTween(tweenOf(10000));
    EXPECT_EQ(keys(hero.getTweens()), (std::vector<int>{1, 2, 3}));
    hero.Update();
    EXPECT_EQ(hero.getTweens().size(), 3u);
    EXPECT_TRUE(hero.hasTweens());
}

TEST_F(NEntityTest, TheEditorDropsTweensStartedAfterItsLine) {
    editorAt(35);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    hero.getTweens().push(tweenOf(10000), true);
    editorAt(40);
    hero.getTweens().push(tweenOf(10000), true);
    editorAt(30);
    // Update trims nothing of the tween history itself: execTweens meets the later keys.
    hero.execTweens(30);
    EXPECT_TRUE(hero.getTweens().empty());
    EXPECT_NE(log().find("[NEntity::execTweens] editorline:30 < tweenExecLine:35. name: hero"),
              std::string::npos);
}

TEST_F(NEntityTest, AFinishedTweenLeavesTheHistory) {
    gameWithStartLine(0);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    // Overdue by 50 ms, so Update ends it at once. The survivor keeps its key 2; keys are not
    // renumbered when an entry leaves.
    hero.addTween(tweenOf(50, false, Tween::Clock::now() - 100ms));
    hero.addTween(tweenOf(10000));
    hero.Update();
    EXPECT_EQ(keys(hero.getTweens()), (std::vector<int>{2}));
    EXPECT_NE(log().find("[CTweenMgr::execTween] fin. name:hero, wanted-duration:50.000000ms"),
              std::string::npos);
}

TEST_F(NEntityTest, AFadeThatRemovesMarksTheEntityDeadAtItsEnd) {
    gameWithStartLine(0);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    hero.addTween(tweenOf(50, true, Tween::Clock::now() - 100ms));
    EXPECT_TRUE(hero.hasRemovingTween());
    EXPECT_TRUE(hero.isDeadOrRemoving());
    EXPECT_FALSE(hero.isDead());
    hero.Update();
    EXPECT_TRUE(hero.isDead());
    EXPECT_FALSE(hero.hasTweens());
}

TEST_F(NEntityTest, CancelledTweensLeaveUnappliedAndSkippedTextFinishesTweensAtOnce) {
    gameWithStartLine(0);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    // A duration of -1 marks a cancelled tween. It began an hour ago and would remove the entity
    // at its end, so treating it as merely overdue would leave the hero dead.
    hero.addTween(tweenOf(-1, true, Tween::Clock::now() - 1h));
    hero.Update();
    // Kept, a cancelled tween would hold up waits and be saved as running.
    EXPECT_TRUE(hero.getTweens().empty());
    EXPECT_FALSE(hero.isDead()); // never applied, never finished

    Core::SysVars()->TextReadMethod = 2;
    hero.addTween(tweenOf(2000));
    EXPECT_TRUE(hero.getTweens().empty()); // the fade finished in the call that added it
}

TEST_F(NEntityTest, LoopingTweensFinishAfterTheirCount) {
    gameWithStartLine(0);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    Tween tween = tweenOf(1, false, Tween::Clock::now() - 10ms);
    tween.setLoopType(2);
    tween.setLoopCount(2); // two repetitions: four legs
    int steps = 0;
    // One call completes one leg here. Four legs give false three times and then true, hence 3
    // steps; the limit of 10 keeps a tween that does not end from hanging the test.
    while (!CTweenMgr::GetInstance()->execTween(&hero, tween, 1) && steps < 10) {
        ++steps;
        tween.setStartTime(Tween::Clock::now() - 10ms);
    }
    EXPECT_EQ(steps, 3);
    // After an even number of legs the tween is back where it started.
    EXPECT_EQ(tween.getInitVals(false), (Tween::Values{255, 255, 255, 255}));
    EXPECT_TRUE(CTweenMgr::GetInstance()->execTween(nullptr, tween, 1));
}

TEST_F(NEntityTest, TheNewestShaderEffectIsTheOneDrawn) {
    gameWithStartLine(0);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    EXPECT_EQ(hero.getCurrentShaderEffect(), nullptr);
    hero.pushShaderEffect(L"wave", 2000, {L"0.5"});
    hero.pushShaderEffect(L"glow", 2000, {});
    ASSERT_NE(hero.getCurrentShaderEffect(), nullptr);
    EXPECT_EQ(hero.getCurrentShaderEffect()->shaderName, L"glow");
    // "shaderEffect hero none" records an empty effect, which switches it off.
    hero.pushShaderEffect(L"", 0, {});
    EXPECT_EQ(hero.getCurrentShaderEffect(), nullptr);
    // Switching off removes nothing: the empty effect takes key 2 and hides the two before it.
    EXPECT_EQ(keys(hero.getShaderEffectMap()), (std::vector<int>{0, 1, 2}));
}

TEST_F(NEntityTest, EditorShaderEffectsAreKeptPerLine) {
    editorAt(5);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    hero.pushShaderEffect(L"wave", 1, {});
    editorAt(9);
    hero.pushShaderEffect(L"glow", 1, {});
    hero.pushShaderEffect(L"blur", 1, {}); // the same line: replaces
    EXPECT_EQ(keys(hero.getShaderEffectMap()), (std::vector<int>{5, 9}));
    EXPECT_EQ(hero.getCurrentShaderEffect()->shaderName, L"blur");
    editorAt(7);
    hero.Update();
    EXPECT_EQ(hero.getCurrentShaderEffect()->shaderName, L"wave");
}

TEST_F(NEntityTest, ShaderTimeStopsAtItsDuration) {
    NEntity hero(NType::CHARACTER, L"hero", 3);
    hero.pushShaderEffect(L"wave", 500, {});
    EXPECT_LT(hero.getShaderElapsedMs(), 500.0f);
    hero.finishShaderTimer();
    EXPECT_FLOAT_EQ(hero.getShaderElapsedMs(), 500.0f);
    EXPECT_FLOAT_EQ(hero.getShaderDuration(), 500.0f);
}

TEST_F(NEntityTest, AnImageTransitionCompletesOverAnEarlierEffect) {
    image("day.png", 4, 4);
    image("night.png", 8, 8);
    gameWithStartLine(0);
    NSprite sky(NType::BACKGROUND, L"sky", 0);
    ASSERT_TRUE(sky.setCurTexture(L"day.png", false));
    sky.pushShaderEffect(L"wave", 1, {L"0.5"});
    // The transition lies on top of an older effect. When its tween ends, the whole effect map is
    // emptied; if just the transition were taken out, the old wave would become current again and
    // be drawn over the new picture.
    sky.pushShaderEffect(L"qv_imageTransition", 1, {L"night.png"});
    sky.finishShaderTimer();
    Tween transition(TweenType::Shader, 1, Tween::Clock::now() - 10ms, 1, false, false);
    EXPECT_TRUE(CTweenMgr::GetInstance()->execTween(&sky, transition, 1));
    EXPECT_EQ(sky.getCurActiveEntity()->getFilename(), L"night.png");
    EXPECT_TRUE(sky.getShaderEffectMap().empty());
}

TEST_F(NEntityTest, AUserShaderStaysAfterItsTween) {
    gameWithStartLine(0);
    NEntity hero(NType::CHARACTER, L"hero", 3);
    hero.pushShaderEffect(L"wave", 1, {});
    hero.finishShaderTimer();
    Tween timing(TweenType::Shader, 1, Tween::Clock::now() - 10ms, 1, false, false);
    EXPECT_TRUE(CTweenMgr::GetInstance()->execTween(&hero, timing, 1));
    EXPECT_EQ(hero.getShaderEffectMap().size(), 1u);
}

TEST_F(NEntityTest, TypeNames) {
    const std::map<NType, std::wstring> names = {
        {NType::UNDEFINED, L"undefined"},
        {NType::CHARACTER, L"character"},
        {NType::SOUND_BGVOICE, L"sound_bgvoice"},
        {NType::SYS_CAMERA, L"sysCamera"},
        {NType::SYS_BACKLOG_TEXTBOX, L"sysBacklogTextbox"},
        {NType::VARIABLE, L"variable"},
    };
    for (const auto& [type, name] : names) {
        EXPECT_EQ(NEntity::getNTypeString(type), name);
    }
    EXPECT_EQ(NEntity::getNTypeString(static_cast<NType>(19)), L"undefined");
}

TEST(TweenTest, LoopCountsAndEasing) {
    Tween reverse(TweenType::Move, 20, Tween::Clock::now(), 100, false, false);
    EXPECT_EQ(reverse.getEasing(), 1);
    reverse.setLoopType(2);
    reverse.setLoopCount(3);
    // With loop type 2 a repetition is one leg out and one back, so 3 repetitions count as 6.
    EXPECT_EQ(reverse.getLoopCount(), 6);
    EXPECT_EQ(reverse.getLoopCounter(), 0);
    reverse.setLoopCount(0);
    EXPECT_EQ(reverse.getLoopCount(), -1);
    reverse.setInitVals({1, 2}, true);
    reverse.setDestVals({3, 4});
    // The swap trades the working start and end values, while the start stored with true survives
    // it, so the original {1, 2} can still be read during a reverse leg.
    reverse.swapForReverseLeg();
    EXPECT_EQ(reverse.getInitVals(false), (Tween::Values{3, 4}));
    EXPECT_EQ(reverse.getInitVals(true), (Tween::Values{1, 2}));
}

} // namespace
