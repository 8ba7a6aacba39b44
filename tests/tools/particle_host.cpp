// A stand-in for the editor's particle editor: an X11 window of its own into which it embeds the
// engine's particle preview through the exported C interface, and reads the preview's pixels back.
//   particle_host <game folder> preview   the circle, particles where the emitter puts them, input that
//                                         changes nothing, and a second preview after the first
//   particle_host <game folder> refused   no preview beside a game window, and no game window beside it
// The game folder holds "Particles/red.png" (8x8, red); for "refused" also a game's settings file.
// Prints each check and exits 0 when all hold; 1 otherwise, 2 without a display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Interface/EngineExports.h"

namespace {

constexpr int kHostWidth = 480;
constexpr int kHostHeight = 360;
constexpr int kPreviewWidth = 320;
constexpr int kPreviewHeight = 240;
constexpr unsigned long kCircleGreen = 0x64FA32; // (100, 250, 50)
constexpr unsigned long kRed = 0xFF0000;
constexpr unsigned long kBlack = 0x000000;
constexpr int kTextureSize = 8;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The preview's picture as the X server shows it, as 0xRRGGBB values.
class Picture {
public:
    Picture(Display* display, Window window) {
        XSync(display, False);
        m_image.reset(XGetImage(display, window, 0, 0, kPreviewWidth, kPreviewHeight, AllPlanes, ZPixmap));
    }
    bool valid() const { return m_image != nullptr; }
    unsigned long at(int x, int y) const { return XGetPixel(m_image.get(), x, y) & 0xFFFFFF; }

private:
    std::unique_ptr<XImage, ImageDestroyer> m_image;
};

std::string hex(unsigned long colour) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06lx", colour);
    return text;
}

struct SpawnBox {
    int left, top, right, bottom; // exclusive right and bottom
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Where particles of an emitter may show: the spawn area, widened by the texture on the right and below.
SpawnBox spawnBox(int centreX, int centreY, int spreadX, int spreadY) {
    return {centreX - spreadX, centreY - spreadY, centreX + spreadX + kTextureSize,
            centreY + spreadY + kTextureSize};
}

class Host {
public:
    explicit Host(Display* display) : m_display(display) {
        int screen = DefaultScreen(display);
        m_window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kHostWidth, kHostHeight, 0,
                                       BlackPixel(display, screen), WhitePixel(display, screen));
        XStoreName(display, m_window, "kestrin particle host");
        // Tests share one display: another test's window may lie over this one. Kept off screen, the host's
        // and the preview's pixels stay readable under any window.
        XCompositeRedirectWindow(display, m_window, CompositeRedirectAutomatic);
        XMapWindow(display, m_window);
        XSync(display, False);
    }

    Window window() const { return m_window; }
    Display* display() const { return m_display; }

    bool check(bool holds, const std::string& what) {
        std::printf("%s: %s\n", holds ? "ok" : "FAIL", what.c_str());
        m_failed = m_failed || !holds;
        return holds;
    }
    bool failed() const { return m_failed; }

    // The editor shows the preview itself.
    KstWindowHandle openPreview() {
        KstWindowHandle child =
            CreateRenderWindow_ParticleSys(nullptr, m_window, kPreviewWidth, kPreviewHeight);
        if (child != 0) {
            XMapWindow(m_display, child);
            XSync(m_display, False);
        }
        return child;
    }

    std::vector<Window> children() const {
        Window root = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(m_display, m_window, &root, &parent, &list, &count)) {
            result.assign(list, list + count);
        }
        if (list) {
            XFree(list);
        }
        return result;
    }

    // A click in the middle of the emitter and a key, as the user would make them in the preview.
    void sendClickAndKey(Window child, int x, int y) {
        XEvent event = {};
        event.xbutton.display = m_display;
        event.xbutton.window = child;
        event.xbutton.root = DefaultRootWindow(m_display);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        event.xbutton.button = Button1;
        for (int type : {ButtonPress, ButtonRelease}) {
            event.type = type;
            XSendEvent(m_display, child, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                       &event);
        }
        XEvent key = {};
        key.xkey.display = m_display;
        key.xkey.window = child;
        key.xkey.root = DefaultRootWindow(m_display);
        key.xkey.same_screen = True;
        key.xkey.keycode = XKeysymToKeycode(m_display, XK_space);
        for (int type : {KeyPress, KeyRelease}) {
            key.type = type;
            XSendEvent(m_display, child, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &key);
        }
        XFlush(m_display);
    }

private:
    Display* m_display;
    Window m_window;
    bool m_failed = false;
};

