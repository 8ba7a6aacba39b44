// What the system commands cost the frame that runs them, under the current DISPLAY (llvmpipe under
// xvfb-run).
//
// BM_Screenshot: `screenshot` of a 1280 x 720 window that shows a detailed full-window picture (a
// gradient with noise, so that the PNG encoder has real work). "stall_ms" is the time the command keeps
// the frame loop waiting. Beside it, measured apart on the same scene: "frame_ms" (the one frame drawn
// for the screenshot), "readback_ms" (window to texture to image) and "encode_ms" (the PNG written beside
// its final name and renamed). "reference_ms" is SFML's sf::Image::saveToFile of the same image plus
// frame_ms. Goal: stall_ratio = stall_ms / reference_ms at most 1. The encoding runs in the background,
// so the stall is the frame and the read-back.
//
// BM_Open: `open` of a web address with a stand-in xdg-open (a shell script that does nothing) first on
// PATH. "open_ms" is the time the command keeps the frame waiting: it hands the start of the program to
// the background and returns. Goal: open_ms at most 1. "started_ms" is how long after the command the
// program has been started: what the frame would wait if the command started it itself.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "../tests/support/TempFolder.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "BenchGame.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "Utility/BackgroundWork.h"
#include "Utility/PngFile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kWidth = 1280;
constexpr unsigned kHeight = 720;

template <class Work> double millisecondsOf(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void gameState(const std::filesystem::path& writeDirectory) {
    auto* vars = kst::Core::CoreVars();
    vars->gameMode = true;
    vars->isApplication = true;
    if (!kst::Core::SysVars()) {
        kst::Core::InitPreviewNovelState();
    }
    kst::Core::SysVars()->writeDirectory = writeDirectory.wstring() + L"/";
    if (kst::ParserMgr::GetInstance()->getParserCount() == 0) {
        kst::ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
    }
}

// A picture as busy as a painted scene: smooth gradients under fine noise.
void writeScenePicture(const std::filesystem::path& file) {
    sf::Image image;
    image.create(kWidth, kHeight);
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> grain(-24, 24);
    auto channel = [&](unsigned value) {
        return static_cast<sf::Uint8>(std::clamp(static_cast<int>(value % 256) + grain(noise), 0, 255));
    };
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            image.setPixel(x, y, sf::Color(channel(x / 5), channel(y / 3), channel((x + y) / 7)));
        }
    }
    std::filesystem::create_directories(file.parent_path());
    image.saveToFile(file.string());
}

class ScreenshotScene {
public:
    ScreenshotScene() {
        writeScenePicture(m_game.root() / "Images" / "scene.png");
        kst::Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "screenshot bench");
        kst::Core::texturePool = std::make_unique<kst::ResourcePool<kst::Texture>>();
        gameState(m_output.path());
        kst::CmdHandlers::ExecuteBg({L"bg", L"scene", L"scene.png"});
        kst::Core::UpdateEngine(true, false);
    }
    ~ScreenshotScene() {
        kst::BackgroundWork::GetInstance()->waitUntilDone();
        kst::CObjMgr::GetInstance()->RemoveEntities();
        kst::Core::texturePool.reset();
        kst::Core::pRenderWindow.reset();
    }
    ScreenshotScene(const ScreenshotScene&) = delete;
    ScreenshotScene& operator=(const ScreenshotScene&) = delete;

    std::filesystem::path file(const char* name) const { return m_output.path() / name; }

private:
    kst::bench::BenchGame m_game;
    kst::test::TempFolder m_output{"kestrin-bench-screenshot"};
};

void drawScreenshotFrame() {
    auto* vars = kst::Core::CoreVars();
    vars->engineState = kst::EngineState::ENGINE_SCREENSHOT;
    kst::Core::UpdateEngine(true, false);
    vars->engineState = kst::EngineState::ENGINE_NORMAL;
}

sf::Image readBack() {
    sf::Texture copy;
    copy.create(kWidth, kHeight);
    copy.update(*kst::Core::pRenderWindow);
    return copy.copyToImage();
}

