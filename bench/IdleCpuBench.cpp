// CPU use while a dialogue page sits idle, under the current DISPLAY (llvmpipe under xvfb-run).
//
// BM_IdlePageCpu starts the player on the sample game (a sky over the window and a text box with a
// shadowed line, waiting for a click), waits until the first frame and then 3 s for the line to be typed,
// and reads the player's CPU time (all its threads, the GL driver's included) from /proc over the next
// 10 s. Argument 0 draws on change, 1 runs with KESTRIN_REDRAW=always (every paced frame drawn).
//
// BM_MinimalWindowCpu is the floor to compare with: a window of the same size and context settings in
// this process that draws one full-window picture, presents it once and then only polls its events
// every millisecond.
//
// Goals, printed beside the idle page's figures (the minimal window runs first): on change within 2
// percentage points of the minimal window (about 5 %), and resident memory within 10 % of it. "rss_mib"
// is the resident memory of the player on the page (of the whole benchmark process for the window).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Event.hpp>

#include "../tests/support/TempFolder.h"
#include "Core.h"
#include "PlayerGame.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kSettle = 3s;
constexpr auto kMeasured = 10s;
constexpr double kGoalPoints = 2.0;
constexpr double kResidentGoal = 1.1;

// User and system time of every thread of the process, in seconds.
double processCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto afterName = content.rfind(')');
    if (afterName == std::string::npos) {
        return -1.0;
    }
    std::istringstream fields(content.substr(afterName + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoull(field);
        } else if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The resident set of the process in MiB, from /proc/<pid>/status.
double residentMiB(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1.0;
}

// The minimal window's figures, measured first, that the idle page's goals are set from.
struct Floor {
    double cpuPercent = -1.0;
    double residentMiB = -1.0;
};
Floor& minimalWindow() {
    static Floor floor;
    return floor;
}

double ownCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_MinimalWindowCpu(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    double percent = 0.0;
    double resident = 0.0;
    for (auto _ : state) {
        sf::RenderWindow window(sf::VideoMode(1280, 720), "minimal", sf::Style::Default,
                                kst::Core::GameContextSettings());
        sf::Texture texture;
        texture.create(1280, 720);
        sf::Sprite picture(texture);
        window.clear();
        window.draw(picture);
        window.display();
        const auto settleEnd = std::chrono::steady_clock::now() + kSettle;
        sf::Event event;
        while (std::chrono::steady_clock::now() < settleEnd) {
            while (window.pollEvent(event)) {
            }
            std::this_thread::sleep_for(1ms);
        }
        const double before = ownCpuSeconds();
        const auto end = std::chrono::steady_clock::now() + kMeasured;
        while (std::chrono::steady_clock::now() < end) {
            while (window.pollEvent(event)) {
            }
            std::this_thread::sleep_for(1ms);
        }
        percent = 100.0 * (ownCpuSeconds() - before) / std::chrono::duration<double>(kMeasured).count();
        resident = residentMiB("self");
        state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
    }
    minimalWindow() = Floor{percent, resident};
    state.counters["cpu_percent"] = percent;
    // The whole benchmark process, so an upper bound of what a window of its own needs.
    state.counters["rss_mib"] = resident;
}
BENCHMARK(BM_MinimalWindowCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdlePageCpu(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    const bool forced = state.range(0) != 0;
    double percent = 0.0;
    double resident = 0.0;
    for (auto _ : state) {
        kst::test::TempFolder folder("kestrin-idle-bench");
        const fs::path game = folder / "game";
        kst::bench::layOutGame(game);
        std::map<std::string, std::string> environment = {{"KESTRIN_DIALOGS", "no"}, {"ALSOFT_DRIVERS", "null"}};
        if (forced) {
            environment["KESTRIN_REDRAW"] = "always";
        }
        kst::test::ChildProcess player("Dlls/Kestrin-I2", {}, {game, environment, {}});
        const auto start = std::chrono::steady_clock::now();
        bool framed = false;
        while (!framed && std::chrono::steady_clock::now() - start < 60s && player.running()) {
            framed = kst::bench::logHolds(game / "debug.txt", kst::bench::kFirstFrameLine);
            std::this_thread::sleep_for(10ms);
        }
        if (!framed) {
            state.SkipWithError("the player showed no first frame");
            break;
        }
        std::this_thread::sleep_for(kSettle);
        const double before = processCpuSeconds(player.pid());
        std::this_thread::sleep_for(kMeasured);
        const double after = processCpuSeconds(player.pid());
        resident = residentMiB(std::to_string(player.pid()));
        player.signal(SIGTERM);
        player.waitFor(10s);
        percent = 100.0 * (after - before) / std::chrono::duration<double>(kMeasured).count();
        state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
    }
    state.counters["cpu_percent"] = percent;
    state.counters["rss_mib"] = resident;
    if (!forced && minimalWindow().cpuPercent >= 0.0) {
        state.counters["goal_cpu_percent_at_most"] = minimalWindow().cpuPercent + kGoalPoints;
        state.counters["goal_rss_mib_at_most"] = minimalWindow().residentMiB * kResidentGoal;
    }
    state.SetLabel(forced ? "every paced frame drawn" : "drawn on change");
}
BENCHMARK(BM_IdlePageCpu)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);


} // namespace
