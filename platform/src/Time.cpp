#include <kestrin/platform/Platform.h>

#include <chrono>
#include <thread>

namespace kst::platform {

void sleepMilliseconds(unsigned int milliseconds) {
    // sleep_for resumes after a signal, so the whole time is slept.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace kst::platform
