// A debugger on Linux is a tracer: the kernel names its process in /proc/self/status.
#include <kestrin/platform/Platform.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kst::platform {

namespace {

constexpr char tracerField[] = "TracerPid:";

long tracerPid() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, sizeof(tracerField) - 1, tracerField) == 0) {
            return std::strtol(line.c_str() + sizeof(tracerField) - 1, nullptr, 10);
        }
    }
    return 0;
}

} // namespace

// Read every time rather than cached: a debugger may attach to a running process.
bool debuggerAttached() {
    return tracerPid() != 0;
}

void debuggerOutput(const std::string& text) {
    if (!debuggerAttached()) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void breakIntoDebugger() {
    // Without a tracer SIGTRAP would end the process with a core dump.
    if (debuggerAttached()) {
        std::raise(SIGTRAP);
    }
}

} // namespace kst::platform
