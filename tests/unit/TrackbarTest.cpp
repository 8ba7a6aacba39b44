// Trackbars made by the trackbar command: where the ball stands for a value, what a drag writes, the ranges
// the command refuses, and a setting that a drag writes into the settings file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "80.Obj/Trackbar/NTrackbar.h"
#include "unit/PictureSceneFixture.h"
#include "unit/ScriptTestSupport.h"

using namespace kst;
using namespace kst::test;

namespace {

// Trackbars in these tests start at x 100 and are 200 pixels long, so the ball's x runs from 100
// at the first bound to 300 at the second.
class TrackbarTest : public PictureSceneTest {
protected:
    void SetUp() override {
        PictureSceneTest::SetUp();
        // Away from the corner where the window tests click, so that no click of theirs lands here.
        Core::pRenderWindow->setPosition(sf::Vector2i(900, 700));
        picture("ball.png", 10, 10, sf::Color::White);
    }
    static std::shared_ptr<NTrackbar> bar(const std::wstring& name = L"bar") {
        auto entity = CmdHandlers::getEntityWithName(name);
        // The cast gives null for an entity of another kind, so a name held by a picture is not
        // mistaken for a trackbar.
        return entity ? std::dynamic_pointer_cast<NTrackbar>(entity) : nullptr;
    }
    // The position follows the variable only through Update, so the bar is updated before it is
    // read. One call therefore stands for one frame, which the test of the log count relies on.
    static float ballX() {
        bar()->Update();
        return bar()->getBallStates().getCurrent().getPosition().x;
    }
    // The pointer's x as a drag hands it over; the ball's centre lands there (a 10-pixel ball).
    static void dragTo(float x) { bar()->dragBallTo(sf::Vector2f(x + 5.0f, 100.0f)); }
};

struct RangeCase {
    const char* what;
    const wchar_t* low;
    const wchar_t* high;
    const wchar_t* value;
    float ballAt;     // where the value puts the ball (bar from x 100 over 200 pixels)
    float draggedTo;  // then a drag to this x
    const wchar_t* written;
};

// The share of the way along the bar is the share of the way from low to high. A drag to 150 is
// (150 - 100) / 200 = 0.25, which gives 25 in 0 to 100. With 50 to 100, the value 75 lies half-way
// and puts the ball at 200. Turned around, the far end at 300 stands for the second bound, 0.
TEST_F(TrackbarTest, TheBallStandsForTheValueAndADragWritesTheValueUnderIt) {
    const std::vector<RangeCase> cases = {
        {"0 to 100", L"0", L"100", L"50", 200, 150, L"25"},
        {"-50 to 50", L"-50", L"50", L"0", 200, 200, L"0"},
        {"turned around", L"100", L"0", L"100", 100, 300, L"0"},
        {"50 to 100 at its middle", L"50", L"100", L"75", 200, 100, L"50"},
        {"50 to 100 at its top", L"50", L"100", L"100", 300, 300, L"100"},
        {"past the high end", L"0", L"100", L"50", 200, 400, L"100"},
        {"past the low end", L"0", L"100", L"50", 200, 20, L"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new state, so the bar and the variable of the case before cannot
        // answer for this one.
        Core::InitPreviewNovelState();
        gameMode();
        run(std::wstring(L"var vol = ") + c.value + L"\ntrackbar bar 100 100 1 200 vol " + c.low + L" " + c.high +
            L" ball.png\n");
        ASSERT_NE(bar(), nullptr);
        EXPECT_FLOAT_EQ(ballX(), c.ballAt);
        dragTo(c.draggedTo);
        EXPECT_EQ(literalOf(L"vol"), c.written);
        // Read after another update, so the ball is placed from the written value again. Drags
        // past an end stay on the bar: 400 becomes 300 and 20 becomes 100.
        EXPECT_FLOAT_EQ(ballX(), std::max(100.0f, std::min(300.0f, c.draggedTo)));
    }
}

TEST_F(TrackbarTest, AValueOutOfRangePinsTheBallAndIsLoggedOnceUntilItReturns) {
    test::LogFile log;
    run(lines({L"var vol = 150", L"trackbar bar 100 100 1 200 vol 0 100 ball.png"}));
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_FLOAT_EQ(ballX(), 300);
    }
    // Coming back into the range arms the message again. Five frames at 150 give one line and the
    // later -10 gives the second.
    run(lines({L"var vol = 50"}));
    EXPECT_FLOAT_EQ(ballX(), 200);
    run(lines({L"var vol = -10"}));
    EXPECT_FLOAT_EQ(ballX(), 100);
    EXPECT_EQ(occurrences(log.contents(), "scaleVal:"), 2u) << "once each time the value leaves the range";
}

TEST_F(TrackbarTest, RefusedLines) {
    test::LogFile log;
    // The refusals in order: a bar of length 0, a range whose ends are equal and so has no width
    // to divide by, a variable that does not exist, and a name that a picture already holds.
    run(lines({L"var vol = 5", L"trackbar none 100 100 1 0 vol 0 100 ball.png",
               L"trackbar flat 100 100 1 200 vol 7 7 ball.png", L"trackbar lost 100 100 1 200 nothing 0 100 ball.png",
               L"cg pic hero.png 0 0 1", L"trackbar pic 100 100 1 200 vol 0 100 ball.png"}));
    for (const auto* name : {L"none", L"flat", L"lost"}) {
        EXPECT_EQ(CmdHandlers::getEntityWithName(name), nullptr) << NHelper::ws2s(name);
    }
    // The refused command must leave the entity that owned the name in place.
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"pic")->getType(), NType::CHARACTER);
    const std::string text = log.contents();
    EXPECT_NE(text.find("name:'none' refused"), std::string::npos);
    EXPECT_NE(text.find("name:'flat' refused"), std::string::npos);
    EXPECT_NE(text.find("ERROR. (ExecuteTrackbar) var:'nothing' doesn't exist! \n"), std::string::npos);
    EXPECT_NE(text.find("ERROR. (ExecuteTrackbar) name:'pic' is being used by a non-trackbar."), std::string::npos);
}

