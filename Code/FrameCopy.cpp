#include "FrameCopy.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/View.hpp>

namespace kst {

bool FrameCopy::fits(const sf::RenderWindow& window) const {
    return m_held && m_picture.getSize() == window.getSize();
}

void FrameCopy::take(const sf::RenderWindow& window) {
    const sf::Vector2u size = window.getSize();
    m_held = (m_picture.getSize() == size || m_picture.create(size.x, size.y));
    if (m_held) {
        m_picture.update(window);
    }
}

void FrameCopy::drawOnto(sf::RenderWindow& window) const {
    // The scene's view may scale and letterbox; the copy is laid over the window's pixels one to one.
    const sf::View sceneView = window.getView();
    const sf::Vector2f size(window.getSize());
    window.setView(sf::View(sf::FloatRect(0.f, 0.f, size.x, size.y)));
    window.draw(sf::Sprite(m_picture), sf::RenderStates(sf::BlendNone));
    window.setView(sceneView);
}

void FrameCopy::drop() {
    if (m_held) {
        m_picture = sf::Texture();
        m_held = false;
    }
}

} // namespace kst
