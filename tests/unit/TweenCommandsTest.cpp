// The tween commands run through the real registry, parser and frame loop in a game folder whose pictures
// are made here. Time is moved by setting the recorded tweens' start times into the past.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "98.Managers/TweenMgr/TweenMgr.h"
#include "NovelState.h"
#include "support/EngineModes.h"
#include "unit/PictureSceneFixture.h"

using namespace kst;
using namespace kst::test;
using namespace std::chrono_literals;

namespace {

class TweenCommandsTest : public PictureSceneTest {
protected:
    void SetUp() override {
        PictureSceneTest::SetUp();
        onCommand(L"shaderEffect", [](const CommandCall&) { return CommandResult::None(); });
    }
    Localisation localisation() const override {
        Localisation words;
        words.types = {{"all", "all"}, {"cg", "cg"}, {"backlog", "backlog"}};
        return words;
    }

    static int result(const std::wstring& text) { return lineResult(text); }

    // Gives the entity's single tween by reference, so the result is good only until that tween is
    // removed. With no tween at all, the expectation fails and an empty tween is returned, which
    // keeps the caller from reading past the end of the container.
    static const Tween& onlyTween(const std::wstring& name) {
        static const Tween none;
        auto& tweens = named(name)->getTweens();
        EXPECT_EQ(tweens.size(), 1u) << NHelper::ws2s(name);
        return tweens.empty() ? none : tweens.begin()->second;
    }
    // Lets the recorded tweens of the entity (or their current legs) have started `ms` ago, however long
    // the script took to run.
    static void startedAgo(const std::wstring& name, std::chrono::milliseconds ms) {
        // Only the start times change. Nothing moves and no tween ends until the next step or
        // frame looks at the clock.
        for (auto& [key, tween] : named(name)->getTweens()) {
            tween.setStartTime(Tween::Clock::now() - ms);
        }
    }
    // Updates the entities alone, without letting a parser read on. Tests of what a tween does use
    // this one, and tests of waiting scripts use the whole engine frame below.
    static void step() { CObjMgr::GetInstance()->UpdateEntities(); }
    static void frame() { Core::UpdateEngine(true, true); }
    static ParserState stateOfParser(const std::shared_ptr<Parser>& parser) {
        return parser->getParserState();
    }
};

// One script line with the number it must return and a check of the entity afterwards. A result of
// -1 means that the script does not wait; a synchronous line returns its duration in milliseconds.
struct LineCase {
    const char* what;
    const wchar_t* line; // HERO stands for a fresh character at (100, 80), 40 x 30, origin at its centre
    int result;
    std::function<void(const std::wstring& hero)> check;
};

TEST_F(TweenCommandsTest, LinesGiveTheirStatesAndResults) {
    // These helpers build checks that run later, in the loop, so they capture the expected value
    // by copy.
    auto position = [](sf::Vector2f expected) {
        return [expected](const std::wstring& hero) {
            EXPECT_EQ(stateOf(hero).getPosition(), expected);
        };
    };
    auto scale = [](sf::Vector2f expected) {
        return [expected](const std::wstring& hero) {
            EXPECT_EQ(stateOf(hero).getScale(), expected);
        };
    };
    auto colour = [](sf::Color expected) {
        return [expected](const std::wstring& hero) {
            EXPECT_EQ(stateOf(hero).getColor(), expected);
        };
    };
    auto noTween = [](const std::wstring& hero) {
        EXPECT_FALSE(named(hero)->hasTweens());
    };
    // A position is that of the origin, which is the picture's centre, 20 right and 15 below its
    // corner. The hero at (100, 80) thus stands at (120, 95), and a move to (10, 20) ends at (30,
    // 35). The relative move adds to the position as it is: (120 + 10, 95 + 20).
    const LineCase cases[] = {
        {"a move with duration and easing is recorded", L"move HERO 10 20 1000 a3", -1,
         [](const std::wstring& hero) {
             const Tween& tween = onlyTween(hero);
             EXPECT_EQ(tween.getEasing(), 3);
             EXPECT_EQ(tween.getDestVals(), (Tween::Values{30, 35})); // the origin is added
             EXPECT_EQ(stateOf(hero).getPosition(), sf::Vector2f(120, 95));
         }},
        {"an easing token in the duration's place is refused", L"move HERO 10 20 a3", -1,
         [&](const std::wstring& hero) {
             // A refused line must leave the position alone as well as record nothing. An easing
             // token taken for a duration would show up in one of the two.
             noTween(hero);
             position({120, 95})(hero);
         }},
        {"a move without duration lands at once", L"move HERO 10 20", -1,
         [&](const std::wstring& hero) {
             noTween(hero);
             position({30, 35})(hero);
         }},
        {"move2 is relative", L"move2 HERO 10 20", -1, position({130, 115})},
        {"a synchronous move returns its duration", L".move HERO 10 20 1000", 1000,
         [](const std::wstring& hero) {
             EXPECT_TRUE(onlyTween(hero).isSync());
         }},
        {"a rotation with only an easing token turns at once", L"rotate HERO 45 a3", -1,
         [](const std::wstring& hero) {
             EXPECT_EQ(stateOf(hero).getRotation(), 45);
         }},
        {"a zoom without percent is refused", L"zoom HERO 150", -1, scale({1, 1})},
        {"one percent scales both axes", L"zoom HERO 150%", -1, scale({1.5f, 1.5f})},
        {"two percents and a duration animate", L"zoom HERO 150% 50% 1000", -1,
         [](const std::wstring& hero) {
             EXPECT_EQ(onlyTween(hero).getDestVals(), (Tween::Values{150, 50}));
         }},
        {"a synchronous fade-in returns its duration", L".fadein HERO 1000", 1000,
         [](const std::wstring& hero) {
             // The fade starts from alpha 1, not 0.
             EXPECT_EQ(onlyTween(hero).getInitVals(false)[3], 1);
         }},
        {"a name that matches nothing returns -1 even when synchronous", L".fadein nobody 1000", -1, noTween},
        {"an unreadable colour is refused, not black", L"rgb HERO red", -1, colour(sf::Color::White)},
        {"two numbers are no colour", L"rgb HERO 1 2", -1, colour(sf::Color::White)},
        {"a hexadecimal colour", L"rgb HERO #ff8000", -1, colour(sf::Color(255, 128, 0))},
        {"three numbers", L"rgb HERO 1 2 3", -1, colour(sf::Color(1, 2, 3))},
        {"alpha needs a number", L"alpha HERO x", -1, colour(sf::Color::White)},
        {"alpha2 takes away what is written", L"alpha2 HERO -1", -1, colour(sf::Color(255, 255, 255, 254))},
        {"a fade-out of no length kills at once", L"fadeout HERO 0", -1,
         [](const std::wstring& hero) {
             // With no time to run, the fade does at once what its last step would do: alpha 0,
             // marked dead, and no tween left behind.
             EXPECT_TRUE(named(hero)->isDead());
             EXPECT_EQ(stateOf(hero).getColor().a, 0);
             EXPECT_FALSE(named(hero)->hasTweens());
         }},
    };
    int made = 0;
    for (const auto& c : cases) {
        // Each case gets an entity of its own, so the tweens and the death left by one line cannot
        // reach the next.
        const std::wstring hero = L"hero" + std::to_wstring(++made);
        run(L"cg " + hero + L" hero.png 100 80 2\n");
        const std::wstring line = NHelper::replaceAllCopy(c.line, L"HERO", hero);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result(line), c.result);
        c.check(hero);
    }
}

