#pragma once
// The picture of an unchanged page, kept so that the once-a-second safety redraw costs one full-window
// copy instead of drawing the whole scene again (in a multisampled context a scene costs many times
// that). Taken from the back buffer of a full redraw just before it is presented, so the copy is exactly
// what the screen shows; drawn back one texel per pixel without blending, which gives the same pixels.
#include <SFML/Graphics/Texture.hpp>

namespace sf {
class RenderWindow;
}

namespace kst {

class FrameCopy {
public:
    // Whether a picture of the window at its current size is held.
    bool fits(const sf::RenderWindow& window) const;
    void take(const sf::RenderWindow& window);
    void drawOnto(sf::RenderWindow& window) const;
    // Once the scene changes the picture is stale; its memory goes with it.
    void drop();

private:
    sf::Texture m_picture;
    bool m_held = false;
};

} // namespace kst
