// The scene commands' costs on a 1280 x 720 window under the current DISPLAY (llvmpipe under xvfb-run).
//
// BM_MaskedScreenTransitionFrame: one frame of a backdrop and 20 sprites, drawn in turn four ways: the scene
// alone; with a masked screen transition running (what `screenIn 1000 mask.png` adds to each frame); with
// the anchor, one `sf::Texture::update(window)` of the window; with that copy and one draw of it. Every
// frame is presented and finished (display() and glFinish). "engine_*" is the CPU time of the engine's
// thread (the engine and the driver's front end); "process_*" adds llvmpipe's rasterising threads, which
// do here what a graphics card does elsewhere. "*_transition_extra_ms" is what the transition adds to the
// scene's frame, "*_goal_extra_ms" what the copy and one draw add: the goal is that the first stays within
// the second. "engine_copy_ms" is the anchor alone.
//
// BM_FadeinAllThroughAMask: the line `fadein all 1000 mask.png` read by the main parser over 100 sprites,
// beside one compile of the built-in shader "qv_fadein_alpha" ("one_compile_ms"). Goal: "line_ms" under one
// paced frame, "goal_ms" (14 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/OpenGL.hpp>

#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "BenchGame.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/ResourcePool.h"
#include "Resources/ShaderMgr.h"
#include "Resources/Texture.h"

using namespace kst;

namespace {

constexpr unsigned kWidth = 1280;
constexpr unsigned kHeight = 720;
constexpr double kPacedFrameMs = 14.0;
constexpr int kTransitionSprites = 20;
constexpr int kFadingSprites = 100;

double clockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double wallMs() {
    return clockMs(CLOCK_MONOTONIC);
}

// A shared machine makes single frames jumpy; the middle one of many is the steady figure.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

std::shared_ptr<Texture> plainTexture(unsigned width, unsigned height, sf::Color colour) {
    sf::Image image;
    image.create(width, height, colour);
    auto texture = std::make_shared<Texture>();
    texture->loadFromImage(image);
    return texture;
}

// A game in the engine's state as the player runs it: window, novel state, main parser, command registry
// and a grey-scale mask in the game's Images folder.
class SceneGame {
public:
    static SceneGame& instance() {
        static SceneGame game;
        return game;
    }
    // Another benchmark may have put a window of its own in the engine's place since.
    bool usable() const {
        return Core::pRenderWindow && Core::pRenderWindow->getSize() == sf::Vector2u(kWidth, kHeight);
    }

    // The mask laid into the game, and the game's command words read afresh.
    static void enter(const bench::BenchGame& game) {
        writeMask(game.root());
        CCommandMgr::CloseInstance(); // another benchmark's registry may have read another folder's words
        CCommandMgr::GetInstance();
    }

    // A fresh registry: a backdrop over the whole window and `count` sprites of 128 x 128 spread over it.
    void populate(int count) {
        CObjMgr::GetInstance()->RemoveEntities();
        ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
        add(L"backdrop", NType::BACKGROUND, 0, m_backdrop, sf::Vector2f(0, 0));
        for (int i = 0; i < count; ++i) {
            add(L"sprite" + std::to_wstring(i), NType::CHARACTER, 1 + i % 5, m_sprite,
                sf::Vector2f(static_cast<float>((i * 97) % (kWidth - 128)),
                             static_cast<float>((i * 61) % (kHeight - 128))));
        }
    }

private:
    SceneGame() {
        if (std::getenv("DISPLAY") == nullptr) {
            return;
        }
        Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "scene bench");
        Core::pRenderWindow->setVerticalSyncEnabled(false);
        if (!Core::SysVars()) {
            Core::InitPreviewNovelState();
        }
        auto* vars = Core::CoreVars();
        vars->gameMode = true;
        vars->isApplication = true;
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        m_backdrop = plainTexture(kWidth, kHeight, sf::Color(30, 60, 120));
        m_sprite = plainTexture(128, 128, sf::Color(200, 120, 40));
    }

public:
    // Dark on the left, bright on the right: the transition sweeps across.
    static void writeMask(const std::filesystem::path& game) {
        sf::Image mask;
        mask.create(256, 144);
        for (unsigned x = 0; x < 256; ++x) {
            for (unsigned y = 0; y < 144; ++y) {
                mask.setPixel(x, y,
                              sf::Color(static_cast<sf::Uint8>(x), static_cast<sf::Uint8>(x),
                                        static_cast<sf::Uint8>(x)));
            }
        }
        std::filesystem::create_directories(game / "Images");
        mask.saveToFile((game / "Images" / "mask.png").string());
    }

private:
    static void add(const std::wstring& name, NType type, int layer, const std::shared_ptr<Texture>& texture,
                    sf::Vector2f position) {
        auto sprite = std::make_shared<NSprite>(type, name, layer);
        sSprite& state = sprite->getSpriteStates().getCurrent();
        state.setTexture(texture);
        state.setPosition(position);
        std::shared_ptr<NEntity> entity = sprite;
        CmdHandlers::InsNovelEntity(entity, layer, name);
    }

    std::shared_ptr<Texture> m_backdrop;
    std::shared_ptr<Texture> m_sprite;
};

