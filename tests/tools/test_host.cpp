// A stand-in for the editor: an X11 window of its own into which it embeds the engine's render window
// through the exported C interface, the way the editor does.
//   test_host <game folder>
// Prints what it found and exits 0 when the render window is a child of the host's window, has the
// asked-for size, and the engine draws into it; 1 otherwise, 2 without a display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "Interface/EngineExports.h"

namespace {

constexpr int kHostWidth = 480;
constexpr int kHostHeight = 360;
constexpr int kRenderWidth = 320;
constexpr int kRenderHeight = 240;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

int fail(const std::string& why) {
    std::printf("FAIL: %s\n", why.c_str());
    return 1;
}

Window createHostWindow(Display* display) {
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kHostWidth, kHostHeight,
                                        0, BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "kestrin test host");
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

Window parentOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return 0;
    }
    if (children) {
        XFree(children);
    }
    return parent;
}

// The colour in the middle of the window, as 0xRRGGBB.
unsigned long centrePixel(Display* display, Window window, int width, int height) {
    XImage* image = XGetImage(display, window, width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return ~0UL;
    }
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

void runFrames(int count) {
    for (int i = 0; i < count; ++i) {
        UpdateRenderWindow();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || chdir(argv[1]) != 0) {
        return fail("usage: test_host <game folder>");
    }
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) {
        std::printf("FAIL: no display\n");
        return 2;
    }
    Window host = createHostWindow(display.get());

    KstWindowHandle child = CreateRenderWindow(nullptr, host, kRenderWidth, kRenderHeight, L"Host Test",
                                               L"main.txt", L"", L"editor", 1);
    if (child == 0) {
        return fail("CreateRenderWindow returned no window");
    }
    Window parent = parentOf(display.get(), child);
    std::printf("render window 0x%lx, its parent 0x%lx, host 0x%lx\n", child, parent, host);
    if (parent != host) {
        return fail("the render window is not a child of the host's window");
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), child, &attributes)) {
        return fail("the render window cannot be queried");
    }
    std::printf("render window size %dx%d\n", attributes.width, attributes.height);
    if (attributes.width != kRenderWidth || attributes.height != kRenderHeight) {
        return fail("the render window does not have the asked-for size");
    }
    if (isEngineFunctional()) {
        return fail("the engine has a game state before InitNovelSettings");
    }

    InitNovelSettings(nullptr, host, L"Host Test", L"main.txt", L"\"Hello.\"\n", L"editor", 1);
    if (!isEngineFunctional()) {
        return fail("no game state after InitNovelSettings");
    }
    // The editor shows the render window itself; the host's white shows until the engine draws.
    XMapWindow(display.get(), child);
    XSync(display.get(), False);
    runFrames(30);
    XSync(display.get(), False);
    unsigned long pixel = centrePixel(display.get(), child, kRenderWidth, kRenderHeight);
    std::printf("centre pixel 0x%06lx\n", pixel);
    if (pixel != 0x000000) {
        return fail("the engine did not draw into the render window");
    }

    CloseCore();
    DestroyRenderWindow();
    std::printf("ok\n");
    return 0;
}
