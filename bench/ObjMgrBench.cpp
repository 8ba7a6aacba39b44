// One frame of the object manager with 1, 100 and 1,000 sprites, under the current DISPLAY (llvmpipe under
// xvfb-run), in game mode as the player runs it and in the editor.
//
// What is measured, per frame: the update (CObjMgr::UpdateEntities: every entity, the camera, the pools,
// the timers), the draw (CObjMgr::DrawEntities: the walk and every draw call issued to the driver), and the
// total, which adds clearing and presenting (display() and glFinish, so that the driver's rasterising of
// the frame is counted). "engine_us" is update + draw, the engine's own CPU time; "engine_ns_per_sprite"
// shows whether it grows linearly with the count. The sprites are 64x64 pictures sharing one texture,
// spread over 10 layers, each with a parent every tenth, all in camera.
//
// BM_PacedFrameWithTweens is one frame as the player paces it: 14 updates, each followed by the player's
// 1 ms sleep, then the draw; every sprite runs an endless back-and-forth move (800-1700 ms a leg), so every
// update steps every tween. "engine_ms" (the 14 updates and the draw, sleeps left out) has the goal of at
// most 5 ms at 100 sprites; "engine_ns_per_sprite" at 1,000 should stay within 1.5 times that at 100.
//
// BM_IdleUpdate is the object manager's part of the frame loop that runs about a thousand times a second
// whether or not a frame is drawn (the consistency check and the update): its "core_pct_at_1000Hz" is the
// share of one core that it takes for idle sprites at that rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>

#include "80.Obj/Entity/NCamera.h"
#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/Tween.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Texture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLayers = 10;

class Scene {
public:
    static Scene& instance() {
        static Scene scene;
        return scene;
    }

    // A fresh registry of `count` sprites in the given mode.
    void populate(int count, bool gameMode) {
        auto* vars = kst::Core::CoreVars();
        vars->gameMode = gameMode;
        vars->isApplication = gameMode;
        kst::CObjMgr::GetInstance()->RemoveEntities();
        kst::ParserMgr::GetInstance()->MainParser()->setCurLine(1);
        for (int i = 0; i < count; ++i) {
            const std::wstring name = L"sprite" + std::to_wstring(i);
            auto sprite = std::make_shared<kst::NSprite>(kst::NType::CHARACTER, name, i % kLayers);
            kst::sSprite& state = sprite->getSpriteStates().getCurrent();
            state.setTexture(m_texture);
            state.setPosition(static_cast<float>((i * 37) % 576), static_cast<float>((i * 53) % 416));
            if (i % 10 == 9) {
                state.setParentName(L"sprite" + std::to_wstring(i - 9));
                state.setPosition(8.0f, 8.0f);
            }
            std::shared_ptr<kst::NEntity> entity = sprite;
            kst::CmdHandlers::InsNovelEntity(entity, i % kLayers, name);
        }
    }

    bool usable() const { return kst::Core::pRenderWindow != nullptr; }

private:
    Scene() {
        if (std::getenv("DISPLAY") == nullptr) {
            return;
        }
        kst::Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(640, 480), "objmgr bench");
        kst::Core::pRenderWindow->setVerticalSyncEnabled(false);
        kst::Core::InitPreviewNovelState();
        kst::ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
        auto& entities = *kst::Core::Entities();
        entities.pCamera = std::make_shared<kst::NCamera>();
        sf::Image image;
        image.create(64, 64, sf::Color(200, 120, 40));
        m_texture = std::make_shared<kst::Texture>();
        m_texture->loadFromImage(image);
    }

    std::shared_ptr<kst::Texture> m_texture;
};

