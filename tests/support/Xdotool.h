#pragma once
// Drives windows on the test display with xdotool, as a user's keys and clicks would.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace kst::test {

// The output of xdotool, or nothing when it did not end in time. Its complaints about windows that
// vanish while it works are expected here and stay in the folder.
inline std::optional<std::string> runXdotool(const std::vector<std::string>& arguments) {
    TempFolder output("kestrin-xdotool");
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess xdotool("/usr/bin/env", command, {{}, {}, output.path()});
    if (!xdotool.waitFor(std::chrono::seconds(10))) {
        return std::nullopt;
    }
    return xdotool.standardOutput();
}

inline std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The id of the visible window with exactly this title. Polled rather than `search --sync`: xdotool dies
// of BadWindow when another test's window vanishes while it walks the window tree.
inline std::optional<std::string> findWindow(const std::string& title, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto found = runXdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found && !found->empty()) {
            return firstLine(*found);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

} // namespace kst::test
