/*
 * Checks the stack of novel states behind Core's accessors: what they give with no state, after
 * InitNovelState, after copies are pushed and after a revert. The fixture makes only a main parser
 * with an empty script, so a test that needs a state calls InitNovelState itself. Core::SysVars()
 * reaches the newest state and Core::FirstSysVars() the oldest, which are one object while the
 * count is 1. Settings belong to a single state, but the entities in a pushed copy are the same
 * objects as before.
 */
#include <gtest/gtest.h>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/NSprite.h"
#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"

using namespace kst;

namespace {

class NovelStateTest : public ::testing::Test {
protected:
    void SetUp() override { ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L""); }
    void TearDown() override { ParserMgr::CloseInstance(); }
};

TEST_F(NovelStateTest, NothingExistsBeforeTheFirstState) {
    EXPECT_EQ(Core::SysVars(), nullptr);
    EXPECT_EQ(Core::FirstSysVars(), nullptr);
    EXPECT_EQ(Core::NovelStateCount(), 0);
    // Answers even though SysVars() is null here, so callers may ask for the quality before any
    // state exists.
    EXPECT_EQ(SysVars::ImageDefaultQuality(), 1);
    EXPECT_FALSE(Core::MsgboxScriptExists());
    EXPECT_EQ(Core::CoreVars()->windowMode, 1);
    EXPECT_FLOAT_EQ(Core::CoreVars()->renderWindowProportion, 1.0f);
}

TEST_F(NovelStateTest, InitMakesOneStateWithItsSystemEntities) {
    Core::InitNovelState(true);
    ASSERT_EQ(Core::NovelStateCount(), 1);
    EXPECT_EQ(Core::SysVars(), Core::FirstSysVars());
    EXPECT_TRUE(Core::isGameMode());
    auto* entities = Core::Entities();
    ASSERT_NE(entities, nullptr);
    ASSERT_NE(entities->pCamera, nullptr);
    EXPECT_EQ(entities->pCamera->getType(), NType::SYS_CAMERA);
    ASSERT_NE(entities->pBacklog, nullptr);
    ASSERT_NE(entities->mouseCursor, nullptr);
    EXPECT_EQ(entities->mouseCursor->getName(), L"__sysMouseCursor");
    // The cursor is a system entity, not part of the scene.
    EXPECT_TRUE(entities->entityLayers.empty());
}

TEST_F(NovelStateTest, CopyHasItsOwnSettingsButSharesEntities) {
    Core::InitNovelState(false);
    auto shared = std::make_shared<NEntity>(NType::CHARACTER, L"hero");
    Core::Entities()->entityLayers[3].push_back(shared);

    Core::pushNovelStateCopy();
    ASSERT_EQ(Core::NovelStateCount(), 2);
    Core::SysVars()->clearColour.push(sf::Color(10, 20, 30));
    // The push went to the copy on top, so the oldest state still shows opaque black.
    EXPECT_EQ(Core::FirstSysVars()->clearColour.getCurrent(), sf::Color(0, 0, 0, 255));
    EXPECT_EQ(Core::SysVars()->clearColour.getCurrent(), sf::Color(10, 20, 30));
    ASSERT_EQ(Core::Entities()->entityLayers[3].size(), 1u);
    EXPECT_EQ(Core::Entities()->entityLayers[3][0], shared);
}

TEST_F(NovelStateTest, RevertKeepsOnlyTheOldestAndEmptiesTheBacklog) {
    Core::InitNovelState(false);
    // The address is kept so that the check after the revert proves the oldest object itself
    // survived, not an equal copy of it.
    auto* first = Core::SysVars();
    Core::CoreVars()->gameMode = true;
    Core::Entities()->pBacklog->setTextbox(std::make_shared<NTextbox>(L"log"));
    Core::Entities()->pBacklog->pushNewLine(L"read before", true);
    ASSERT_EQ(Core::Entities()->pBacklog->getLog(), L"read before");
    Core::pushNovelStateCopy();
    Core::pushNovelStateCopy();
    EXPECT_EQ(Core::NovelStateCount(), 3);
    // One call drops both copies, taking the count from 3 straight to 1.
    Core::revertNovelState();
    EXPECT_EQ(Core::NovelStateCount(), 1);
    EXPECT_EQ(Core::SysVars(), first);
    EXPECT_EQ(Core::Entities()->pBacklog->getLog(), L"");
}

TEST_F(NovelStateTest, OperationsOnAnEmptyStackReportAndChangeNothing) {
    // The failed checks are reported on stderr, so the capture has to begin before the first call
    // on the empty stack.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Core::Entities(), nullptr);
    Core::pushNovelStateCopy();
    Core::revertNovelState();
    auto shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Core::NovelStateCount(), 0);
    for (const char* function : {"Entities", "pushNovelStateCopy", "revertNovelState"}) {
        EXPECT_NE(shown.find(std::string("FUNCTION: ") + function), std::string::npos) << shown;
    }
    EXPECT_NE(shown.find("FAILED CHECK: m_NovelStates.empty() == false"), std::string::npos);
}

TEST_F(NovelStateTest, ResetLineSettingsTrimsInTheEditor) {
    Core::InitNovelState(false);
    auto main = ParserMgr::GetInstance()->MainParser();
    main->JumpToLine(5);
    Core::SysVars()->textAutoWait.push(1);
    main->JumpToLine(9);
    Core::SysVars()->textAutoWait.push(2);
    main->JumpToLine(6);
    Core::SysVars()->ResetLineSettings();
    EXPECT_EQ(Core::SysVars()->textAutoWait.getCurrent(false), 1);
}

} // namespace
