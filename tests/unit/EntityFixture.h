#pragma once
// A scene for entity tests: a game folder with images, a main parser to place the editor at a line, a
// novel state with its registry, the texture pool and, for tests that draw or fit, a render window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "support/EngineModes.h"
#include "unit/GameFolder.h"

namespace kst::test {

class EntityFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
        Core::InitPreviewNovelState();
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        ASSERT_TRUE(m_game.openLog());
    }
    void TearDown() override {
        if (!m_logClosed) {
            m_game.closeLog();
        }
        Core::texturePool.reset();
        Core::pRenderWindow.reset();
        ParserMgr::CloseInstance();
        *Core::CoreVars() = CoreVarsRecord{};
    }

    static void editorAt(int line) { test::editorAtLine(line); }
    static void gameWithStartLine(int startLine) { test::gameModeWithStartLine(startLine); }
    void openWindow(unsigned width, unsigned height) {
        Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(width, height), "kestrin test");
    }

    // What the render window shows now.
    static sf::Image windowPicture() {
        sf::Texture frame;
        frame.create(Core::pRenderWindow->getSize().x, Core::pRenderWindow->getSize().y);
        frame.update(*Core::pRenderWindow);
        return frame.copyToImage();
    }

    // A one-colour picture under "Images/".
    void image(const std::string& name, unsigned width, unsigned height,
               sf::Color colour = sf::Color::White) {
        std::filesystem::create_directories(m_game.root() / "Images");
        sf::Image picture;
        picture.create(width, height, colour);
        ASSERT_TRUE(picture.saveToFile((m_game.root() / "Images" / name).string()));
    }
    void defineAnimation(const std::wstring& name, std::vector<std::wstring> definition) {
        AnimationTable table = Core::SysVars()->animations.getCurrent();
        table[name] = std::move(definition);
        Core::SysVars()->animations.push(table);
    }

    // Everything logged so far; the log stays closed afterwards.
    std::string log() {
        m_logClosed = true;
        return m_game.closeLog();
    }

    GameFolder m_game;

private:
    bool m_logClosed = false;
};

} // namespace kst::test
