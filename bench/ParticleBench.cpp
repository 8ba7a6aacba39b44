// One frame of the particle preview with 1,000 and 10,000 particles, under the current DISPLAY (llvmpipe
// under xvfb-run), against a frame of as many sprites through the object manager.
//
// Per frame: "spawn_us" (NParticle::spawnParticles), "update_us" (NParticle::removeExpired), "draw_us"
// (NParticle::Draw: every draw call issued to the driver), and "total_us", which adds clearing, the
// reference circle and presenting (display() and glFinish, so that the driver's rasterising counts). The
// frames run on a clock of their own that advances 2 ms a frame: lifetimes of 1 ms all end in every frame
// after they began, lifetimes of 10 s never. An emitter spawns before it removes, so with 1 ms lifetimes
// one frame spawns and draws the whole count and the next removes it and draws nothing: "full_frame_us"
// is the mean total of the frames that draw the whole count, the preview's slowest frame.
//
// "objmgr_frame_us" is a frame of as many 64x64 sprites of one texture, at the same places, through
// CObjMgr::UpdateEntities and CObjMgr::DrawEntities with the same clearing and presenting (the frame of
// ObjMgrBench, without parents), run after each preview frame so that both meet the same load;
// "engine_ratio_to_objmgr" compares the engine's own parts (spawn, update and draw against the object
// manager's update and draw), which the driver's rasterising does not blur. Goal:
// "ratio_to_objmgr" = full_frame_us / objmgr_frame_us at most "goal_ratio" 1.2, and "engine_ns_per_particle"
// about the same at both counts (linear in the count). The draw calls queue work for the rasteriser and
// wait when its queue is full, so past a few thousand sprites the draw grows faster than the count:
// "objmgr_engine_ns_per_sprite" shows the same for the object manager's sprites.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <SFML/Graphics/CircleShape.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>

#include "80.Obj/Particle/NParticle.h"
#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Texture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSpriteSize = 64;
constexpr double kGoalRatio = 1.2;
constexpr auto kFrameStep = std::chrono::milliseconds(2);

double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

class PreviewScene {
public:
    static PreviewScene& instance() {
        static PreviewScene scene;
        return scene;
    }
    bool usable() const { return kst::Core::pRenderWindow != nullptr; }
    const std::wstring& texturePath() const { return m_texturePath; }

    // The preview's frame around the emitter: black, the reference circle, and after it presenting.
    void beginFrame() {
        auto& window = *kst::Core::pRenderWindow;
        window.clear(sf::Color::Black);
        sf::CircleShape circle(50.0f, 30);
        circle.setFillColor(sf::Color(100, 250, 50, 255));
        window.draw(circle);
    }
    static void endFrame() {
        kst::Core::pRenderWindow->display();
        glFinish();
    }

    // A frame of the registry's sprites through the object manager: its whole time, and the object
    // manager's own part of it (update and draw).
    struct FrameTimes {
        double total = 0.0;
        double engine = 0.0;
    };
    static FrameTimes objMgrFrame() {
        auto* objects = kst::CObjMgr::GetInstance();
        const auto start = Clock::now();
        objects->UpdateEntities();
        const double update = microsecondsSince(start);
        kst::Core::pRenderWindow->clear();
        const auto drawStart = Clock::now();
        objects->DrawEntities();
        const double draw = microsecondsSince(drawStart);
        endFrame();
        return {microsecondsSince(start), update + draw};
    }

    // Placed as ObjMgrBench places its sprites, which is where an emitter with the window's centre and
    // spread puts its particles.
    void populateSprites(int count) {
        kst::CObjMgr::GetInstance()->RemoveEntities();
        for (int i = 0; i < count; ++i) {
            const std::wstring name = L"sprite" + std::to_wstring(i);
            auto sprite = std::make_shared<kst::NSprite>(kst::NType::CHARACTER, name, 0);
            kst::sSprite& state = sprite->getSpriteStates().getCurrent();
            state.setTexture(m_spriteTexture);
            state.setPosition(static_cast<float>((i * 37) % (kWidth - kSpriteSize)),
                              static_cast<float>((i * 53) % (kHeight - kSpriteSize)));
            std::shared_ptr<kst::NEntity> entity = sprite;
            kst::CmdHandlers::InsNovelEntity(entity, 0, name);
        }
    }

private:
    PreviewScene() {
        if (std::getenv("DISPLAY") == nullptr) {
            return;
        }
        kst::Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "particle bench");
        kst::Core::pRenderWindow->setVerticalSyncEnabled(false);
        kst::Core::InitPreviewNovelState();
        kst::ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
        sf::Image image;
        image.create(kSpriteSize, kSpriteSize, sf::Color(200, 120, 40));
        m_spriteTexture = std::make_shared<kst::Texture>();
        m_spriteTexture->loadFromImage(image);
        // Smoothed, as the pool gives its pictures by default and as the emitter's picture is: filtering
        // costs the rasteriser more than the draw calls do.
        m_spriteTexture->setSmooth(true);
        m_folder =
            std::filesystem::temp_directory_path() / ("kestrin-particle-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        const auto path = m_folder / "spark.png";
        image.saveToFile(path.string());
        m_texturePath = path.wstring();
    }
    ~PreviewScene() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::shared_ptr<kst::Texture> m_spriteTexture;
    std::filesystem::path m_folder;
    std::wstring m_texturePath;
};