// The scene of `sprites` sprites in the game's folder; false when the benchmark cannot run.
bool enterScene(benchmark::State& state, const bench::BenchGame& folder, int sprites) {
    SceneGame& game = SceneGame::instance();
    if (!game.usable()) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return false;
    }
    SceneGame::enter(folder);
    game.populate(sprites);
    return true;
}

struct FrameCpu {
    std::vector<double> engine;
    std::vector<double> process;
};

// Clears, draws the scene and what `extra` adds, presents and waits for the driver: the CPU time it took.
template <class Extra> void frame(Extra extra, FrameCpu* into = nullptr) {
    sf::RenderWindow& window = *Core::pRenderWindow;
    const double engineStart = clockMs(CLOCK_THREAD_CPUTIME_ID);
    const double processStart = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    window.clear();
    CObjMgr::GetInstance()->DrawEntities();
    extra();
    window.display();
    glFinish();
    if (into) {
        into->engine.push_back(clockMs(CLOCK_THREAD_CPUTIME_ID) - engineStart);
        into->process.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - processStart);
    }
}

void startTransitionThatOutlastsTheRun() {
    ScreenTransition& transition = Core::SysVars()->screenTransition;
    transition.maskImage = L"mask.png";
    transition.durationMs = 3600 * 1000;
    transition.restart = true;
    transition.fadeIn = true;
    CShaderMgr::GetInstance()->loadShader(L"qv_fadein_alpha");
}

void BM_MaskedScreenTransitionFrame(benchmark::State& state) {
    bench::BenchGame folder;
    if (!enterScene(state, folder, kTransitionSprites)) {
        return;
    }
    startTransitionThatOutlastsTheRun();
    sf::Texture copy;
    copy.create(kWidth, kHeight);
    auto nothing = [] {
    };
    auto transition = [] {
        CObjMgr::GetInstance()->DrawScreenTransition();
    };
    auto copyOnly = [&copy] {
        copy.update(*Core::pRenderWindow);
    };
    auto copyAndDraw = [&copy] {
        copy.update(*Core::pRenderWindow);
        Core::pRenderWindow->draw(sf::Sprite(copy));
    };
    for (int warmUp = 0; warmUp < 3; ++warmUp) { // textures uploaded, shader variants built
        frame(nothing);
        frame(transition);
        frame(copyAndDraw);
    }
    FrameCpu scene;
    FrameCpu withTransition;
    FrameCpu withCopy;
    FrameCpu withCopyAndDraw;
    for (auto _ : state) {
        frame(nothing, &scene);
        frame(transition, &withTransition);
        frame(copyOnly, &withCopy);
        frame(copyAndDraw, &withCopyAndDraw);
    }
    Core::SysVars()->screenTransition.maskImage.clear();
    const double engineScene = median(scene.engine);
    const double processScene = median(scene.process);
    state.counters["engine_scene_ms"] = engineScene;
    state.counters["engine_copy_ms"] = median(withCopy.engine) - engineScene;
    state.counters["engine_transition_extra_ms"] = median(withTransition.engine) - engineScene;
    state.counters["engine_goal_extra_ms"] = median(withCopyAndDraw.engine) - engineScene;
    state.counters["process_scene_ms"] = processScene;
    state.counters["process_transition_extra_ms"] = median(withTransition.process) - processScene;
    state.counters["process_goal_extra_ms"] = median(withCopyAndDraw.process) - processScene;
    state.SetLabel("goal: *_transition_extra_ms <= *_goal_extra_ms (one window copy and one draw)");
}

// One compile through the shader manager, as a per-sprite compile would cost it.
double oneCompileMs() {
    std::vector<double> compiles;
    for (int i = 0; i < 5; ++i) {
        const double start = wallMs();
        CShaderMgr::GetInstance()->loadShader(L"qv_fadein_alpha");
        compiles.push_back(wallMs() - start);
    }
    return median(compiles);
}

int fadingThroughTheMask() {
    int fading = 0;
    for (auto& [layer, list] : Core::Entities()->entityLayers) {
        for (auto& entity : list) {
            const ShaderEffect* effect = entity->getCurrentShaderEffect();
            fading += entity->getType() == NType::CHARACTER && entity->hasTweens() && effect &&
                      effect->shaderName == L"qv_fadein_alpha";
        }
    }
    return fading;
}

void BM_FadeinAllThroughAMask(benchmark::State& state) {
    bench::BenchGame folder;
    if (!enterScene(state, folder, kFadingSprites)) {
        return;
    }
    const double compileMs = oneCompileMs();
    std::vector<double> lines;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& [layer, list] : Core::Entities()->entityLayers) {
            for (auto& entity : list) {
                entity->clearTweens();
                entity->getShaderEffectMap().clear();
            }
        }
        auto main = ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"fadein all 1000 mask.png\n");
        state.ResumeTiming();
        const double start = wallMs();
        main->ReadScript(-1);
        lines.push_back(wallMs() - start);
    }
    if (fadingThroughTheMask() != kFadingSprites) {
        state.SkipWithError("the line did not fade every sprite through the mask");
        return;
    }
    state.counters["line_ms"] = median(lines);
    state.counters["goal_ms"] = kPacedFrameMs;
    state.counters["one_compile_ms"] = compileMs;
    state.SetLabel("goal: line_ms < goal_ms (one paced frame)");
}

} // namespace

BENCHMARK(BM_MaskedScreenTransitionFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FadeinAllThroughAMask)->Unit(benchmark::kMillisecond)->UseRealTime();
