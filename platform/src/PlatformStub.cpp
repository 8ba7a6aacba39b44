// Minimal first version of the platform layer; each area gets its own file.
#include <kestrin/platform/Platform.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace kst::platform {

MessageBoxAnswer messageBox(const MessageBoxRequest& request) {
    std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
    return request.buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::Ok;
}
bool debuggerAttached() {
    return false;
}
void debuggerOutput(const std::string&) {}
void breakIntoDebugger() {}
void sleepMilliseconds(unsigned int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace kst::platform
