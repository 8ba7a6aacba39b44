#pragma once
// The engine's only window onto the operating system. Everything that would be a Windows call in a
// Windows build is a function here; only the files under platform/src include X11 or POSIX headers.
// Texts crossing this interface are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kst::platform {

// The X11 window id (what sf::WindowHandle is on Linux); 0 for none.
using WindowHandle = unsigned long;

// ---- message boxes --------------------------------------------------------------------------------
enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxAnswer { Ok, Yes, No };

struct MessageBoxRequest {
    std::string caption;
    std::string text;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    WindowHandle owner = 0;
    bool topmost = false;
};

// A modal dialog on a desktop. Non-blocking when KESTRIN_DIALOGS is "yes" or "no" (the answer) or when
// there is no display (answer no): caption and text then go to stderr and the call returns at once.
MessageBoxAnswer messageBox(const MessageBoxRequest& request);

// ---- debugger -------------------------------------------------------------------------------------
bool debuggerAttached();
void debuggerOutput(const std::string& text);
// Stops in the debugger when one is attached; does nothing otherwise.
void breakIntoDebugger();

// ---- files and folders ----------------------------------------------------------------------------
// The per-user data folder: $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is set.
std::optional<std::string> userDataFolder();
// Creates one folder; an existing folder counts as success.
bool createDirectory(const std::string& path);
// True when the file exists with exactly this name (case-sensitive, as Linux names are).
bool fileExistsExactCase(const std::string& path);
bool isRegularFile(const std::string& path);
std::string currentDirectory();
bool setCurrentDirectory(const std::string& path);
// The full path of the running program's file.
std::string modulePath();
// Renames over an existing file atomically (same folder); the new file takes the old one's permissions.
bool replaceFile(const std::string& from, const std::string& to);
// The file that writing to `path` must replace: the target of a symbolic link (so that the link stays a
// link), else the path itself.
std::string writeTargetOf(const std::string& path);

// ---- processes ------------------------------------------------------------------------------------
// Starts a program with the given arguments without a shell and without waiting for it.
bool spawnDetached(const std::string& program, const std::vector<std::string>& arguments);
// Opens a file or address with the desktop's default handler (xdg-open, never through a shell).
bool openWithDesktop(const std::string& target);
void sleepMilliseconds(unsigned int milliseconds);

// ---- termination requests ------------------------------------------------------------------------
// SIGTERM, SIGINT and SIGHUP only set a flag, so that the program ends the way closing its window does,
// with its shutdown in order. A second such signal ends the process as usual, for a shutdown that hangs.
void catchTerminationRequests();
// Whether one of those signals has arrived since catchTerminationRequests.
bool terminationRequested();

// ---- one process per folder -----------------------------------------------------------------------
enum class FolderLockState { Held, HeldByAnother, Unavailable };

// An exclusive lock on a folder that lasts as long as the object: a second process asking for the same
// folder learns that another one holds it. The folder itself is locked, so nothing is created in it and a
// read-only folder can be locked too. Unavailable when the folder cannot be opened or the file system
// has no locks.
class FolderLock {
public:
    FolderLock() = default;
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    FolderLockState state() const { return m_state; }

private:
    void release();

    int m_descriptor = -1;
    FolderLockState m_state = FolderLockState::Unavailable;
};

// ---- crash reporter -------------------------------------------------------------------------------
struct CrashReporterSettings {
    std::string applicationName;
    std::string supportEmail;
    std::string supportUrl;
    std::string logFilePath;  // the log the report names
    std::string reportFolder; // where the report is written
};
// Installs fatal-signal handlers on an alternate stack; the report is written next to the log, then the
// signal is raised again. Calling it again replaces the settings.
void installCrashReporter(const CrashReporterSettings& settings);
// The file name of the report that installCrashReporter writes.
std::string crashReportFileName();

// ---- windows --------------------------------------------------------------------------------------
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The X display that windows open on ($DISPLAY, empty when unset) and whether it answers. The window
// library ends the process when it cannot open the display, so this is asked before any window is made.
struct DisplayProbe {
    std::string name;
    bool reachable = false;
};
DisplayProbe probeDisplay();

// A child window of `parent` with a GLX-capable visual, not yet mapped. 0 when the parent does not
// exist or the display cannot be opened; the X error goes to the log callback, never exits the process.
WindowHandle createChildWindow(WindowHandle parent, int width, int height);
void destroyWindow(WindowHandle window);
bool windowExists(WindowHandle window);

enum class WindowStyle { None, Caption };
// Window decoration as the window manager sees it (Motif hints); Caption has a title bar, a close
// button and a minimise box but no resizing frame.
void setWindowStyle(WindowHandle window, WindowStyle style, int clientWidth, int clientHeight);
// Moves and resizes a live window so that its outer frame covers `outer` (XMoveResizeWindow) and maps
// it, without raising or focusing it.
void placeWindow(WindowHandle window, const Rect& outer);
// The full rectangle of the monitor nearest to the window (XRandR), or of the primary monitor when the
// window is 0 or unknown.
Rect monitorRect(WindowHandle window);
// The client rectangle of a window in root coordinates.
std::optional<Rect> windowClientRect(WindowHandle window);
// The extra size a decorated window adds around its client area; all 0 without a window manager.
struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
FrameExtents decorationExtents(WindowHandle window);

// A window shows only what was last presented into it: once covered and uncovered (or unmapped and
// mapped again), that part is gone until it is drawn anew. watchExposures asks the display to tell
// about such moments; takeExposures says whether any came since it was last asked.
bool watchExposures(WindowHandle window);
bool takeExposures(WindowHandle window);

// X errors are reported through this callback (the engine points it at its log); setting it also
// installs the X error handler, so that an X error never ends the process.
using LogCallback = void (*)(const std::string& line);
void setLogCallback(LogCallback callback);

} // namespace kst::platform
