/*
 * Checks which script line a LineStateMap entry is filed under and which entries a query still
 * sees. In the editor the key is the main parser's line; in game mode keys are counted on from the
 * test play's start line. Each test therefore sets mode and line through a helper before it pushes
 * or queries. The main parser has to exist first, so it is created before each test, and
 * afterwards the parsers are closed and the core variables reset, so that no mode reaches the next
 * test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "80.Obj/Entity/LineStateMap.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "support/EngineModes.h"

using namespace kst;

namespace {

// Puts the engine in editor or game mode with the main parser at a given line.
class LineStateMapTest : public ::testing::Test {
protected:
    void SetUp() override { ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L""); }
    void TearDown() override {
        ParserMgr::CloseInstance();
        *Core::CoreVars() = CoreVarsRecord{};
    }

    static void editorAt(int line) { test::editorAtLine(line); }
    static void gameWithStartLine(int startLine) { test::gameModeWithStartLine(startLine); }

    // Copies the entries through the map's iterators, so looking at them does not trim as a query
    // may.
    static std::map<int, std::string> entries(const LineStateMap<std::string>& map) {
        return {map.begin(), map.end()};
    }
};

TEST_F(LineStateMapTest, EditorPushesOnTheSameLineReplace) {
    LineStateMap<std::string> map("default");
    editorAt(10);
    map.push("a");
    map.push("b");
    EXPECT_EQ(entries(map), (std::map<int, std::string>{{10, "b"}}));
}

TEST_F(LineStateMapTest, EditorQueryTrimsEntriesAfterTheMainLine) {
    LineStateMap<std::string> map("default");
    for (auto [line, value] : {std::pair{3, "a"}, {7, "b"}, {12, "c"}}) {
        editorAt(line);
        map.push(value);
    }
    editorAt(8);
    EXPECT_EQ(map.getCurrent(true), "b");
    EXPECT_EQ(entries(map), (std::map<int, std::string>{{3, "a"}, {7, "b"}}));
    EXPECT_EQ(map.lastKey(), 7);
    EXPECT_EQ(map.firstKey(), 3);
}

TEST_F(LineStateMapTest, EditorQueryWithoutTrimSeesLaterEntries) {
    LineStateMap<std::string> map("default");
    editorAt(3);
    map.push("a");
    editorAt(12);
    map.push("c");
    editorAt(8);
    EXPECT_EQ(map.getCurrent(false), "c");
    EXPECT_EQ(map.size(), 2u);
    // firstKey never trims either.
    EXPECT_EQ(map.firstKey(), 3);
}

TEST_F(LineStateMapTest, GameModeKeysFollowTheTestPlayStartLine) {
    LineStateMap<std::string> map("default");
    editorAt(5);
    map.push("a");
    gameWithStartLine(20);
    map.push("b");
    // The key is the start line plus one, 20 + 1 = 21. A further plain push replaces that entry,
    // while one with the flag goes to the key after the last, 22.
    EXPECT_EQ(entries(map), (std::map<int, std::string>{{5, "a"}, {21, "b"}}));
    map.push("c");
    EXPECT_EQ(entries(map), (std::map<int, std::string>{{5, "a"}, {21, "c"}}));
    map.push("d", true);
    EXPECT_EQ(entries(map), (std::map<int, std::string>{{5, "a"}, {21, "c"}, {22, "d"}}));
}

TEST_F(LineStateMapTest, GameModeNeverTrims) {
    LineStateMap<std::string> map("default");
    gameWithStartLine(20);
    map.push("x");
    ParserMgr::GetInstance()->MainParser()->JumpToLine(0);
    EXPECT_FALSE(map.trim());
    EXPECT_EQ(map.getCurrent(), "x");
    EXPECT_EQ(map.lastKey(), 21);
}

TEST_F(LineStateMapTest, FirstPushesInGameModeLandAfterTheStartLine) {
    struct Case {
        int startLine;
        bool continueAfterLast;
        int expectedKey;
    };
    for (auto c : {Case{20, true, 21}, Case{0, false, 1}, Case{0, true, 1}}) {
        LineStateMap<std::string> map("default");
        gameWithStartLine(c.startLine);
        map.push("v", c.continueAfterLast);
        EXPECT_EQ(map.firstKey(), c.expectedKey) << "start line " << c.startLine;
    }
}

TEST_F(LineStateMapTest, EmptyMapAnswersDefaultsAndMinusOne) {
    LineStateMap<std::string> map("default");
    editorAt(4);
    EXPECT_EQ(map.firstKey(), -1);
    EXPECT_EQ(map.lastKey(), -1);
    EXPECT_EQ(map.getCurrent(), "default");
    // The default is handed out by reference.
    map.getCurrent() = "changed";
    EXPECT_EQ(map.getCurrent(), "changed");
    // Removing the last entry of an empty map does nothing.
    map.popLast();
    EXPECT_TRUE(map.empty());
}

TEST_F(LineStateMapTest, EraseFromAndPopLast) {
    LineStateMap<std::string> map("default");
    for (int line : {3, 7, 12}) {
        editorAt(line);
        map.push(std::to_string(line));
    }
    // The given line is included: 7 and 12 go, 3 stays.
    map.eraseFrom(7);
    EXPECT_EQ(entries(map), (std::map<int, std::string>{{3, "3"}}));
    map.popLast();
    EXPECT_TRUE(map.empty());
}

TEST_F(LineStateMapTest, CopiesShareNothing) {
    LineStateMap<std::string> map("default");
    editorAt(2);
    map.push("a");
    auto copy = map;
    // getCurrent hands out a reference, so this writes into the copy's entry, and the original
    // must not see it.
    copy.getCurrent() = "changed";
    EXPECT_EQ(map.getCurrent(), "a");
}

} // namespace
