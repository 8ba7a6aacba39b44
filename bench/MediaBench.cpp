// What playing sound and movies costs the player.
//
// BM_TwentyPlayingSounds: one update of the object manager with 20 looping sound effects playing (OpenAL
// Soft's null device when no driver is chosen). Every update sets every sound's volume from the settings,
// so "core_pct_at_1000Hz", the share of one core taken at a thousand updates a second, has the idle
// sprites' budget as its goal: under 1 %.
//
// BM_MoviePlayback: a 1280x720, 25 fps, 30 s movie with sound, made with the ffmpeg tool, plays through
// the movie entity in a window (under the current DISPLAY) with the player's pacing. Its CPU time (every
// thread of the process: decoding, scaling, uploading, drawing, mixing) is set against the sum of the
// ffmpeg tool decoding the same movie to RGBA and a bare SFML window drawing a fresh 1280x720 texture 25
// times a second for 30 s: "cpu_ratio" has the goal of at most 1.3. "frames_shown_pct" (goal at least
// 98) counts the pictures shown against the movie's 750, and "rss_growth_MiB" (goal at most 32) the
// resident memory the playing movie added at its largest.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "../tests/support/TempFolder.h"
#include "../tests/support/ToneFile.h"
#include "80.Obj/Movie/NMovie.h"
#include "80.Obj/Sound/NSound.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "BenchGame.h"
#include "Core.h"
#include "MovieLayer/Movie.h"
#include "NovelState.h"