TEST_F(TrackbarTest, ADraggedSettingReachesTheSettingsFile) {
    CmdHandlers::ExecuteVarSet({L"var", L"qv_sysBgmVolume", L"=", L"40"}, VarRange::SETTING);
    run(lines({L"trackbar bgm 100 100 1 200 qv_sysBgmVolume 0 100 ball.png"}));
    // Called directly, so the 5 pixels to the ball's centre are already included: 255 stands for
    // 250 on the bar, and (250 - 100) / 200 gives 75 in 0 to 100.
    bar(L"bgm")->dragBallTo(sf::Vector2f(255.0f, 100.0f));
    EXPECT_EQ(literalOf(L"qv_sysBgmVolume"), L"75");
    pugi::xml_document settings;
    // The file is read straight after the drag with no save in between, so the drag itself must
    // have written it.
    ASSERT_TRUE(settings.load_file(path("Config/settings.xml").c_str()));
    EXPECT_STREQ(settings.child("Marrowind").child("GameSettings").attribute("qv_sysBgmVolume").value(), "75");
}

TEST_F(TrackbarTest, TheBallIsDrawnWithoutTheCamera) {
    run(lines({L"cameraReset", L"var vol = 0", L"trackbar bar 100 100 1 200 vol 0 100 ball.png"}));
    // The probe points follow from this shift: the ball's middle is at (105, 105), and a ball that
    // followed the camera would cover (155, 135) instead.
    Core::Entities()->pCamera->getCurActiveEntity()->move(50, 30);
    expectPixels(drawnFrame(), {{"the ball", 105, 105, sf::Color::White}, {"where the camera would put it", 155, 135, kBackdrop}});
}

} // namespace