TEST_F(TweenCommandsTest, TargetListsAndRelativeValues) {
    run(lines({L"cg a hero.png 0 0 2", L"cg b hero.png 0 0 2", L"cg c hero.png 0 0 2"}));
    EXPECT_EQ(result(L"move a, b 100 200 1000"), -1);
    // Both targets end at (100 + 20, 200 + 15), as the origin is added for each entity in the
    // list.
    EXPECT_EQ(onlyTween(L"a").getDestVals(), (Tween::Values{120, 215}));
    EXPECT_EQ(onlyTween(L"b").getDestVals(), (Tween::Values{120, 215}));
    EXPECT_FALSE(named(L"c")->hasTweens());
    // The ideographic comma separates names just as the plain one does.
    result(L"move b\u3001 c 10 10");
    EXPECT_EQ(stateOf(L"c").getPosition(), sf::Vector2f(30, 25));

    stateOf(L"c").setRotation(10.7f);
    result(L"rotate2 c 30");
    EXPECT_EQ(stateOf(L"c").getRotation(), 40); // the start is cut to 10

    result(L"rgb c 10 20 30");
    result(L"rgb2 c 10 10 10");
    EXPECT_EQ(stateOf(L"c").getColor(), sf::Color(20, 30, 40));
    // Red would be 20 + 250 = 270 and green 30 - 100 = -70. Both must stop at the channel's ends
    // and not wrap round in their 8 bits.
    result(L"rgb2 c 250 -100 0");
    EXPECT_EQ(stateOf(L"c").getColor(), sf::Color(255, 0, 40)); // limited to the channel's range
}