namespace {

using Clock = std::chrono::steady_clock;
// KESTRIN_BENCH_QUICK asks for a short run that only shows the benchmark works (its figures are not
// steady then): a 3 s movie.
int movieSeconds() {
    return std::getenv("KESTRIN_BENCH_QUICK") ? 3 : 30;
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void useNullDeviceUnlessChosen() {
    setenv("ALSOFT_DRIVERS", "null", 0);
}

void gameState() {
    auto* vars = kst::Core::CoreVars();
    vars->gameMode = true;
    vars->isApplication = true;
    if (!kst::Core::SysVars()) {
        kst::Core::InitPreviewNovelState();
    }
    if (kst::ParserMgr::GetInstance()->getParserCount() == 0) {
        kst::ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
    }
}

void BM_TwentyPlayingSounds(benchmark::State& state) {
    useNullDeviceUnlessChosen();
    kst::bench::BenchGame game;
    gameState();
    kst::test::writeTone(game.root() / "SFX" / "loop.wav", 2.0);
    kst::CObjMgr::GetInstance()->RemoveEntities();
    for (int i = 0; i < 20; ++i) {
        const std::wstring name = L"sound" + std::to_wstring(i);
        std::shared_ptr<kst::NEntity> sound = std::make_shared<kst::NSound>(name, kst::NType::SOUND_EFFECT);
        if (!static_cast<kst::NSound&>(*sound).loadSoundFromFile(L"SFX/loop.wav", true)) {
            state.SkipWithError("the sound did not load");
            return;
        }
        kst::CmdHandlers::InsNovelEntity(sound, 0, name);
    }
    auto* objects = kst::CObjMgr::GetInstance();
    const auto start = Clock::now();
    for (auto _ : state) {
        objects->UpdateEntities();
    }
    const double perUpdate =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / state.iterations();
    state.counters["update_us"] = perUpdate;
    state.counters["core_pct_at_1000Hz"] = perUpdate * 0.1;
    state.SetLabel("goal: core_pct_at_1000Hz < 1");
    kst::CObjMgr::GetInstance()->RemoveEntities();
}
BENCHMARK(BM_TwentyPlayingSounds);

// The player's pacing: an update about every millisecond, a drawn frame at most every 14.
template <class Step> void paced(double seconds, Step step) {
    const auto start = Clock::now();
    auto nextFrame = start;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        const bool draw = Clock::now() >= nextFrame;
        if (draw) {
            nextFrame += std::chrono::milliseconds(14);
        }
        step(draw);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

double ffmpegDecodeCpu(const std::filesystem::path& movie) {
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    const std::string command =
        "ffmpeg -nostdin -v error -i '" + movie.string() + "' -pix_fmt rgba -f null -";
    if (std::system(command.c_str()) != 0) {
        return -1.0;
    }
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

double bareWindowCpu(sf::RenderWindow& window) {
    sf::Texture texture;
    texture.create(1280, 720);
    std::vector<sf::Uint8> pixels(1280 * 720 * 4);
    sf::Sprite sprite(texture);
    const double before = cpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    int shown = 0;
    paced(movieSeconds(), [&](bool draw) {
        const int due = static_cast<int>(std::chrono::duration<double>(Clock::now() - start).count() * 25);
        if (due > shown) {
            shown = due;
            std::fill(pixels.begin(), pixels.end(), static_cast<sf::Uint8>(shown));
            texture.update(pixels.data());
        }
        if (draw) {
            window.clear();
            window.draw(sprite);
            window.display();
        }
    });
    return cpuSeconds(RUSAGE_SELF) - before;
}

// A player has drawn pictures before its first movie: the window's buffers and the driver's compiled
// drawing code are no part of what the movie adds.
void warmUpDrawing(sf::RenderWindow& window) {
    sf::Texture texture;
    texture.create(1280, 720);
    std::vector<sf::Uint8> pixels(1280 * 720 * 4, 128);
    texture.update(pixels.data());
    for (int i = 0; i < 3; ++i) {
        window.clear();
        window.draw(sf::Sprite(texture));
        window.display();
    }
}

void BM_MoviePlayback(benchmark::State& state) {
    useNullDeviceUnlessChosen();
    kst::test::TempFolder folder{"kestrin-bench-movie"};
    const auto movie = folder.path() / "Movies" / "long.mkv";
    std::filesystem::create_directories(movie.parent_path());
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x720:r=25:d=" +
                             std::to_string(movieSeconds()) +
                             " -f lavfi -i sine=f=440:r=44100:d=" + std::to_string(movieSeconds()) +
                             " -ac 2 -c:v mpeg4 -q:v 4 -c:a libvorbis '" + movie.string() + "'";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("the ffmpeg tool could not make the movie");
        return;
    }
    kst::Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(1280, 720), "movie bench");
    kst::NHelper::setBaseDirectory(folder.path().wstring() + L"/");
    gameState();
    warmUpDrawing(*kst::Core::pRenderWindow);
    for (auto _ : state) {
        const double residentBefore = residentMiB();
        double residentMost = residentBefore;
        auto entity = std::make_shared<kst::NMovie>(L"m", 0);
        if (!entity->loadMovieFromFile(L"long.mkv", 0, 0, 0, 0, false)) {
            state.SkipWithError("the movie did not open");
            break;
        }
        const double residentOpened = residentMiB();
        entity->setColor(sf::Color::White);
        std::shared_ptr<kst::NEntity> registered = entity;
        kst::CmdHandlers::InsNovelEntity(registered, 0, L"m");
        entity->getMovie()->play();
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        paced(movieSeconds() + 2, [&](bool draw) {
            kst::CObjMgr::GetInstance()->UpdateEntities();
            if (draw) {
                kst::Core::pRenderWindow->clear();
                kst::CObjMgr::GetInstance()->DrawEntities();
                kst::Core::pRenderWindow->display();
                residentMost = std::max(residentMost, residentMiB());
            }
        });
        const double movieCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        const double reference = ffmpegDecodeCpu(movie) + bareWindowCpu(*kst::Core::pRenderWindow);
        state.counters["player_cpu_s"] = movieCpu;
        state.counters["reference_cpu_s"] = reference;
        state.counters["cpu_ratio"] = movieCpu / reference;
        state.counters["frames_shown_pct"] = 100.0 * entity->picturesShown() / (movieSeconds() * 25);
        state.counters["rss_growth_MiB"] = residentMost - residentBefore;
        state.counters["rss_at_open_MiB"] = residentOpened - residentBefore;
        kst::CObjMgr::GetInstance()->RemoveEntities();
    }
    state.SetLabel("goal: cpu_ratio <= 1.3, frames_shown_pct >= 98, rss_growth_MiB <= 32");
    kst::NHelper::setBaseDirectory(L"");
    kst::Core::pRenderWindow.reset();
}
BENCHMARK(BM_MoviePlayback)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
