// Windows on X11: the editor's child windows, window decoration and placement, the monitor, and the
// X error handler that keeps a bad window id from ending the process.
#include <kestrin/platform/Platform.h>

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <thread>

namespace kst::platform {

namespace {

// ---- reporting ------------------------------------------------------------------------------------

std::atomic<LogCallback>& logCallbackSlot() {
    // A function-local static is built on first use, so the slot is ready even when another file's
    // static initialiser calls setLogCallback. Null means that lines go to stderr.
    static std::atomic<LogCallback> callback{nullptr};
    return callback;
}

// Adds no newline, so each caller ends its line itself. The callback is loaded once, so the
// pointer that was tested is also the one that is called, even if setLogCallback swaps it in
// between.
void report(const std::string& line) {
    if (auto callback = logCallbackSlot().load()) {
        callback(line);
    } else {
        std::fputs(line.c_str(), stderr);
    }
}

// Resource ids are printed the way X tools show them, for example 255 as 0xff. The buffer easily
// holds the prefix and the 16 digits of a 64-bit value.
std::string hex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// Counts X errors so that a caller can tell whether its own requests failed (see ErrorTrap).
std::atomic<unsigned long>& errorCount() {
    static std::atomic<unsigned long> count{0};
    return count;
}

// Xlib's default handler ends the process; this one reports the error and lets the caller go on.
int onXError(Display* display, XErrorEvent* event) {
    // Xlib forbids an error handler to send requests on the display. XGetErrorText only looks up
    // text on the client's side, so it may be used here. The returned value is ignored by Xlib.
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    // This count is the only trace an error leaves for ErrorTrap; without it every trap would
    // report success.
    ++errorCount();
    report("X error: " + std::string(text) + " (request " + std::to_string(event->request_code) + "." +
           std::to_string(event->minor_code) + ", resource " + hex(event->resourceid) + ")\n");
    return 0;
}

// The handler is process-wide, so it also sees errors from connections opened by other code. The
// static initialiser runs once even if several threads arrive together, and later calls change
// nothing: a handler that other code sets afterwards stays in place.
void installErrorHandler() {
    static const bool installed = [] {
        XSetErrorHandler(&onXError);
        return true;
    }();
    (void)installed;
}

// ---- the connection ---------------------------------------------------------------------------------

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The platform layer's own connection, opened on first use and kept for the life of the process: the
// child windows it creates belong to it and would vanish with it.
struct Connection {
    std::unique_ptr<Display, DisplayCloser> display;
    std::map<Window, Colormap> colormaps; // made for child windows whose visual is not the default
};

// A busy X server refuses a connection now and then ("Resource temporarily unavailable") although it is
// there: that is no reason to say that there is no display.
Display* openDisplayPatiently() {
    // Ten tries with 20 ms after each make about 200 ms in the worst case before the caller gets
    // null. XOpenDisplay(nullptr) takes the server's name from DISPLAY.
    constexpr int kTries = 10;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (Display* opened = XOpenDisplay(nullptr)) {
            return opened;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// The outcome of the first call is final: if opening fails, the null display is remembered and
// later calls neither try again nor wait again. The error handler goes in first, so that no
// request on this connection can meet Xlib's default one.
Connection& connection() {
    static Connection record = [] {
        installErrorHandler();
        Connection made;
        made.display.reset(openDisplayPatiently());
        if (!made.display) {
            report("[platform] cannot open the X display\n");
        }
        return made;
    }();
    return record;
}

// Null when the display could not be opened. Every interface function that uses it has to test for
// that before making an Xlib call.
Display* display() {
    return connection().display.get();
}

// Tells whether the requests made while it lives raised an X error.
class ErrorTrap {
public:
    // Remembers the error count at the start; failed() compares it with the count now. Traps can
    // nest, since each has its own start value, and an error caught by an inner trap also counts
    // for the outer one.
    explicit ErrorTrap(Display* display) : m_display(display), m_start(errorCount().load()) {}
    bool failed() const {
        // Xlib buffers requests and errors arrive later. XSync waits until the server has handled
        // everything sent so far; without it the comparison would come too early. Each call
        // therefore costs a round trip.
        XSync(m_display, False);
        return errorCount().load() != m_start;
    }

private:
    Display* m_display;
    unsigned long m_start;
};

struct XFreeDeleter {
    void operator()(void* data) const {
        if (data) {
            XFree(data);
        }
    }
};
template <class T> using XPointer = std::unique_ptr<T, XFreeDeleter>;

// The attributes are valid only when this returns true. Zero is refused before any request, which
// spares an X error report for the common "no window" value. Any other bad id raises an X error
// that onXError reports, and the result is false.
bool queryAttributes(Display* display, Window window, XWindowAttributes& attributes) {
    if (window == 0) {
        return false;
    }
    ErrorTrap trap(display);
    Status status = XGetWindowAttributes(display, window, &attributes);
    return !trap.failed() && status != 0;
}

// ---- visuals ----------------------------------------------------------------------------------------

int configAttribute(Display* display, GLXFBConfig config, int attribute) {
    // Stays 0 if the query fails, so chooseGlxVisual treats the configuration as having no
    // samples.
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

// A true-colour, double-buffered visual with depth and stencil buffers, as many samples as the driver
// offers up to 16: what the engine's context asks for, so that the window library's context fits it.
XPointer<XVisualInfo> chooseGlxVisual(Display* display, int screen) {
    // GLX reads the list as pairs of attribute and value up to the closing None. Sizes are
    // minimums, so a configuration with more depth bits matches as well.
    const int wanted[] = {GLX_X_RENDERABLE,
                          True,
                          GLX_DRAWABLE_TYPE,
                          GLX_WINDOW_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_X_VISUAL_TYPE,
                          GLX_TRUE_COLOR,
                          GLX_RED_SIZE,
                          8,
                          GLX_GREEN_SIZE,
                          8,
                          GLX_BLUE_SIZE,
                          8,
                          GLX_DEPTH_SIZE,
                          24,
                          GLX_STENCIL_SIZE,
                          8,
                          GLX_DOUBLEBUFFER,
                          True,
                          None};
    // The fallback asks only for an RGBA configuration that can draw to a window; depth, stencil
    // and double buffering are not guaranteed with it.
    const int anyWindow[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                             GLX_RGBA_BIT,     None};
    // The strict list comes first. The loose one is tried only when the strict one gave no
    // configuration with a usable visual.
    for (const int* attributes : {wanted, anyWindow}) {
        int count = 0;
        // The array belongs to the caller and is freed with XFree; the configurations it names are
        // not freed with it.
        XPointer<GLXFBConfig> configs(glXChooseFBConfig(display, screen, attributes, &count));
        if (!configs || count == 0) {
            continue;
        }
        GLXFBConfig best = configs.get()[0];
        // Starting at -1 lets a configuration without multisampling win when there is nothing
        // better. Only a strictly higher count replaces the best, so among equals the first in
        // GLX's own order stays: with 0, 4, 4 and 32 samples the second is chosen, as 32 is over
        // the limit.
        int bestSamples = -1;
        for (int i = 0; i < count; ++i) {
            GLXFBConfig config = configs.get()[i];
            int samples = configAttribute(display, config, GLX_SAMPLE_BUFFERS)
                              ? configAttribute(display, config, GLX_SAMPLES)
                              : 0;
            XPointer<XVisualInfo> visual(glXGetVisualFromFBConfig(display, config));
            if (visual && samples <= 16 && samples > bestSamples) {
                best = config;
                bestSamples = samples;
            }
        }
        // Still -1 when no configuration had both an X visual and at most 16 samples; the next
        // list then gets its turn.
        if (bestSamples >= 0) {
            return XPointer<XVisualInfo>(glXGetVisualFromFBConfig(display, best));
        }
    }
    return nullptr;
}

// ---- geometry ---------------------------------------------------------------------------------------

long overlapArea(const Rect& a, const Rect& b) {
    // The common span on an axis is the smaller end minus the larger start: spans 0 to 100 and 80
    // to 180 give 100 - 80 = 20. A negative result means a gap. Both axes are tested before
    // multiplying, because two gaps would otherwise give a positive area.
    long width = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
    long height = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// Measures from the window's centre to the closest point of the monitor, and is 0 when the centre
// lies inside. A centre at x = 2000 beside a monitor spanning 0 to 1920, level with it, gives 80 *
// 80 = 6400. The square root is not needed for comparing.
long distanceSquared(const Rect& window, const Rect& monitor) {
    auto gap = [](long low, long high, long point) {
        return point < low ? low - point : (point > high ? point - high : 0L);
    };
    long centreX = window.left + window.width / 2;
    long centreY = window.top + window.height / 2;
    long dx = gap(monitor.left, monitor.left + monitor.width, centreX);
    long dy = gap(monitor.top, monitor.top + monitor.height, centreY);
    return dx * dx + dy * dy;
}

// The monitor that shares most of its area with the window, else the one nearest to it.
Rect nearestMonitor(const std::vector<Rect>& monitors, const Rect& window) {
    // The list must not be empty; monitorRect handles that case before calling.
    const Rect* best = &monitors.front();
    // Below any real overlap, so the first monitor is always taken and sets the values the others
    // must beat.
    long bestOverlap = -1;
    long bestDistance = std::numeric_limits<long>::max();
    for (const auto& monitor : monitors) {
        long overlap = overlapArea(window, monitor);
        long distance = distanceSquared(window, monitor);
        // Any overlap beats none, and a larger one beats a smaller one. Distance counts only while
        // neither monitor touches the window. Two equal overlaps above zero keep the earlier
        // monitor.
        if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && distance < bestDistance)) {
            best = &monitor;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    return *best;
}

// Equal minimum and maximum sizes tell the window manager that the window is not resizable.
void setNormalHints(Display* display, Window window, int clientWidth, int clientHeight) {
    XPointer<XSizeHints> hints(XAllocSizeHints());
    if (!hints) {
        return;
    }
    // The existing hints are read first, so that fields set by others, such as the position from
    // placeWindow, survive the write. XAllocSizeHints returns zeroed memory, so a window without
    // hints starts with no flags.
    long supplied = 0;
    XGetWMNormalHints(display, window, hints.get(), &supplied);
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = clientWidth;
    hints->min_height = hints->max_height = clientHeight;
    XSetWMNormalHints(display, window, hints.get());
}

// The window manager would keep a full-screen window at the monitor's size whatever we ask for.
void leaveFullscreenState(Display* display, Window window) {
    // Needed for the root window of the screen this window is on, which is where the message must
    // go.
    XWindowAttributes attributes;
    if (!queryAttributes(display, window, attributes)) {
        return;
    }
    // Zeroed so that the unused data fields are 0; l[2] would otherwise name a second state to
    // change.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 0; // remove
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1; // a normal application
    // A window manager listens on the root window with these masks, so the message reaches it
    // there. It is a request that the window manager carries out in its own time.
    XSendEvent(display, attributes.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
}

// The Motif hints that window managers read for decoration and the functions a frame offers.
void setMotifHints(Display* display, Window window, WindowStyle style) {
    constexpr unsigned long kHintsFunctions = 1, kHintsDecorations = 2;
    constexpr unsigned long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32;
    constexpr unsigned long kFuncMove = 4, kFuncMinimize = 8, kFuncClose = 32;
    // Both flags are announced for every style. For a style other than Caption the two masks stay
    // 0, which asks for no decorations and no functions. Caption gives functions 4 + 8 + 32 = 44
    // and decorations 2 + 8 + 16 + 32 = 58, with neither resizing nor maximising among them.
    long hints[5] = {};
    hints[0] = static_cast<long>(kHintsFunctions | kHintsDecorations);
    if (style == WindowStyle::Caption) {
        hints[1] = static_cast<long>(kFuncMove | kFuncMinimize | kFuncClose);
        hints[2] = static_cast<long>(kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize);
    }
    Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the hints
    // must not become an array of int.
    XChangeProperty(display, window, atom, atom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints),
                    5);
}

} // namespace

// ---- the interface ------------------------------------------------------------------------------------

void setLogCallback(LogCallback callback) {
    // The callback is stored before the handler goes in, so the first error already reaches it.
    // Null switches back to stderr. No display is opened here.
    logCallbackSlot() = callback;
    installErrorHandler();
}

bool windowExists(WindowHandle window) {
    Display* dpy = display();
    XWindowAttributes attributes;
    return dpy && queryAttributes(dpy, window, attributes);
}

DisplayProbe probeDisplay() {
    DisplayProbe probe;
    const char* name = std::getenv("DISPLAY");
    // An unset and an empty DISPLAY give the same empty name, and no connection is tried for
    // either.
    probe.name = name ? name : "";
    // The layer's own connection, which its window calls need anyway: opening and closing one just for
    // the question would make the next connection, the window library's, likelier to be refused.
    probe.reachable = !probe.name.empty() && display() != nullptr;
    return probe;
}

// Returns 0 on every failure, after reporting the reason unless there is no display. The new
// window is not mapped here. Its colormap is recorded under its id for destroyWindow to free.
WindowHandle createChildWindow(WindowHandle parent, int width, int height) {
    Display* dpy = display();
    if (!dpy) {
        return 0;
    }
    // X refuses a size of zero, and a negative one would become a huge number in the cast to
    // unsigned below.
    if (width <= 0 || height <= 0) {
        report("[platform::createChildWindow] invalid size " + std::to_string(width) + "x" +
               std::to_string(height) + "\n");
        return 0;
    }
    XWindowAttributes parentAttributes;
    if (!queryAttributes(dpy, parent, parentAttributes)) {
        report("[platform::createChildWindow] parent window " + hex(parent) + " does not exist\n");
        return 0;
    }
    // Visuals belong to one screen, so the choice has to be made for the parent's screen and not
    // for the default one.
    int screen = XScreenNumberOfScreen(parentAttributes.screen);
    auto visual = chooseGlxVisual(dpy, screen);
    if (!visual) {
        report("[platform::createChildWindow] no OpenGL-capable visual on screen " + std::to_string(screen) +
               "\n");
        return 0;
    }

    ErrorTrap trap(dpy);
    XSetWindowAttributes attributes = {};
    // The visual may differ from the parent's, and the inherited colormap would then make
    // XCreateWindow fail with BadMatch. The same holds for the border, whose default is copied
    // from the parent and needs the same depth; hence the explicit border pixel.
    attributes.colormap = XCreateColormap(dpy, parentAttributes.root, visual->visual, AllocNone);
    attributes.background_pixmap = None; // the engine paints every pixel itself
    attributes.border_pixel = 0;
    Window child = XCreateWindow(dpy, parent, 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, visual->depth, InputOutput, visual->visual,
                                 CWColormap | CWBackPixmap | CWBorderPixel, &attributes);
    // XCreateWindow picks the id on the client's side and returns it before the server has
    // answered, so a non-zero child proves nothing. Only the trap tells whether the window exists.
    if (trap.failed() || child == 0) {
        report("[platform::createChildWindow] creating a child of " + hex(parent) + " failed\n");
        if (child != 0) {
            XDestroyWindow(dpy, child);
        }
        XFreeColormap(dpy, attributes.colormap);
        // Sends the clean-up requests now and collects any errors they raise, so that these do not
        // fall into a later caller's trap.
        XSync(dpy, False);
        return 0;
    }
    connection().colormaps[child] = attributes.colormap;
    return child;
}

// Also accepts windows that createChildWindow did not make; they have no entry in the map and only
// the window itself is destroyed.
void destroyWindow(WindowHandle window) {
    Display* dpy = display();
    if (!dpy || window == 0) {
        return;
    }
    ErrorTrap trap(dpy);
    XDestroyWindow(dpy, window);
    auto& colormaps = connection().colormaps;
    if (auto found = colormaps.find(window); found != colormaps.end()) {
        XFreeColormap(dpy, found->second);
        // The entry goes whether or not the window could be destroyed, since its colormap has been
        // given up and must not be freed twice.
        colormaps.erase(found);
    }
    if (trap.failed()) {
        report("[platform::destroyWindow] window " + hex(window) + " could not be destroyed\n");
    }
}

// A client size that is zero or negative leaves the size hints as they are and changes only the
// state and the decoration.
void setWindowStyle(WindowHandle window, WindowStyle style, int clientWidth, int clientHeight) {
    Display* dpy = display();
    if (!dpy || window == 0) {
        return;
    }
    ErrorTrap trap(dpy);
    leaveFullscreenState(dpy, window);
    setMotifHints(dpy, window, style);
    if (clientWidth > 0 && clientHeight > 0) {
        setNormalHints(dpy, window, clientWidth, clientHeight);
    }
    if (trap.failed()) {
        report("[platform::setWindowStyle] window " + hex(window) + " could not be changed\n");
    }
}

// The rectangle includes the frame. With borders of 2 left, right and bottom and a title of 30, an
// outer size of 800 x 600 leaves a client area of 796 x 568. The corner is passed on unchanged;
// only the size is reduced.
void placeWindow(WindowHandle window, const Rect& outer) {
    Display* dpy = display();
    if (!dpy || window == 0) {
        return;
    }
    FrameExtents frame = decorationExtents(window);
    // At least 1, because X refuses a width or height of zero, which a frame larger than the
    // rectangle would lead to.
    int clientWidth = std::max(1, outer.width - frame.left - frame.right);
    int clientHeight = std::max(1, outer.height - frame.top - frame.bottom);
    ErrorTrap trap(dpy);
    XPointer<XSizeHints> hints(XAllocSizeHints());
    if (hints) {
        long supplied = 0;
        XGetWMNormalHints(dpy, window, hints.get(), &supplied);
        // The program chose the place: window managers keep it instead of placing the window themselves.
        hints->flags |= USPosition | USSize;
        hints->x = outer.left;
        hints->y = outer.top;
        hints->width = clientWidth;
        hints->height = clientHeight;
        XSetWMNormalHints(dpy, window, hints.get());
    }
    XMoveResizeWindow(dpy, window, outer.left, outer.top, static_cast<unsigned>(clientWidth),
                      static_cast<unsigned>(clientHeight));
    // Mapped last, so that the hints and the geometry are already set when the window manager
    // first sees the window.
    XMapWindow(dpy, window);
    if (trap.failed()) {
        report("[platform::placeWindow] window " + hex(window) + " could not be placed\n");
    }
}

// Falls back step by step: the monitor nearest to the window, the primary monitor when the window
// has no rectangle, the whole default screen when RandR lists no monitors, and an empty result
// without a display.
Rect monitorRect(WindowHandle window) {
    Display* dpy = display();
    if (!dpy) {
        return {};
    }
    Window root = DefaultRootWindow(dpy);
    std::vector<Rect> monitors;
    // Stays 0 when no monitor is marked as primary, which makes the first one the default.
    std::size_t primary = 0;
    int count = 0;
    if (XRRMonitorInfo* info = XRRGetMonitors(dpy, root, True, &count)) {
        for (int i = 0; i < count; ++i) {
            if (info[i].primary) {
                // Taken before push_back, so the size is the index that this monitor is about to
                // get.
                primary = monitors.size();
            }
            monitors.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
        }
        XRRFreeMonitors(info);
    }
    if (monitors.empty()) {
        int screen = DefaultScreen(dpy);
        return {0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
    }
    if (auto client = windowClientRect(window)) {
        return nearestMonitor(monitors, *client);
    }
    return monitors[primary];
}

std::optional<Rect> windowClientRect(WindowHandle window) {
    Display* dpy = display();
    XWindowAttributes attributes;
    if (!dpy || !queryAttributes(dpy, window, attributes)) {
        return std::nullopt;
    }
    // The position in the attributes is relative to the parent, which is often the window
    // manager's frame. Translating the window's own corner (0, 0) to the root gives the place on
    // the screen.
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    ErrorTrap trap(dpy);
    XTranslateCoordinates(dpy, window, attributes.root, 0, 0, &rootX, &rootY, &child);
    if (trap.failed()) {
        return std::nullopt;
    }
    return Rect{rootX, rootY, attributes.width, attributes.height};
}

FrameExtents decorationExtents(WindowHandle window) {
    Display* dpy = display();
    if (!dpy || window == 0) {
        return {};
    }
    ErrorTrap trap(dpy);
    Atom property = XInternAtom(dpy, "_NET_FRAME_EXTENTS", True);
    if (property == None) {
        return {}; // no window manager has ever announced frames on this display
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Reads four 32-bit items from offset 0. The call succeeds even if the property is missing and
    // then reports type None, so type, format and count are all checked before the data is read.
    int status = XGetWindowProperty(dpy, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                                    &remaining, &data);
    // Takes ownership before the checks, so that each return below frees the data.
    XPointer<unsigned char> owned(data);
    if (trap.failed() || status != Success || type != XA_CARDINAL || format != 32 || items != 4) {
        return {};
    }
    const long* values = reinterpret_cast<const long*>(data);
    // The property lists left, right, top, bottom, while the result is filled as left, top, right,
    // bottom. Values of 2, 2, 30, 4 become 2, 30, 2, 4.
    return {static_cast<int>(values[0]), static_cast<int>(values[2]), static_cast<int>(values[1]),
            static_cast<int>(values[3])};
}

} // namespace kst::platform

namespace kst::platform {

// Must succeed before takeExposures can find anything, because the server sends Expose events only
// to clients that asked for them. The call replaces this connection's whole mask for the window.
bool watchExposures(WindowHandle window) {
    Display* connection = display();
    if (!connection || window == 0) {
        return false;
    }
    // Each client has its own event mask on a window, so this leaves the window library's own alone.
    ErrorTrap trap(connection);
    XSelectInput(connection, window, ExposureMask);
    return !trap.failed();
}

bool takeExposures(WindowHandle window) {
    Display* connection = display();
    if (!connection || window == 0) {
        return false;
    }
    bool exposed = false;
    XEvent event;
    // Never blocks. Takes every waiting Expose event for this window, so a burst of them leads to
    // one repaint; events of other types or windows stay in the queue.
    while (XCheckTypedWindowEvent(connection, window, Expose, &event)) {
        exposed = true;
    }
    return exposed;
}

} // namespace kst::platform
