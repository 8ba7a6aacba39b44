/*
 * Reads a window's pixels back through an X connection of its own and counts the OpenGL draw calls
 * of the process. The capture and the cover both call settle first, so that frames already
 * presented reach the screen before anything is read or covered. The count rests on this program
 * defining glDrawArrays itself: each call through that name adds one to a shared counter and is
 * then passed on to the next definition.
 */
#include "support/ScreenCapture.h"

#include <dlfcn.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kst::test {

namespace {

// Opened at the first call and kept for the whole process. A failed open leaves null for good, so
// callers test it before they settle.
Display* testDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

std::atomic<std::uint64_t>& drawCalls() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

// GL's presents go out on the driver's own connection; give them a moment to land before reading.
void settle() {
    glFinish();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XSync(testDisplay(), False);
}

} // namespace

std::size_t ScreenPixels::differingPixels(const ScreenPixels& other) const {
    // Sizes that differ count as wholly different: 4x4 against 4x5 gives 20, the larger count.
    if (width != other.width || height != other.height) {
        return pixels.size() > other.pixels.size() ? pixels.size() : other.pixels.size();
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        differing += pixels[i] != other.pixels[i] ? 1 : 0;
    }
    return differing;
}

ScreenPixels captureWindow(unsigned long window) {
    ScreenPixels captured;
    Display* display = testDisplay();
    if (!display || window == 0) {
        return captured;
    }
    settle();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return captured;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        return captured;
    }
    captured.width = attributes.width;
    captured.height = attributes.height;
    captured.pixels.reserve(static_cast<std::size_t>(captured.width) * static_cast<std::size_t>(captured.height));
    for (int y = 0; y < captured.height; ++y) {
        for (int x = 0; x < captured.width; ++x) {
            // The mask drops whatever the visual keeps above the 24 colour bits, so equal colours
            // compare equal.
            captured.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return captured;
}

void coverAndUncover(unsigned long window) {
    Display* display = testDisplay();
    if (!display) {
        return;
    }
    settle();
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &rootX, &rootY, &child);
    XSetWindowAttributes plain;
    // Keeps a window manager from framing or moving the cover, which must lie exactly over the
    // window.
    plain.override_redirect = True;
    plain.background_pixel = 0x00FF00;
    Window cover = XCreateWindow(display, attributes.root, rootX, rootY,
                                 static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height),
                                 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &plain);
    XMapRaised(display, cover);
    settle();
    XDestroyWindow(display, cover);
    XSync(display, False);
}

std::uint64_t glDrawCallCount() {
    return drawCalls().load();
}

} // namespace kst::test

// Stands in front of the GL library's own function, so that every draw call of every render target
// is counted on its way to the driver.
extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    using DrawArrays = void (*)(GLenum, GLint, GLsizei);
    // RTLD_NEXT searches past this definition; an ordinary lookup could find this function again
    // and recurse without end.
    static const auto real = reinterpret_cast<DrawArrays>(dlsym(RTLD_NEXT, "glDrawArrays"));
    ++kst::test::drawCalls();
    real(mode, first, count);
}