struct ScreenshotFigures {
    double stall = 0;
    double frame = 0;
    double readback = 0;
    double encode = 0;
    double saveToFile = 0;
};

void BM_Screenshot(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    ScreenshotScene scene;
    auto* writer = kst::BackgroundWork::GetInstance();
    // The first screenshot of a game also starts the background worker and the driver's read-back path.
    kst::CmdHandlers::ExecuteScreenshot({L"screenshot"});
    writer->waitUntilDone();
    ScreenshotFigures sum;
    for (auto _ : state) {
        // A picture still being written from the last turn would share the processor with this one.
        writer->waitUntilDone();
        sum.stall += millisecondsOf([] { kst::CmdHandlers::ExecuteScreenshot({L"screenshot"}); });
        writer->waitUntilDone();

        sum.frame += millisecondsOf(drawScreenshotFrame);
        sf::Image image;
        sum.readback += millisecondsOf([&] { image = readBack(); });
        sum.encode += millisecondsOf(
            [&] { kst::NHelper::writePngInPlace(image, scene.file("encoded.png").string()); });
        sum.saveToFile += millisecondsOf([&] { image.saveToFile(scene.file("sfml.png").string()); });
    }
    const double turns = static_cast<double>(state.iterations());
    const double reference = (sum.saveToFile + sum.frame) / turns;
    state.counters["stall_ms"] = sum.stall / turns;
    state.counters["frame_ms"] = sum.frame / turns;
    state.counters["readback_ms"] = sum.readback / turns;
    state.counters["encode_ms"] = sum.encode / turns;
    state.counters["reference_ms"] = reference;
    state.counters["stall_ratio"] = sum.stall / turns / reference;
    state.SetLabel("goal: stall_ratio <= 1 (saveToFile of the same image plus one frame)");
}
// KESTRIN_BENCH_QUICK asks for a run that only shows the benchmark works.
BENCHMARK(BM_Screenshot)->Iterations(std::getenv("KESTRIN_BENCH_QUICK") ? 1 : 3)->Unit(benchmark::kMillisecond);

// A stand-in xdg-open first on PATH for the life of the object.
class StandInDesktop {
public:
    StandInDesktop() : m_path(std::getenv("PATH") ? std::getenv("PATH") : "") {
        const auto tool = m_folder.path() / "xdg-open";
        std::ofstream(tool) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        setenv("PATH", (m_folder.path().string() + ":" + m_path).c_str(), 1);
    }
    ~StandInDesktop() { setenv("PATH", m_path.c_str(), 1); }
    StandInDesktop(const StandInDesktop&) = delete;
    StandInDesktop& operator=(const StandInDesktop&) = delete;

private:
    kst::test::TempFolder m_folder{"kestrin-bench-open"};
    std::string m_path;
};

// The stand-in must still be there for every program started from it: they end at once, and are waited
// for (a few seconds at most) before it goes.
void waitForStartedPrograms() {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        const pid_t ended = waitpid(-1, nullptr, WNOHANG);
        if (ended < 0) {
            return; // no child left
        }
        if (ended == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void BM_Open(benchmark::State& state) {
    kst::bench::BenchGame game;
    StandInDesktop desktop;
    gameState(game.root());
    auto* background = kst::BackgroundWork::GetInstance();
    auto open = [] { kst::CmdHandlers::ExecuteOpen({L"open", L"https://example.org/"}); };
    double total = 0;
    double started = 0;
    for (auto _ : state) {
        // Each start is awaited before the next command: a queue of thousands would measure the queue.
        started += millisecondsOf([&] {
            total += millisecondsOf(open);
            background->waitUntilDone();
        });
    }
    waitForStartedPrograms();
    state.counters["open_ms"] = total / static_cast<double>(state.iterations());
    state.counters["started_ms"] = started / static_cast<double>(state.iterations());
    state.SetLabel("goal: open_ms <= 1");
}
BENCHMARK(BM_Open)->Iterations(100)->Unit(benchmark::kMicrosecond);

} // namespace