TEST_F(TweenCommandsTest, ANewAlphaCancelsTheRunningFadeWhereItStands) {
    run(L"cg hero hero.png 0 0 2\n");
    result(L"alpha hero 0 1000");
    // Half of a fade from 255 to 0 is about 127. The tolerance covers the milliseconds that pass
    // between moving the start time and the update.
    startedAgo(L"hero", 500ms);
    step();
    // Copied now, because the next command works on the same colour and the new fade must start
    // from this value, not from 255 or from the old target 0.
    const sf::Uint8 reached = stateOf(L"hero").getColor().a;
    EXPECT_NEAR(reached, 127, 2);
    result(L"alpha hero 255 500");
    const Tween& second = onlyTween(L"hero"); // the cancelled fade has left
    EXPECT_EQ(second.getDestVals()[3], 255);
    EXPECT_NEAR(second.getInitVals(false)[3], reached, 1);
}

TEST_F(TweenCommandsTest, AFadeOutMarksDeadAtItsEndAndOtherCommandsPassTheFadingEntityBy) {
    run(L"cg hero hero.png 0 0 2\n");
    result(L"fadeout hero 1000");
    // Two states are told apart here: a fading entity already counts as being removed, but it is
    // dead only after the last step of the fade.
    EXPECT_TRUE(named(L"hero")->isDeadOrRemoving());
    result(L"move hero 50 50 1000");
    // The one tween is still the fade-out; the move was not added, because commands skip an entity
    // that is on its way out.
    EXPECT_EQ(named(L"hero")->getTweens().size(), 1u);
    startedAgo(L"hero", 1100ms);
    step();
    EXPECT_TRUE(named(L"hero")->isDead());
}

TEST_F(TweenCommandsTest, LoopsHandTheirSettingsToTheCommandAndSkippingDropsCountedReverseLoops) {
    run(L"cg hero hero.png 0 0 2\n");
    result(L"loop 2 x3 move hero 100 0 500");
    // This reference ends with its tween, which loopEnd removes below, so it must not be read
    // after that.
    const Tween& tween = onlyTween(L"hero");
    EXPECT_EQ(tween.getLoopType(), 2);
    // A loop of type 2 goes there and back, so three rounds are stored as six legs.
    EXPECT_EQ(tween.getLoopCount(), 6);
    EXPECT_EQ(tween.getScriptName(), L"move hero 100 0 500");
    // The loop's settings are used up by the command on the same line. If they stayed pending, the
    // next tween command would loop as well.
    EXPECT_EQ(CTweenMgr::GetInstance()->getPendingLoopType(), -1);
    result(L"loopEnd hero");
    EXPECT_FALSE(named(L"hero")->hasTweens());

    result(L"loop 1 x0 rotate hero 90 500");
    // A count written as x0 is stored as -1, so it cannot be confused with a loop that has no legs
    // left.
    EXPECT_EQ(onlyTween(L"hero").getLoopCount(), -1);
    result(L"loopEnd hero");

    // Puts the script into skipping. A counted loop there and back ends where it began, so
    // dropping it leaves the hero at (20, 15), the same place the finished loop would.
    sysVars().TextReadMethod = 2;
    result(L"loop 2 x3 move hero 100 0 500");
    EXPECT_FALSE(named(L"hero")->hasTweens());
    EXPECT_EQ(stateOf(L"hero").getPosition(), sf::Vector2f(20, 15));
}

