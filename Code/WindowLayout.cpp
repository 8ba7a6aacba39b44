/*
 * Computes window geometry from sizes alone, without touching a window. The letterboxed view
 * starts as the stretched one and only has its viewport narrowed, so both show the same game area.
 */
#include "WindowLayout.h"

#include <algorithm>
#include <cstdlib>

namespace kst::WindowLayout {

namespace {
// Converts to signed first, because 600 - 800 in unsigned arithmetic would wrap instead of giving
// 200.
long distance(unsigned a, unsigned b) {
    return std::labs(static_cast<long>(a) - static_cast<long>(b));
}
} // namespace

sf::VideoMode closestVideoMode(const std::vector<sf::VideoMode>& modes, unsigned width, unsigned height) {
    if (modes.empty()) {
        return sf::VideoMode(width, height);
    }
    sf::VideoMode choice = modes.front();
    for (auto mode = modes.begin() + 1; mode != modes.end(); ++mode) {
        // Both distances must be no larger, so a mode nearer in width but farther in height is
        // passed over.
        if (distance(mode->width, width) <= distance(choice.width, width) &&
            distance(mode->height, height) <= distance(choice.height, height)) {
            choice = *mode;
        }
    }
    return choice;
}

sf::View stretchedView(Size view) {
    sf::View result(sf::FloatRect(0.f, 0.f, static_cast<float>(view.width), static_cast<float>(view.height)));
    result.setViewport(sf::FloatRect(0.f, 0.f, 1.f, 1.f));
    return result;
}

sf::View letterboxedView(Size view, Size screen) {
    sf::View result = stretchedView(view);
    // Guards the divisions below; such sizes keep the full-window viewport.
    if (view.width <= 0 || view.height <= 0 || screen.width <= 0 || screen.height <= 0) {
        return result;
    }
    double viewWidth = view.width;
    double viewHeight = view.height;
    double screenWidth = screen.width;
    double screenHeight = screen.height;
    // The smaller ratio makes both sides fit: 800×600 on 1920×1080 scales by 1.8 to 1440×1080, so
    // left is 0.125 and the viewport width 0.75.
    double scale = std::min(screenWidth / viewWidth, screenHeight / viewHeight);
    double left = (screenWidth - viewWidth * scale) / 2.0 / screenWidth;
    double top = (screenHeight - viewHeight * scale) / 2.0 / screenHeight;
    result.setViewport(sf::FloatRect(static_cast<float>(left), static_cast<float>(top),
                                     static_cast<float>(viewWidth * scale / screenWidth),
                                     static_cast<float>(viewHeight * scale / screenHeight)));
    return result;
}

Placement centredOn(int monitorLeft, int monitorTop, Size monitor, Size outer) {
    // An outer size larger than the monitor gives a corner beyond the monitor's left or top edge.
    return {monitorLeft + monitor.width / 2 - outer.width / 2,
            monitorTop + monitor.height / 2 - outer.height / 2};
}

} // namespace kst::WindowLayout
