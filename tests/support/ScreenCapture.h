#pragma once
// What a window shows on the display, read back through X rather than from the GL context, so that a
// frame that was skipped, or a window that was covered, shows as it really looks.
#include <cstdint>
#include <vector>

namespace kst::test {

struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row by row

    bool operator==(const ScreenPixels& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
    // How many pixels differ; all of them when the sizes do.
    std::size_t differingPixels(const ScreenPixels& other) const;
};

// Waits until the display has taken every request, then reads the window's pixels.
ScreenPixels captureWindow(unsigned long window);

// Lays a plain window of another client over the whole of `window`, then takes it away again: what
// the window showed under it is lost until it is drawn anew.
void coverAndUncover(unsigned long window);

// How many draw calls reached OpenGL since the start of the process, from any render target.
std::uint64_t glDrawCallCount();

} // namespace kst::test