TEST_F(TweenCommandsTest, AMaskIsAPictureNeverTheTrailingEasingToken) {
    run(L"cg hero hero.png 0 0 2\n");
    result(L"fadein hero 1000 a3");
    EXPECT_EQ(onlyTween(L"hero").getEasing(), 3);
    // No shader call: the trailing a3 was read as the easing and not as the name of a mask
    // picture.
    EXPECT_TRUE(calls.empty());
    result(L"fadeout hero 1000 mask.png");
    ASSERT_EQ(calls.size(), 1u);
    // The line is built by the fade command, which explains the duration with six decimals. The
    // mask comes last.
    EXPECT_EQ(NHelper::joinTokens(calls[0].tokens), L"shader hero qv_fadeout_alpha 1000.000000 mask.png");
}

TEST_F(TweenCommandsTest, TheBacklogKeywordOpensAndDismissesTheBacklog) {
    LogFile log;
    mainParser(L"");
    // Even with the dot the result is -1, so opening the backlog does not make the script wait for
    // 500 milliseconds.
    EXPECT_EQ(result(L".fadein backlog 500"), -1);
    // Marks the backlog as shown, so that the fade-out has something to dismiss; the expectation
    // below sees the same state turned off.
    sysVars().backlogShown.push(true);
    EXPECT_EQ(result(L"fadeout backlog"), -1);
    EXPECT_FALSE(sysVars().backlogShown.getCurrent());
    const std::string text = log.contents();
    EXPECT_NE(text.find("display backlog"), std::string::npos);
    EXPECT_NE(text.find("dismiss backlog"), std::string::npos) << text;
}

TEST_F(TweenCommandsTest, TheEditorShowsEndValuesAtOnceAndAnimatesOnlyRotationsAndZooms) {
    run(L"cg hero hero.png 0 0 2\n");
    editorAtLine(5);
    result(L"move hero 100 200 1000");
    // The move has a duration, yet in the editor its end, (100 + 20, 200 + 15), stands at once.
    EXPECT_EQ(stateOf(L"hero").getPosition(), sf::Vector2f(120, 215));
    EXPECT_FALSE(named(L"hero")->hasTweens());
    result(L"alpha hero 0 1000");
    EXPECT_EQ(stateOf(L"hero").getColor().a, 0);
    EXPECT_FALSE(named(L"hero")->hasTweens());

    result(L"rotate hero 90 1000");
    EXPECT_EQ(named(L"hero")->getTweens().size(), 1u);
    // The rotation that was just recorded is taken out by hand, so that the last check sees only
    // what the next line does.
    named(L"hero")->getTweens().eraseFrom(0);
    // With the switch off, rotations too go straight to their end value.
    sysVars().editorSwitches.tweenDisplay = false;
    result(L"rotate hero 45 1000");
    EXPECT_EQ(stateOf(L"hero").getRotation(), 45);
    EXPECT_FALSE(named(L"hero")->hasTweens());
}

// ---- waits through the frame loop ----

TEST_F(TweenCommandsTest, ASynchronousLineHoldsTheNextLineUntilItsTweenEnds) {
    LogFile log;
    auto main = run(lines({L"cg hero hero.png 0 0 2", L".move hero 10 20 1000", L"cg next hero.png 0 0 2"}));
    // The script stops behind the dotted move: its tween has begun, but the picture on the next
    // line has not been made yet.
    EXPECT_EQ(stateOfParser(main), ParserState::WAIT_CMDFIN);
    frame();
    EXPECT_EQ(named(L"next"), nullptr);
    // The frame before has shown that a running tween holds the script. Now the tween is past its
    // end, and the next frame can finish it and release the wait.
    startedAgo(L"hero", 1100ms);
    frame();
    EXPECT_EQ(stateOfParser(main), ParserState::PARSE_CONT);
    EXPECT_EQ(named(L"next"), nullptr); // read on in the next frame, not this one
    frame();
    EXPECT_NE(named(L"next"), nullptr);
    EXPECT_NE(log.contents().find("[AutoContScript_ifNeeded] SYNC_EXEC COMPLETE. duration:"),
              std::string::npos);
}

TEST_F(TweenCommandsTest, WithoutTheDotTheScriptReadsOnWhileTheTweenRuns) {
    run(lines({L"cg hero hero.png 0 0 2", L"move hero 10 20 1000", L"cg next hero.png 0 0 2"}));
    EXPECT_NE(named(L"next"), nullptr);
    EXPECT_TRUE(named(L"hero")->hasTweens());
}

