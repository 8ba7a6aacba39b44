/*
 * Runs script lines against a live scene and reads the outcome back as pixels. SetUp opens the
 * window, creates the texture pool and writes the pictures; a test then sends lines through
 * lineResult, looks up objects by name, or passes drawnFrame to expectPixels. The window, the pool
 * and the object manager are process-wide, so TearDown has to remove them before the next test.
 */
#pragma once
// Scripts that put pictures on the scene, run through the real parser in a game folder whose one-colour
// pictures the test makes, with a 320 x 240 window to read what the scene shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Core.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "unit/ScriptGameFolder.h"

namespace kst::test {

// Four different colours, so one pixel tells which picture lies on top or that none covers the
// spot.
inline const sf::Color kBackdrop(20, 20, 20);
inline const sf::Color kSky(0, 0, 255);
inline const sf::Color kHero(255, 0, 0);
inline const sf::Color kGhost(0, 255, 0);
constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 240;

class PictureSceneTest : public ScriptGameTest {
protected:
    // sky.png 32 x 24, hero.png 40 x 30 and g.png 50 x 50 in their colours.
    void SetUp() override {
        ScriptGameTest::SetUp();
        Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "kestrin test");
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        picture("sky.png", 32, 24, kSky);
        picture("hero.png", 40, 30, kHero);
        picture("g.png", 50, 50, kGhost);
    }
    void TearDown() override {
        // The objects go first, then the pool, then the window, so nothing on the scene outlives
        // the textures and the window it draws with.
        CObjMgr::CloseInstance();
        Core::texturePool.reset();
        Core::pRenderWindow.reset();
        ScriptGameTest::TearDown();
    }

    void picture(const std::string& name, unsigned width, unsigned height, sf::Color colour) const {
        std::filesystem::create_directories(path("Images"));
        sf::Image image;
        image.create(width, height, colour);
        ASSERT_TRUE(image.saveToFile(path("Images/" + name).string()));
    }

    // One line through the registry as the dispatcher runs it, with the handler's result.
    static int lineResult(const std::wstring& text) {
        TokenList tokens = NHelper::splitTokens(text, true);
        // For ".move a 10 500" the handler gets the token "move" and sync set, while the text
        // keeps its dot.
        const bool sync = !tokens.empty() && !tokens[0].empty() && tokens[0][0] == L'.';
        if (sync) {
            tokens[0].erase(0, 1);
        }
        ParserMgr::GetInstance()->CurParser()->SetParseTokens(tokens);
        // The first command that matches takes the line, so the dispatch order decides between
        // overlapping ones.
        for (const auto& command : CCommandMgr::GetInstance()->getDispatchOrder()) {
            if (command->Matches(tokens)) {
                return command->Execute(CommandCall{tokens, text, sync}).value;
            }
        }
        ADD_FAILURE() << "no command takes " << NHelper::ws2s(text);
        return 0;
    }

    static sf::Image drawnFrame() {
        Core::pRenderWindow->clear(kBackdrop);
        CObjMgr::GetInstance()->DrawEntities();
        sf::Texture copy;
        copy.create(kWidth, kHeight);
        // Copies what has just been drawn, without a display() call before it. The texture must be
        // at least as large as the window.
        copy.update(*Core::pRenderWindow);
        return copy.copyToImage();
    }
    static std::shared_ptr<NEntity> named(const std::wstring& name) {
        return CmdHandlers::getEntityWithName(name);
    }
    static sSprite& stateOf(const std::wstring& name) {
        // The cast is unchecked: the name must belong to an existing sprite. The result refers
        // into that sprite and is valid no longer than it.
        return std::static_pointer_cast<NSprite>(named(name))->getSpriteStates().getCurrent();
    }
};

struct PixelCase {
    const char* what;
    unsigned x;
    unsigned y;
    sf::Color colour;
};

inline void expectPixels(const sf::Image& frame, const std::vector<PixelCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(frame.getPixel(c.x, c.y), c.colour) << c.what << " at (" << c.x << ", " << c.y << ")";
    }
}

} // namespace kst::test
