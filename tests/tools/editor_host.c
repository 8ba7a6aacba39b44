/* An editor written in C: it loads the engine library at run time, takes every exported function by
 * name, embeds the render window in an X window of its own and drives editor mode, reading what the
 * engine drew with XGetImage.
 *   editor_host <library> <game folder> <scenario>
 * Scenarios: lines, testplay, resolution, info, tools. Prints what it saw; exits 0 when every check held,
 * 1 when one failed, 2 without a display or the library. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include "Interface/EngineExports.h"

/* The render window is smaller than its host and is read in its own coordinates, so its centre is
   at 160,120. */
enum { kHostWidth = 480, kHostHeight = 360, kRenderWidth = 320, kRenderHeight = 240 };

/* Written as 0xRRGGBB, the form pixelAt returns, so that the two compare directly. */
static const unsigned long kRed = 0xFF0000;
static const unsigned long kBlue = 0x0000FF;
static const unsigned long kGreen = 0x00FF00;
static const unsigned long kWhite = 0xFFFFFF;

/* The table of the interface, filled by name from the library. */
struct Engine {
    void (*SetupBugTrapExceptionHandler)(void);
    KstWindowHandle (*CreateRenderWindow_Simple)(KstInstanceHandle, void*);
    KstWindowHandle (*CreateRenderWindow)(KstInstanceHandle, KstWindowHandle, int, int, const wchar_t*,
                                          const wchar_t*, const wchar_t*, const wchar_t*, uint8_t);
    void (*InitNovelSettings)(KstInstanceHandle, KstWindowHandle, const wchar_t*, const wchar_t*,
                              const wchar_t*, const wchar_t*, uint8_t);
    void (*UpdateRenderWindow)(void);
    bool (*getGameOver)(void);
    void (*setGameOver)(void);
    void (*CloseCore)(void);
    void (*DestroyRenderWindow)(void);
    const wchar_t* (*getDLLVersion)(void);
    int (*fillDLLVersion)(wchar_t*);
    KstInformation (*getDLLInformation)(int*, wchar_t*, KstSelection*, bool);
    bool (*isEngineFunctional)(void);
    void (*OutputDebugStringN)(const wchar_t*);
    void (*setGameMode)(bool);
    bool (*getGameMode)(void);
    void (*setNovelScriptText)(const wchar_t*, const wchar_t*, int, bool);
    void (*StopNovelParsing)(void);
    void (*reloadCommands)(void);
    void (*AddCG)(const wchar_t*);
    void (*setTweenAnimationDisplay)(bool);
    void (*setPlayMusicDuringEdit)(bool);
    void (*setBoundingBoxDisplay)(bool);
    void (*setRenderWindowProportion)(float);
    void (*setEngineResolution)(int, int);
    void (*setEngineFullscreen)(bool);
    bool (*getEngineFullscreen)(void);
    int (*getEngineWidth)(void);
    int (*getEngineHeight)(void);
    int (*getEngineColour)(void);
    const wchar_t* (*getKey)(void);
    int (*fillKey)(wchar_t*);
    bool (*compressQVDAT)(const wchar_t*);
    KstWindowHandle (*CreateRenderWindow_ParticleSys)(KstInstanceHandle, KstWindowHandle, int, int);
    void (*UpdateRenderWindow_ParticleSys)(void);
    void (*DestroyRenderWindow_ParticleSys)(void);
    void (*SetParticleInfo)(const wchar_t*, int, int, int, int, int, int, int, int, int, int);
};

/* Shared by all scenarios and filled in a fixed order: main opens the display, loadEngine fills
   the table, startEditor makes the two windows. The helpers below use them without testing them. */
static struct Engine engine;
static Display* display;
static Window host;
static Window child;
static int failures;

/* Reports a result and carries on, so one failed check does not hide the later ones. The count
   decides the exit code at the end of main. */
static void check(int holds, const char* what) {
    printf("%s: %s\n", holds ? "ok" : "FAIL", what);
    if (!holds) {
        ++failures;
    }
}

