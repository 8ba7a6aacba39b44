// Termination requests from outside (kill, Ctrl-C, a closed terminal) turned into a flag that the frame
// loop reads, so that the game ends through its ordinary shutdown.
#include <kestrin/platform/Platform.h>

#include <csignal>

namespace kst::platform {

namespace {

volatile std::sig_atomic_t terminationFlag = 0;

extern "C" void noteTerminationRequest(int /*signal*/) {
    terminationFlag = 1;
}

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

void catchTerminationRequests() {
    struct sigaction action {};
    action.sa_handler = &noteTerminationRequest;
    sigemptyset(&action.sa_mask);
    // Once only: if the orderly shutdown hangs, the next signal ends the process the usual way.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : kTerminationSignals) {
        sigaction(signal, &action, nullptr);
    }
}

bool terminationRequested() {
    return terminationFlag != 0;
}

} // namespace kst::platform
