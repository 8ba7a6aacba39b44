#pragma once
// A game folder for the editor's tests: a red and a blue picture, a picture of four coloured quarters,
// and a script that shows red on line 1 and blue on line 3, with a click that reads on from line 2 in
// test play and a wait on line 4.
#include <memory>
#include <string>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Window/Window.hpp>

#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "StartupFixture.h"

namespace kst::test {

inline constexpr const wchar_t* kColourLines = L"bg back red.png\n"
                                               L"keyTrigger l.click continueRead\n"
                                               L"bg back blue.png\n"
                                               L"wait\n";

class EditorGameFixture : public StartupFixture {
protected:
    static constexpr int kRenderWidth = 320;
    static constexpr int kRenderHeight = 240;

    void SetUp() override {
        StartupFixture::SetUp();
        makeGame(gameOf(kRenderWidth, kRenderHeight), {{"qv_sysWindowMode", "1"}});
        std::filesystem::create_directories(m_game / "Images");
        saveImage("red.png", 8, 8, [](unsigned, unsigned) { return sf::Color::Red; });
        saveImage("blue.png", 24, 16, [](unsigned, unsigned) { return sf::Color::Blue; });
        saveImage("quad.png", kRenderWidth, kRenderHeight, [](unsigned x, unsigned y) {
            if (y < kRenderHeight / 2) {
                return x < kRenderWidth / 2 ? sf::Color::Red : sf::Color::Green;
            }
            return x < kRenderWidth / 2 ? sf::Color::Blue : sf::Color::White;
        });
    }

    template <class Colour>
    void saveImage(const std::string& name, unsigned width, unsigned height, Colour colour) {
        sf::Image image;
        image.create(width, height);
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                image.setPixel(x, y, colour(x, y));
            }
        }
        ASSERT_TRUE(image.saveToFile((m_game / "Images" / name).string()));
    }

    // The editor's window in a host window of its own, and its game state with the script open.
    void startEditor(const wchar_t* script = kColourLines) {
        m_host = std::make_unique<sf::Window>(sf::VideoMode(480, 360), "editor host", sf::Style::None);
        m_host->setActive(false);
        ASSERT_NE(CreateRenderWindow(nullptr, m_host->getSystemHandle(), kRenderWidth, kRenderHeight, L"Tale",
                                     L"main.txt", L"", L"editor", 1),
                  0u);
        InitNovelSettings(nullptr, m_host->getSystemHandle(), L"Tale", L"main.txt", script, L"editor", 1);
    }

    // The picture the background "back" shows now; empty without one.
    static std::wstring background() {
        auto sprite = std::dynamic_pointer_cast<NSprite>(CmdHandlers::getEntityWithName(L"back"));
        return sprite && !sprite->isDead() ? sprite->getSpriteStates().getCurrent().getFilename() : L"";
    }

    std::unique_ptr<sf::Window> m_host;
};

} // namespace kst::test
