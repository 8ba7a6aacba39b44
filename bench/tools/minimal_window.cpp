// The floor that the player's start-up is compared with: a process that opens a window of the game's
// size and context settings, presents one full-window picture and then only polls its events. Once
// the picture is presented it writes the file named by its argument; it runs until it is ended.
#include <chrono>
#include <fstream>
#include <thread>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Event.hpp>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    // The same settings as the game's window (Core::GameContextSettings).
    sf::ContextSettings settings;
    settings.depthBits = 32;
    settings.stencilBits = 8;
    settings.antialiasingLevel = 16;
    settings.majorVersion = 2;
    settings.minorVersion = 1;
    sf::RenderWindow window(sf::VideoMode(1280, 720), "minimal", sf::Style::Default, settings);
    sf::Texture texture;
    texture.create(1280, 720);
    window.clear();
    window.draw(sf::Sprite(texture));
    window.display();
    std::ofstream(argv[1]) << "presented\n";
    sf::Event event;
    while (window.isOpen()) {
        while (window.pollEvent(event)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
