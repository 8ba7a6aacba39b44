// Asks a top-level window to close the way a window manager's close button does: a WM_DELETE_WINDOW
// client message. Waits until a viewable window with exactly this title exists.
//   close_window <title> [timeout in ms, default 60000]
// Exit code 0 when the message was sent, 1 when no such window appeared in time, 2 without a display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

// A unique_ptr skips its deleter when it holds null, so XCloseDisplay runs only on an open
// connection, whichever way main returns.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Gives an empty string when the property is missing or has another type. The length 1024 counts
// 32-bit units, so up to 4096 bytes of title are read.
std::string utf8Title(Display* display, Window window) {
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8String, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return title;
}

// Reads the older WM_NAME property, for windows that set no _NET_WM_NAME.
std::string legacyTitle(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Searches depth first and returns 0 when nothing matches. It has to go below the root's direct
// children because window managers often put a client's window inside a frame of their own. A
// window with the right title that is not viewable yet is not taken, but its children are still
// searched.
Window findWindow(Display* display, Window parent, const std::string& title) {
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        const Window child = children[i];
        if ((utf8Title(display, child) == title || legacyTitle(display, child) == title) &&
            viewable(display, child)) {
            found = child;
        } else {
            found = findWindow(display, child, title);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

void sendDeleteWindow(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // With format 32 Xlib takes the data as longs, even where a long has 64 bits, hence the cast
    // of the atom.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window, whatever events
    // it has selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Windows that vanish while we look at them are not errors of ours.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: close_window <title> [timeout ms]\n");
        return 2;
    }
    const std::string title = argv[1];
    const long timeoutMs = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 60000;
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "close_window: no display\n");
        return 2;
    }
    // Xlib's default handler ends the process on an error. With this one, a request on a vanished
    // window merely fails, and the helpers above turn that into an empty title, false or 0.
    XSetErrorHandler(ignoreXError);
    // A timeout of 0, which strtol also gives for text that is no number, has passed before the
    // first search, so the result is exit code 1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const Window window = findWindow(display.get(), DefaultRootWindow(display.get()), title);
        if (window != 0) {
            sendDeleteWindow(display.get(), window);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "close_window: no window titled \"%s\"\n", title.c_str());
    return 1;
}
