// A button on a real window of the display, driven with xdotool as a player's pointer
// would: the frames handle the window's events as the player's loop does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "80.Obj/Button/NButton.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "support/ChildProcess.h"
#include "unit/PictureSceneFixture.h"
#include "unit/ScriptTestSupport.h"

using namespace kst;
using namespace kst::test;

namespace {

class ButtonWindowTest : public PictureSceneTest {
protected:
    void SetUp() override {
        PictureSceneTest::SetUp();
        Core::CoreVars()->isApplication = false;
        m_window = std::to_string(Core::pRenderWindow->getSystemHandle());
        picture("up.png", 40, 20, sf::Color::Red);
        onCommand(L"bg", [](const CommandCall&) { return CommandResult::None(); });
    }

    static void xdotool(const std::vector<std::string>& arguments) {
        test::ChildProcess tool("/usr/bin/xdotool", arguments, {{}, {}, {}});
        auto exit = tool.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(exit && exit->exited && exit->code == 0);
    }
    static void framesFor(std::chrono::milliseconds duration, const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + duration;
        while (!done() && std::chrono::steady_clock::now() < until) {
            Core::UpdateEngine(true, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Other tests share the display's pointer: an action that did not get through is tried again. Presses
    // go to this window alone, never to whichever test's window lies under the pointer.
    void actUntil(const std::vector<std::vector<std::string>>& actions, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5 && !done(); ++attempt) {
            xdotool({"windowraise", m_window});
            framesFor(std::chrono::milliseconds(50), [] { return false; });
            for (const auto& action : actions) {
                xdotool(action);
                framesFor(std::chrono::milliseconds(100), [] { return false; });
            }
            framesFor(std::chrono::seconds(1), done);
        }
    }
    std::vector<std::string> moveTo(int x, int y) const {
        return {"mousemove", "--window", m_window, std::to_string(x), std::to_string(y)};
    }

    std::string m_window;
};

TEST_F(ButtonWindowTest, AClickOnAChoiceRunsItsLineAndEndsTheWait) {
    auto main = run(lines({L"button yes up.png up.png up.png 100 50 1 bg yes.png 1"}));
    main->setParserStateDirect(ParserState::WAIT_BTNSEL);
    auto clicked = [this] {
        for (const auto& call : calls) {
            if (NHelper::joinTokens(call.tokens) == L"bg yes.png 1") {
                return true;
            }
        }
        return false;
    };
    actUntil({moveTo(110, 55), {"click", "--window", m_window, "1"}}, clicked);
    EXPECT_TRUE(clicked());
    EXPECT_NE(main->getParserState(), ParserState::WAIT_BTNSEL);
}

} // namespace