TEST_F(TweenCommandsTest, AWaitWithoutATweenOfItsOwnEndsWhileAnotherEntityLoops) {
    // The dotted move finds its hero already fading and is passed over, so it records no tween,
    // yet the script still enters the wait. The loop on sky never ends by itself; a wait that
    // looked for any running tween would hang here.
    auto main =
        run(lines({L"cg hero hero.png 0 0 2", L"cg sky sky.png 0 0 1", L"fadeout hero 1000",
                   L"loop 1 move sky 10 10 500", L".move hero 10 10 1000", L"cg next hero.png 0 0 2"}));
    ASSERT_EQ(stateOfParser(main), ParserState::WAIT_CMDFIN);
    // The first frame gives up the wait and the second reads the next line.
    frame();
    frame();
    EXPECT_NE(named(L"next"), nullptr);
    EXPECT_TRUE(named(L"sky")->hasTweens());
}

TEST_F(TweenCommandsTest, APoppedSubScriptsTweenDoesNotEndTheWaitOfTheNextOne) {
    run(lines({L"cg hero hero.png 0 0 2", L"cg sky sky.png 0 0 1"}));
    auto first = subParser(L"a.txt", L".move hero 5 5 1000\ncg after1 hero.png 0 0 2\n");
    first->ReadScript(-1);
    ASSERT_EQ(stateOfParser(first), ParserState::WAIT_CMDFIN);
    const int firstIndex = first->GetParserIndex();
    ParserMgr::GetInstance()->PopBackParser();
    auto second = subParser(L"b.txt", L".move sky 5 5 1000\ncg after2 hero.png 0 0 2\n");
    second->ReadScript(-1);
    // The setup counts only if the second script took over the popped one's index. An index alone
    // then cannot tell whose tween has just ended.
    ASSERT_EQ(second->GetParserIndex(), firstIndex);

    // Ends the tween that the popped script left behind. It finishes and goes, but the second
    // script must keep waiting for its own tween on sky.
    startedAgo(L"hero", 1100ms);
    frame();
    EXPECT_FALSE(named(L"hero")->hasTweens());
    EXPECT_EQ(stateOfParser(second), ParserState::WAIT_CMDFIN);
    startedAgo(L"sky", 1100ms);
    frame();
    EXPECT_EQ(stateOfParser(second), ParserState::PARSE_CONT);
}

TEST_F(TweenCommandsTest, LoopEndReleasesTheWaitThroughTheFallback) {
    LogFile log;
    auto main = run(lines({L"cg hero hero.png 0 0 2", L".move hero 10 0 1000", L"cg next hero.png 0 0 2"}));
    ASSERT_EQ(stateOfParser(main), ParserState::WAIT_CMDFIN);
    // Removing the tween this way means that it never reaches its end, so nothing reports it as
    // finished. The wait is released because the frame finds no tween running, which the warning
    // in the log confirms.
    Services::TriggerParseExec(L"loopEnd hero");
    frame();
    EXPECT_EQ(stateOfParser(main), ParserState::PARSE_CONT);
    frame();
    EXPECT_NE(named(L"next"), nullptr);
    EXPECT_NE(log.contents().find("WARNING. ParserState::WAIT_CMDFIN but no tweens running."),
              std::string::npos);
}

TEST_F(TweenCommandsTest, SkippingTextNeverWaitsAndShowsTheEndAtOnce) {
    auto main = run(L"cg hero hero.png 0 0 2\n");
    sysVars().TextReadMethod = 2;
    // The dotted line comes while text is being skipped: the parser does not go into the wait, and
    // the hero stands at the end, (10 + 20, 0 + 15), with no tween recorded.
    Services::TriggerParseExec(L".move hero 10 0 1000");
    EXPECT_NE(stateOfParser(main), ParserState::WAIT_CMDFIN);
    EXPECT_EQ(stateOf(L"hero").getPosition(), sf::Vector2f(30, 15));
    EXPECT_FALSE(named(L"hero")->hasTweens());
}

// ---- what the window shows ----