void BM_PreviewFrame(benchmark::State& state) {
    PreviewScene& scene = PreviewScene::instance();
    if (!scene.usable()) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const int lifetimeMs = static_cast<int>(state.range(1));
    // The preview's editor state, whatever mode a benchmark before this one left.
    kst::Core::CoreVars()->gameMode = false;
    kst::Core::CoreVars()->isApplication = false;
    scene.populateSprites(count);

    kst::NParticle emitter(L"", 0);
    if (!emitter.setTexture(scene.texturePath())) {
        state.SkipWithError("the particle texture did not load");
        return;
    }
    const int halfX = (kWidth - kSpriteSize) / 2;
    const int halfY = (kHeight - kSpriteSize) / 2;
    emitter.setEmitter(count, 0, lifetimeMs, lifetimeMs, {halfX, halfY}, {halfX, halfY}, {0, 0});
    auto now = Clock::now();
    emitter.spawnParticles(now); // a running preview: its particles are there before the frame

    double spawn = 0.0, update = 0.0, draw = 0.0, total = 0.0;
    double fullFrames = 0.0, fullTotal = 0.0, fullEngine = 0.0, objMgrTotal = 0.0, objMgrEngine = 0.0;
    for (auto _ : state) {
        now += kFrameStep;
        const auto start = Clock::now();
        scene.beginFrame();
        const auto spawnStart = Clock::now();
        emitter.spawnParticles(now);
        const double spawnTime = microsecondsSince(spawnStart);
        const auto updateStart = Clock::now();
        emitter.removeExpired(now);
        const double updateTime = microsecondsSince(updateStart);
        const bool full = emitter.getParticles().size() == static_cast<std::size_t>(count);
        const auto drawStart = Clock::now();
        emitter.Draw(0);
        const double drawTime = microsecondsSince(drawStart);
        PreviewScene::endFrame();
        const double frame = microsecondsSince(start);
        spawn += spawnTime;
        update += updateTime;
        draw += drawTime;
        total += frame;
        if (full) {
            fullFrames += 1.0;
            fullTotal += frame;
            fullEngine += spawnTime + updateTime + drawTime;
        }
        // Right after, so that both frames meet the same load on the machine.
        const PreviewScene::FrameTimes objMgr = PreviewScene::objMgrFrame();
        objMgrTotal += objMgr.total;
        objMgrEngine += objMgr.engine;
    }
    kst::CObjMgr::GetInstance()->RemoveEntities();
    const double frames = static_cast<double>(state.iterations());
    const double fullFrame = fullFrames > 0.0 ? fullTotal / fullFrames : 0.0;
    const double fullFrameEngine = fullFrames > 0.0 ? fullEngine / fullFrames : 0.0;
    state.counters["spawn_us"] = spawn / frames;
    state.counters["update_us"] = update / frames;
    state.counters["draw_us"] = draw / frames;
    state.counters["total_us"] = total / frames;
    state.counters["full_frame_us"] = fullFrame;
    state.counters["engine_ns_per_particle"] = (spawn + update + draw) * 1000.0 / frames / count;
    state.counters["objmgr_frame_us"] = objMgrTotal / frames;
    state.counters["ratio_to_objmgr"] = fullFrame / (objMgrTotal / frames);
    state.counters["engine_ratio_to_objmgr"] = fullFrameEngine / (objMgrEngine / frames);
    state.counters["objmgr_engine_ns_per_sprite"] = objMgrEngine * 1000.0 / frames / count;
    state.counters["goal_ratio"] = kGoalRatio;
}

} // namespace

// Arguments: particles, lifetime in ms.
BENCHMARK(BM_PreviewFrame)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({1000, 10000})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMicrosecond);
