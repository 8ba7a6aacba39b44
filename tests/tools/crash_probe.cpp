// Installs the crash reporter and then crashes in the way asked for, so that a test can look at the
// report and at how the process ended.
//   crash_probe player <how>                       the player's start-up installs the reporter
//   crash_probe direct <how> <log file> <folder>   the platform layer's reporter with test settings
// <how>: segv, bus, fpe, ill, abort, overflow
#include <kestrin/platform/Platform.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Interface/EngineExports.h"

namespace {

// The sanitizers would stop these on their own before the signal reaches the reporter.
__attribute__((noinline, no_sanitize("address", "undefined"))) void writeToUnmappedPage() {
    volatile std::uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int recurseForever(int depth) {
    if (depth < 0) { // never: keeps the compiler from calling the recursion endless
        return 0;
    }
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return recurseForever(depth + 1) + frame[0];
}

int crash(const std::string& how) {
    if (how == "segv") {
        writeToUnmappedPage();
    } else if (how == "overflow") {
        return recurseForever(0);
    } else if (how == "abort") {
        std::abort();
    } else if (how == "bus") {
        std::raise(SIGBUS);
    } else if (how == "fpe") {
        std::raise(SIGFPE);
    } else if (how == "ill") {
        std::raise(SIGILL);
    } else {
        std::fprintf(stderr, "crash_probe: unknown way to crash: %s\n", how.c_str());
        return 2;
    }
    return 3; // still alive: the crash did not happen
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "player") == 0) {
        SetupBugTrapExceptionHandler();
        return crash(argv[2]);
    }
    if (argc >= 5 && std::strcmp(argv[1], "direct") == 0) {
        kst::platform::CrashReporterSettings settings;
        settings.applicationName = "Kestrin has encountered an error";
        settings.supportEmail = "probe@kestrin.invalid";
        settings.supportUrl = "https://kestrin.invalid/probe";
        settings.logFilePath = argv[3];
        settings.reportFolder = argv[4];
        kst::platform::installCrashReporter(settings);
        return crash(argv[2]);
    }
    std::fprintf(stderr, "usage: crash_probe player <how> | crash_probe direct <how> <log file> <folder>\n");
    return 2;
}