/* Every name must resolve; the pointers are stored in declaration order. */
static int loadEngine(const char* path) {
    static const char* const names[] = {"SetupBugTrapExceptionHandler",
                                        "CreateRenderWindow_Simple",
                                        "CreateRenderWindow",
                                        "InitNovelSettings",
                                        "UpdateRenderWindow",
                                        "getGameOver",
                                        "setGameOver",
                                        "CloseCore",
                                        "DestroyRenderWindow",
                                        "getDLLVersion",
                                        "fillDLLVersion",
                                        "getDLLInformation",
                                        "isEngineFunctional",
                                        "OutputDebugStringN",
                                        "setGameMode",
                                        "getGameMode",
                                        "setNovelScriptText",
                                        "StopNovelParsing",
                                        "reloadCommands",
                                        "AddCG",
                                        "setTweenAnimationDisplay",
                                        "setPlayMusicDuringEdit",
                                        "setBoundingBoxDisplay",
                                        "setRenderWindowProportion",
                                        "setEngineResolution",
                                        "setEngineFullscreen",
                                        "getEngineFullscreen",
                                        "getEngineWidth",
                                        "getEngineHeight",
                                        "getEngineColour",
                                        "getKey",
                                        "fillKey",
                                        "compressQVDAT",
                                        "CreateRenderWindow_ParticleSys",
                                        "UpdateRenderWindow_ParticleSys",
                                        "DestroyRenderWindow_ParticleSys",
                                        "SetParticleInfo"};
    enum { kCount = sizeof(names) / sizeof(names[0]) };
    typedef void (*AnyFunction)(void);
    /* The struct holds nothing but function pointers, so it can be filled as an array: slot i
       receives the address of names[i]. A new export therefore has to go at the same place in the
       struct and in the list. */
    AnyFunction* slots = (AnyFunction*)&engine;
    /* RTLD_NOW makes a library with unresolved functions fail here instead of at some later call.
       The handle is never closed, since the table points into the library until the process ends. */
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    size_t i;
    if (!library) {
        printf("FAIL: dlopen: %s\n", dlerror());
        return 0;
    }
    /* Catches an entry added on one side only: 37 names need room for 37 pointers, 296 bytes where
       a pointer takes 8. Two entries in swapped order would pass, and calls would then reach the
       wrong function. */
    if (sizeof(engine) != kCount * sizeof(AnyFunction)) {
        printf("FAIL: the table and the names differ\n");
        return 0;
    }
    for (i = 0; i < kCount; ++i) {
        void* symbol = dlsym(library, names[i]);
        if (!symbol) {
            printf("FAIL: no export %s\n", names[i]);
            return 0;
        }
        /* ISO C defines no conversion from an object pointer to a function pointer, so the bytes
           of the address are copied instead. */
        memcpy(&slots[i], &symbol, sizeof(symbol));
    }
    printf("ok: %d exports resolved\n", (int)kCount);
    return 1;
}

/* Splits the time because tv_nsec must stay below one second: 1016 ms becomes 1 s and 16000000 ns. */
static void sleepMs(long ms) {
    struct timespec pause;
    pause.tv_sec = ms / 1000;
    pause.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&pause, NULL);
}

/* The host drives the engine's frames itself, one update per pass with 16 ms between them, so five
   frames take about 80 ms. The closing XSync waits until the server has handled everything sent on
   this connection. */
static void runFrames(int count) {
    int i;
    for (i = 0; i < count; ++i) {
        engine.UpdateRenderWindow();
        sleepMs(16);
    }
    XSync(display, False);
}

