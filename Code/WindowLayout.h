#pragma once
// The arithmetic of the player's window modes: which full-screen video mode is closest to the game's
// resolution, how the game's view fills a window, and where a centred window goes.
#include <vector>

#include <SFML/Graphics/View.hpp>
#include <SFML/Window/VideoMode.hpp>

namespace kst::WindowLayout {

struct Size {
    int width = 0;
    int height = 0;
};

struct Placement {
    int left = 0;
    int top = 0;
};

// The mode nearest to width × height in both directions; of equally near modes the later one in the
// list wins. An empty list gives the requested size itself.
sf::VideoMode closestVideoMode(const std::vector<sf::VideoMode>& modes, unsigned width, unsigned height);

// The view (0, 0, view size) over the whole window.
sf::View stretchedView(Size view);
// The view (0, 0, view size) scaled uniformly into a screen of the given size and centred in it; the bars
// on the two sides that are left over stay uncovered.
sf::View letterboxedView(Size view, Size screen);

// The top-left corner that centres a window of this outer size on the monitor (each half truncated).
Placement centredOn(int monitorLeft, int monitorTop, Size monitor, Size outer);

} // namespace kst::WindowLayout
