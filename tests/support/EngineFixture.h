#pragma once
// A small window and an engine state for tests that run frames. Every test runs in its own process,
// so the statics of the engine start fresh.
#include <gtest/gtest.h>

#include <memory>

#include <SFML/Graphics/RenderWindow.hpp>

#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::test {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(64, 64), "kestrin test");
        ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
    }
    void TearDown() override {
        ParserMgr::CloseInstance();
        Core::pRenderWindow.reset();
    }

    // The main parser's read line. Set directly: the editor's jump would also remove the entities of the
    // later lines and run a frame.
    static void mainLineAt(int line) { ParserMgr::GetInstance()->MainParser()->setCurLine(line); }
    static void parserState(ParserState state) {
        ParserMgr::GetInstance()->CurParser()->setParserState(state);
    }
};

} // namespace kst::test