double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void frames(benchmark::State& state, bool gameMode) {
    Scene& scene = Scene::instance();
    if (!scene.usable()) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    scene.populate(count, gameMode);
    auto* objects = kst::CObjMgr::GetInstance();
    auto& window = *kst::Core::pRenderWindow;
    double update = 0.0;
    double draw = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        objects->UpdateEntities();
        update += microsecondsSince(start);
        window.clear();
        const auto drawStart = Clock::now();
        objects->DrawEntities();
        draw += microsecondsSince(drawStart);
        window.display();
        glFinish();
        total += microsecondsSince(start);
    }
    const double frameCount = static_cast<double>(state.iterations());
    state.counters["update_us"] = update / frameCount;
    state.counters["draw_us"] = draw / frameCount;
    state.counters["engine_us"] = (update + draw) / frameCount;
    state.counters["total_us"] = total / frameCount;
    state.counters["engine_ns_per_sprite"] = (update + draw) * 1000.0 / frameCount / count;
}

void BM_FrameGameMode(benchmark::State& state) {
    frames(state, true);
}
void BM_FrameEditor(benchmark::State& state) {
    frames(state, false);
}

// Every registered sprite moves back and forth for ever, as "loop 2 move2 sN 56 24 800..1700" makes it.
void loopEverySpriteForever() {
    int i = 0;
    for (auto& [layer, list] : kst::Core::Entities()->entityLayers) {
        for (auto& entity : list) {
            const sf::Vector2f from = entity->getCurActiveEntity()->getPosition();
            kst::Tween tween(kst::TweenType::Move, 1, kst::Tween::Clock::now(), 800.0 + (i++ * 7) % 901,
                             false, false);
            tween.setInitVals({from.x, from.y}, true);
            tween.setDestVals({from.x + 56.0f, from.y + 24.0f});
            tween.setLoopType(2);
            tween.setLoopCount(-1);
            entity->addTween(tween);
        }
    }
}

void BM_PacedFrameWithTweens(benchmark::State& state) {
    Scene& scene = Scene::instance();
    if (!scene.usable()) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    scene.populate(count, true);
    loopEverySpriteForever();
    auto* objects = kst::CObjMgr::GetInstance();
    auto& window = *kst::Core::pRenderWindow;
    constexpr int kUpdatesPerFrame = 14;
    double engine = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        for (int update = 0; update < kUpdatesPerFrame; ++update) {
            const auto start = Clock::now();
            objects->CheckEntitiesAreSane();
            objects->UpdateEntities();
            const double spent = microsecondsSince(start);
            engine += spent;
            total += spent;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto start = Clock::now();
        window.clear();
        const auto drawStart = Clock::now();
        objects->DrawEntities();
        engine += microsecondsSince(drawStart);
        window.display();
        glFinish();
        total += microsecondsSince(start);
    }
    const double frameCount = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engine / frameCount / 1000.0;
    state.counters["goal_engine_ms_at_100"] = 5.0;
    state.counters["total_ms_without_sleeps"] = total / frameCount / 1000.0;
    state.counters["engine_ns_per_sprite"] = engine * 1000.0 / frameCount / count;
}

void BM_IdleUpdate(benchmark::State& state) {
    Scene& scene = Scene::instance();
    if (!scene.usable()) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    scene.populate(static_cast<int>(state.range(0)), state.range(1) != 0);
    auto* objects = kst::CObjMgr::GetInstance();
    const auto start = Clock::now();
    for (auto _ : state) {
        objects->CheckEntitiesAreSane();
        objects->UpdateEntities();
    }
    const double perUpdate = microsecondsSince(start) / static_cast<double>(state.iterations());
    state.counters["update_us"] = perUpdate;
    // At 1,000 updates a second, each microsecond of one update is 0.1 % of a core.
    state.counters["core_pct_at_1000Hz"] = perUpdate * 0.1;
}

} // namespace

BENCHMARK(BM_FrameGameMode)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEditor)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacedFrameWithTweens)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
// Arguments: sprites, game mode (1) or the editor (0).
BENCHMARK(BM_IdleUpdate)->Args({100, 1})->Args({100, 0})->Unit(benchmark::kMicrosecond);