void runFrames(int count) {
    for (int i = 0; i < count; ++i) {
        UpdateRenderWindow_ParticleSys();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

bool anyRedOutside(const Picture& picture, const SpawnBox& box) {
    for (int y = 0; y < kPreviewHeight; ++y) {
        for (int x = 0; x < kPreviewWidth; ++x) {
            if (!box.contains(x, y) && picture.at(x, y) == kRed) {
                std::printf("red at (%d, %d)\n", x, y);
                return true;
            }
        }
    }
    return false;
}

int countRedInside(const Picture& picture, const SpawnBox& box) {
    int count = 0;
    for (int y = box.top; y < box.bottom && y < kPreviewHeight; ++y) {
        for (int x = box.left; x < box.right && x < kPreviewWidth; ++x) {
            count += picture.at(x, y) == kRed ? 1 : 0;
        }
    }
    return count;
}

// The reference circle alone: green inside its box (0, 0)-(100, 100), black elsewhere.
void checkCircleAlone(Host& host, Window child, const std::string& when) {
    Picture picture(host.display(), child);
    if (!host.check(picture.valid(), when + ": the picture can be read")) {
        return;
    }
    host.check(picture.at(50, 50) == kCircleGreen,
               when + ": (50, 50) is the circle's green, is " + hex(picture.at(50, 50)));
    host.check(picture.at(200, 150) == kBlack, when + ": (200, 150) is black");
    host.check(picture.at(203, 103) == kBlack, when + ": (203, 103) is black");
    host.check(picture.at(99, 99) == kBlack, when + ": (99, 99) lies outside the circle");
}

// Particles that spawn at one point show there, over the black; the circle stays.
void checkPointEmitter(Host& host, Window child, const std::string& when) {
    SetParticleInfo(L"red.png", 20, 0, 60000, 60000, 200, 100, 0, 0, 0, 0);
    runFrames(3);
    Picture picture(host.display(), child);
    if (!host.check(picture.valid(), when + ": the picture can be read")) {
        return;
    }
    host.check(picture.at(203, 103) == kRed, when + ": (203, 103) shows the red particle");
    host.check(!anyRedOutside(picture, spawnBox(200, 100, 0, 0)), when + ": no red beside the particle");
    host.check(picture.at(50, 50) == kCircleGreen, when + ": the circle is still drawn");
}

// Many short-lived particles over an area: over many frames, never one outside it.
void checkAreaEmitter(Host& host, Window child, const std::string& when, bool withInput) {
    const SpawnBox box = spawnBox(200, 100, 100, 40);
    for (int round = 0; round < 4; ++round) {
        if (withInput) {
            host.sendClickAndKey(child, 200, 100);
        }
        runFrames(5);
        Picture picture(host.display(), child);
        if (!host.check(picture.valid(), when + ": the picture can be read")) {
            return;
        }
        host.check(!anyRedOutside(picture, box), when + ": no red outside the spawn area and the texture");
        host.check(countRedInside(picture, box) > 0, when + ": particles show inside the spawn area");
        host.check(picture.at(50, 50) == kCircleGreen, when + ": the circle is still drawn");
    }
}

int preview(Host& host) {
    KstWindowHandle child = host.openPreview();
    if (!host.check(child != 0, "CreateRenderWindow_ParticleSys gives a window")) {
        return 1;
    }
    auto children = host.children();
    host.check(children.size() == 1 && children.front() == child, "the preview is the host's child");
    XWindowAttributes attributes;
    host.check(XGetWindowAttributes(host.display(), child, &attributes) &&
                   attributes.width == kPreviewWidth && attributes.height == kPreviewHeight &&
                   attributes.x == 0 && attributes.y == 0,
               "the preview lies at (0, 0) with the asked-for size");

    runFrames(3);
    checkCircleAlone(host, child, "before SetParticleInfo");
    checkPointEmitter(host, child, "spread 0");

    SetParticleInfo(L"red.png", 300, 0, 20, 120, 200, 100, 100, 40, 0, 0);
    checkAreaEmitter(host, child, "spread (100, 40)", false);
    checkAreaEmitter(host, child, "clicks and keys", true);

    DestroyRenderWindow_ParticleSys();
    DestroyRenderWindow();
    KstWindowHandle second = host.openPreview();
    if (!host.check(second != 0, "a second preview after the first is destroyed")) {
        return 1;
    }
    children = host.children();
    host.check(children.size() == 1 && children.front() == second, "the first preview's window is gone");
    runFrames(3);
    checkCircleAlone(host, second, "second preview");
    checkPointEmitter(host, second, "second preview");

    DestroyRenderWindow_ParticleSys();
    DestroyRenderWindow();
    UpdateRenderWindow_ParticleSys(); // nothing without a window
    return host.failed() ? 1 : 0;
}

int refused(Host& host) {
    KstWindowHandle game = CreateRenderWindow(nullptr, host.window(), kPreviewWidth, kPreviewHeight, L"Tale",
                                              L"main.txt", L"", L"editor", 1);
    if (!host.check(game != 0, "the editor's game window is made")) {
        return 1;
    }
    InitNovelSettings(nullptr, host.window(), L"Tale", L"main.txt", L"\"Hello.\"\n", L"editor", 1);
    host.check(CreateRenderWindow_ParticleSys(nullptr, host.window(), kPreviewWidth, kPreviewHeight) == 0,
               "no preview while the game window exists");
    // A host that goes on regardless must not reach into the game.
    SetParticleInfo(L"red.png", 20, 0, 60000, 60000, 200, 100, 0, 0, 0, 0);
    UpdateRenderWindow_ParticleSys();
    DestroyRenderWindow_ParticleSys();
    host.check(isEngineFunctional(), "the game keeps its state");
    UpdateRenderWindow();
    CloseCore();
    DestroyRenderWindow();

    KstWindowHandle child = host.openPreview();
    if (!host.check(child != 0, "the preview once the game window is gone")) {
        return 1;
    }
    host.check(CreateRenderWindow(nullptr, host.window(), kPreviewWidth, kPreviewHeight, L"Tale", L"main.txt",
                                  L"", L"editor", 1) == 0,
               "no game window while the preview is open");
    runFrames(3);
    checkCircleAlone(host, child, "preview after the refusal");
    DestroyRenderWindow_ParticleSys();
    DestroyRenderWindow();
    return host.failed() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || chdir(argv[1]) != 0) {
        std::printf("FAIL: usage: particle_host <game folder> preview|refused\n");
        return 1;
    }
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) {
        std::printf("FAIL: no display\n");
        return 2;
    }
    Host host(display.get());
    const std::string scenario = argv[2];
    int result = 1;
    if (scenario == "preview") {
        result = preview(host);
    } else if (scenario == "refused") {
        result = refused(host);
    } else {
        std::printf("FAIL: unknown scenario %s\n", scenario.c_str());
    }
    if (result == 0) {
        std::printf("all ok\n");
    }
    return result;
}