/* The colour at a point of the render window, as 0xRRGGBB. */
static unsigned long pixelAt(int x, int y) {
    XImage* image = XGetImage(display, child, x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel;
    if (!image) {
        /* All bits set lies outside the 24 bits of a colour, so a failed read can never pass for
           an expected one. */
        return ~0UL;
    }
    pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

static unsigned long centre(void) {
    return pixelAt(kRenderWidth / 2, kRenderHeight / 2);
}

static void expectCentre(unsigned long expected, const char* what) {
    unsigned long seen = centre();
    /* Printed before the check, so that a failure also shows which colour was there instead. */
    printf("  centre 0x%06lx\n", seen);
    check(seen == expected, what);
}

/* A left click inside the render window, as the X server would report it. */
static void clickAt(int x, int y) {
    XEvent event;
    /* Zero is a meaningful value for the fields left alone: CurrentTime for the time, None for the
       subwindow and no modifier keys in the state. */
    memset(&event, 0, sizeof(event));
    event.xbutton.type = ButtonPress;
    event.xbutton.display = display;
    event.xbutton.window = child;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    /* The position is relative to the render window. Propagation is on, so if no client has
       selected button events on that window, the event moves up to its ancestors. Press and
       release are sent as a pair from the same structure, with only the type changed. */
    XSendEvent(display, child, True, ButtonPressMask, &event);
    event.xbutton.type = ButtonRelease;
    XSendEvent(display, child, True, ButtonReleaseMask, &event);
    XSync(display, False);
}

/* Brings up the host window, then the engine's render window inside it, then the engine's state,
   and runs a few frames. The result is the engine's own word on whether it is functional; main
   gives up when it is not, so the scenarios can count on a running engine. */
static int startEditor(const wchar_t* script) {
    int screen = DefaultScreen(display);
    host = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kHostWidth, kHostHeight, 0,
                               BlackPixel(display, screen), WhitePixel(display, screen));
    /* Other programs' windows may cover ours on a shared screen; redirected, the render window keeps
     * its own contents for XGetImage. */
    XCompositeRedirectWindow(display, host, CompositeRedirectAutomatic);
    XMapWindow(display, host);
    XSync(display, False);
    /* Asked before any window or state is created, so these two functions must cope with an engine
       that has not started. */
    check(!engine.getGameMode() && !engine.isEngineFunctional(), "no game state before InitNovelSettings");
    child = engine.CreateRenderWindow(NULL, host, kRenderWidth, kRenderHeight, L"Host", L"main.txt", L"",
                                      L"editor", 1);
    if (child == 0) {
        printf("FAIL: CreateRenderWindow returned no window\n");
        return 0;
    }
    engine.InitNovelSettings(NULL, host, L"Host", L"main.txt", script, L"editor", 1);
    /* A child window is visible only when it and its ancestors are mapped. Mapping one that is
       mapped already changes nothing. */
    XMapWindow(display, child);
    XSync(display, False);
    runFrames(5);
    return engine.isEngineFunctional();
}

/* ---- scenarios ---------------------------------------------------------------------------------------- */

static const wchar_t kColourLines[] = L"bg back red.png\n"
                                      L"keyTrigger l.click continueRead\n"
                                      L"bg back blue.png\n"
                                      L"wait\n";
static const wchar_t kQuarters[] = L"cg quad quad.png 0 0 1\n";
static const wchar_t kRedBackground[] = L"bg back red.png\n";

static void showLines(void) {
    engine.setNovelScriptText(L"main.txt", kColourLines, 2, false);
    runFrames(5);
    expectCentre(kRed, "line 2 shows the background of line 1");
    engine.setNovelScriptText(L"main.txt", kColourLines, 4, false);
    runFrames(5);
    expectCentre(kBlue, "line 4 shows the background of line 3");
    engine.setNovelScriptText(L"main.txt", kColourLines, 2, false);
    runFrames(5);
    expectCentre(kRed, "back at line 2 the background of line 3 is gone");
}

static void testPlay(void) {
    int i;
    engine.setNovelScriptText(L"main.txt", kColourLines, 2, false);
    runFrames(5);
    expectCentre(kRed, "the editor shows line 2");
    engine.setGameMode(true);
    check(engine.getGameMode(), "test play is on");
    runFrames(5);
    clickAt(50, 50);
    /* Waits for the colour instead of for a fixed number of frames: it stops as soon as blue shows
       and gives up after 20. The check that follows reports either outcome. */
    for (i = 0; i < 20 && centre() != kBlue; ++i) {
        runFrames(1);
    }
    expectCentre(kBlue, "a click in test play reads on to line 3");
    engine.setGameMode(false);
    runFrames(5);
    check(!engine.getGameMode(), "test play is off");
    /* No script is sent again here; leaving game mode alone has to bring back the red picture of
       the editor's line. */
    expectCentre(kRed, "the end of test play shows line 2 again");
    /* Test play starts again only from the editor's one state. */
    engine.setGameMode(true);
    runFrames(5);
    clickAt(50, 50);
    for (i = 0; i < 20 && centre() != kBlue; ++i) {
        runFrames(1);
    }
    expectCentre(kBlue, "a second test play reads on as well");
    engine.setGameMode(false);
    runFrames(5);
}

static void resolution(void) {
    engine.setNovelScriptText(L"main.txt", kQuarters, -1, false);
    runFrames(5);
    /* The four points lie 10 pixels inside the corners, at 10,10, 310,10, 10,230 and 310,230, so
       each falls well within its own coloured quarter. */
    check(pixelAt(10, 10) == kRed && pixelAt(kRenderWidth - 10, 10) == kGreen &&
              pixelAt(10, kRenderHeight - 10) == kBlue &&
              pixelAt(kRenderWidth - 10, kRenderHeight - 10) == kWhite,
          "the whole picture fills the window");
    /* The window stays 320x240 while the engine's area shrinks to 160x120, so each unit covers two
       pixels each way. The point 310,230 then shows 155,115 of the picture, which is still in the
       red quarter, and all four corners turn red. */
    engine.setEngineResolution(kRenderWidth / 2, kRenderHeight / 2);
    runFrames(5);
    printf("  corners 0x%06lx 0x%06lx 0x%06lx 0x%06lx\n", pixelAt(10, 10), pixelAt(kRenderWidth - 10, 10),
           pixelAt(10, kRenderHeight - 10), pixelAt(kRenderWidth - 10, kRenderHeight - 10));
    check(pixelAt(10, 10) == kRed && pixelAt(kRenderWidth - 10, 10) == kRed &&
              pixelAt(10, kRenderHeight - 10) == kRed &&
              pixelAt(kRenderWidth - 10, kRenderHeight - 10) == kRed,
          "half the resolution shows the top-left quarter over the whole window");
}

static void information(void) {
    KstInformation info;
    KstSelection selection;
    wchar_t name[260];
    /* Starts at a value the check below rejects, so that a parser state of 0 or more proves that
       the engine wrote it. */
    int parserState = -1;
    int i;

    engine.setNovelScriptText(L"main.txt", kRedBackground, -1, false);
    /* With no source window the pointer goes straight to 100,50 inside the render window, the
       position the engine has to report below. */
    XWarpPointer(display, None, child, 0, 0, 0, 0, 100, 50);
    XSync(display, False);
    for (i = 0; i < 70; ++i) { /* a little over a second */
        runFrames(1);
    }
    info = engine.getDLLInformation(&parserState, NULL, NULL, false);
    printf("  mouse %d,%d updates %d renders %d reserved %d parser state %d\n", info.mouseX, info.mouseY,
           info.updatesPerSecond, info.rendersPerSecond, info.reserved, parserState);
    /* The world position is truncated: 50 may come back as 49.99 and so 49. */
    check(abs(info.mouseX - 100) <= 1 && abs(info.mouseY - 50) <= 1, "the mouse in world coordinates");
    /* The pause of 16 ms after each pass lets no more than about 62 passes into a second, so the
       limit of 72 leaves some room and still catches frames drawn more often than asked for. */
    check(info.updatesPerSecond > 0 && info.rendersPerSecond > 0 && info.rendersPerSecond <= 72,
          "the frame counts of the last second");
    check(info.reserved == 0 && parserState >= 0, "the parser state is written");

    /* The preview gets three frames to appear before the click, and the click three more to take
       effect, before the selection is asked for. The click lands at 100,50, where the pointer was
       put earlier. */
    engine.AddCG(L"blue.png");
    runFrames(3);
    clickAt(100, 50);
    runFrames(3);
    /* Cleared first, so that whatever the check finds in the structure and the name was written by
       the engine. */
    memset(&selection, 0, sizeof(selection));
    name[0] = 0;
    engine.getDLLInformation(NULL, name, &selection, true);
    printf("  selection status %d kind %d %dx%d zoom %d name %ls\n", selection.status, selection.kind,
           selection.width, selection.height, selection.zoom, name);
    check(selection.status != 0 && selection.kind == 2 && selection.width == 24 && selection.height == 16 &&
              selection.zoom == 100 && wcscmp(name, L"blue.png") == 0,
          "a chosen preview is reported with its image's size and zoom");
    /* Cleared again, or the status of the first answer could be mistaken for a second one. Asking
       with these arguments uses the selection up, so a further query placed before the first would
       make the check above fail. */
    memset(&selection, 0, sizeof(selection));
    engine.getDLLInformation(NULL, name, &selection, true);
    check(selection.status == 0, "a chosen preview is reported once");
}

static void tools(const char* folder) {
    /* The fill functions are given no buffer size, so the arrays must be large enough by
       themselves: five characters and a zero for the version, 25 characters and two zeros for the
       key. */
    wchar_t version[6];
    wchar_t key[27];
    wchar_t path[512];
    unsigned char bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    unsigned char read[9];
    FILE* file;
    int length;

    length = engine.fillDLLVersion(version);
    /* The length leaves out the closing zero here, whereas fillKey below counts one of its two
       zeros and returns 26 for 25 characters. */
    check(length == 5 && wcscmp(version, L"7.1.0") == 0 && wcscmp(engine.getDLLVersion(), L"7.1.0") == 0,
          "the version");
    length = engine.fillKey(key);
    check(length == 26 && key[25] == 0 && key[26] == 0 && wcslen(key) == 25 &&
              wcscmp(key, engine.getKey()) == 0,
          "the archive password and its two zeros");

    /* The engine gets the name with the folder in front, while this program opens the bare name in
       the folder main has changed into. With an absolute folder argument both mean the same file. */
    swprintf(path, 512, L"%s/scrambled.bin", folder);
    file = fopen("scrambled.bin", "wb");
    fwrite(bytes, 1, sizeof(bytes), file);
    fclose(file);
    check(engine.compressQVDAT(path), "a file is scrambled");
    file = fopen("scrambled.bin", "rb");
    check(fread(read, 1, sizeof(read), file) == sizeof(read), "the scrambled file keeps its size");
    fclose(file);
    /* The casts matter because ~ works on int: ~1 is -2 and would never equal the byte read, while
       cast to a byte it is 254. The seven bytes between must be unchanged. */
    check(read[0] == (unsigned char)~bytes[0] && read[8] == (unsigned char)~bytes[8] &&
              memcmp(read + 1, bytes + 1, 7) == 0,
          "the first and the last byte are inverted");
    /* Inverting the same two bytes a second time restores them, so one function serves both
       directions. */
    check(engine.compressQVDAT(path), "scrambled again");
    file = fopen("scrambled.bin", "rb");
    check(fread(read, 1, sizeof(read), file) == sizeof(read) && memcmp(read, bytes, sizeof(bytes)) == 0,
          "twice is the original");
    fclose(file);
    check(!engine.compressQVDAT(L"no-such-file.bin"), "a missing file is refused");
    /* Zero and false are expected even though a render window of 320x240 is open at this point. */
    check(!engine.getEngineFullscreen() && engine.getEngineWidth() == 0 && engine.getEngineHeight() == 0 &&
              engine.getEngineColour() == 0,
          "the fixed answers");
    /* Were this text taken for a format string, its %s would read an argument that nobody passed.
       The test is only that the call returns. */
    engine.OutputDebugStringN(L"50% %s");
}

/* The script the editor has open in a scenario. */
static const wchar_t* scriptOf(const char* scenario) {
    /* Any other name, even an unknown one, starts with the red background; main turns unknown
       names away only after the editor is up. */
    if (strcmp(scenario, "lines") == 0 || strcmp(scenario, "testplay") == 0) {
        return kColourLines;
    }
    if (strcmp(scenario, "resolution") == 0) {
        return kQuarters;
    }
    return kRedBackground;
}

int main(int argc, char** argv) {
    const char* scenario;
    /* The change of folder comes first, so a relative library path is looked up from the game
       folder as well, and files named without a folder are found there. */
    if (argc < 4 || chdir(argv[2]) != 0) {
        printf("FAIL: usage: editor_host <library> <game folder> <scenario>\n");
        return 1;
    }
    scenario = argv[3];
    display = XOpenDisplay(NULL);
    if (!display) {
        printf("FAIL: no display\n");
        return 2;
    }
    if (!loadEngine(argv[1])) {
        return 2;
    }
    if (!startEditor(scriptOf(scenario))) {
        printf("FAIL: the editor did not start\n");
        return 1;
    }
    if (strcmp(scenario, "lines") == 0) {
        showLines();
    } else if (strcmp(scenario, "testplay") == 0) {
        testPlay();
    } else if (strcmp(scenario, "resolution") == 0) {
        resolution();
    } else if (strcmp(scenario, "info") == 0) {
        information();
    } else if (strcmp(scenario, "tools") == 0) {
        tools(argv[2]);
    } else {
        printf("FAIL: unknown scenario %s\n", scenario);
        return 1;
    }
    /* The state is closed while its window still exists, and the window goes after it. The check
       that follows still calls into the engine, which works because the library stays loaded. */
    engine.CloseCore();
    engine.DestroyRenderWindow();
    check(!engine.isEngineFunctional() && !engine.getGameMode(), "no game state after CloseCore");
    /* Closing the connection also destroys the host window, so it has to wait until the engine has
       let go of the render window inside it. */
    XCloseDisplay(display);
    if (failures != 0) {
        printf("%d checks failed\n", failures);
        return 1;
    }
    printf("all checks held\n");
    return 0;
}