TEST_F(TweenCommandsTest, AMoveIsHalfWayAtHalfItsTimeAndArrives) {
    run(lines({L"bg sky sky.png", L"cg hero hero.png 0 0 2", L"move hero 100 0 1000"}));
    startedAgo(L"hero", 500ms);
    step();
    // Half-way the left edge is at x 50. The move covers a tenth of a pixel per millisecond, so
    // probes at 51 and 48 leave room for about ten milliseconds between setting the time and the
    // update.
    expectPixels(drawnFrame(), {{"half-way left edge", 51, 10, kHero}, {"behind it", 48, 10, kSky}});
    startedAgo(L"hero", 1100ms);
    step();
    // At the end no such room is needed, as the position no longer depends on the clock: the 40
    // pixels cover exactly 100 to 139.
    expectPixels(drawnFrame(), {{"left edge", 100, 10, kHero},
                                {"left of it", 99, 10, kSky},
                                {"right edge", 139, 10, kHero},
                                {"right of it", 140, 10, kSky}});
}

TEST_F(TweenCommandsTest, AnExponentialFadeInEndsOpaque) {
    run(lines({L"bg sky sky.png", L"cg0 ghost g.png 200 100 3", L"fadein ghost 1000 a6"}));
    // Just past the end, where a curve that only comes close to its target would show as an alpha
    // slightly below 255.
    startedAgo(L"ghost", 1003ms);
    step();
    EXPECT_EQ(stateOf(L"ghost").getColor().a, 255);
    expectPixels(drawnFrame(), {{"the ghost", 225, 125, kGhost}});
}

TEST_F(TweenCommandsTest, AZoomGrowsAroundTheCentre) {
    run(lines({L"bg sky sky.png", L"cg hero hero.png 0 0 2", L"zoom hero 200% 500"}));
    startedAgo(L"hero", 600ms);
    step();
    // The 40 x 30 picture has its centre at (20, 15). Doubled, it reaches from -20 to 60 across
    // and from -15 to 45 down, so (59, 44) is just inside while x 61 and y 46 are just outside.
    // Growing from the corner would reach 80 and 60 instead.
    expectPixels(
        drawnFrame(),
        {{"bottom-right corner", 59, 44, kHero}, {"right of it", 61, 10, kSky}, {"below it", 10, 46, kSky}});
}

TEST_F(TweenCommandsTest, AReverseLoopComesBackHome) {
    run(lines({L"bg sky sky.png", L"cg hero hero.png 0 0 2", L"loop 2 x1 move hero 100 0 500"}));
    // One round is two legs of 500 milliseconds. This call ends the way out at (100 + 20, 15), and
    // the second one moves the start of the way back, because a leg has a start time of its own.
    startedAgo(L"hero", 600ms);
    step();
    EXPECT_EQ(stateOf(L"hero").getPosition(), sf::Vector2f(120, 15));
    startedAgo(L"hero", 600ms);
    step();
    EXPECT_FALSE(named(L"hero")->hasTweens());
    expectPixels(drawnFrame(), {{"home", 0, 0, kHero}, {"where it went", 110, 10, kSky}});
}

TEST_F(TweenCommandsTest, ClearFadesEverythingOutAtOnceAndBuriesItAfterTheFrame) {
    run(lines({L"bg sky sky.png", L"cg hero hero.png 0 0 2", L"move hero 100 0 1000", L"clear"}));
    // Dead entities can still be found by name right after the command, but they are no longer
    // drawn, and the hero's running move is gone with them.
    EXPECT_TRUE(named(L"sky")->isDead());
    EXPECT_TRUE(named(L"hero")->isDead());
    EXPECT_FALSE(named(L"hero")->hasTweens());
    expectPixels(drawnFrame(),
                 {{"where the hero was", 5, 5, kBackdrop}, {"where the sky was", 300, 200, kBackdrop}});
    // The removal happens in a later engine frame, so frames are run until the name is gone. The
    // limit of ten turns a removal that never comes into a failed expectation below, not an
    // endless loop.
    for (int i = 0; i < 10 && named(L"sky"); ++i) {
        std::this_thread::sleep_for(15ms);
        frame();
    }
    EXPECT_EQ(named(L"sky"), nullptr);
    EXPECT_EQ(named(L"hero"), nullptr);
}

} // namespace
