// The per-update cost of buttons that nobody touches: 100 plain buttons, then 20 load buttons that show
// the thumbnails of their save slots, updated as the frame loop updates them (about a thousand times a
// second whether or not a frame is drawn).
//
// "update_us" is the CPU time of one update of every button; "core_pct_at_1000Hz" the share of one core at that rate
// (goal: under 1 %). "files_opened_per_update" counts the files opened in the game and save folders while
// the updates ran (inotify), after a first update has seen every slot once (goal: 0).
#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Button/SaveSlotThumbnails.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "Utility/NHelper.h"
#include "../tests/support/TempFolder.h"

namespace {

// The machine is shared: the thread's own CPU time, not the wall clock, is what the updates cost.
double threadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Counts the files opened under the folders it watches.
class OpenCounter {
public:
    OpenCounter() : m_fd(inotify_init1(IN_NONBLOCK)) {}
    ~OpenCounter() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    void watch(const std::filesystem::path& folder) {
        inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
    }
    long drain() {
        long opened = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                opened += (event->mask & IN_OPEN) != 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opened;
    }

private:
    int m_fd;
};

class ButtonScene {
public:
    static ButtonScene& instance() {
        static ButtonScene scene;
        return scene;
    }
    bool usable() const { return kst::Core::pRenderWindow != nullptr; }
    const std::filesystem::path& folder() const { return m_folder.path(); }

    void populate(int plain, int loadButtons) {
        kst::CObjMgr::GetInstance()->RemoveEntities();
        kst::SaveSlotThumbnails::CloseInstance();
        for (int i = 0; i < plain + loadButtons; ++i) {
            const std::wstring name = L"button" + std::to_wstring(i);
            auto button = std::make_shared<kst::NButton>(kst::NType::BUTTON, name, i % 10, 0, false);
            button->loadImages(L"up.png", L"over.png", L"down.png");
            if (i >= plain) {
                button->setButtonType(kst::BTN_TYPE_LOAD);
                button->setSaveSlotNo(i - plain + 1);
            }
            button->getCurActiveEntity()->setPosition(static_cast<float>((i * 37) % 576),
                                                      static_cast<float>((i * 53) % 416));
            button->refreshState();
            std::shared_ptr<kst::NEntity> entity = button;
            kst::CmdHandlers::InsNovelEntity(entity, i % 10, name);
        }
    }

private:
    ButtonScene() {
        if (std::getenv("DISPLAY") == nullptr) {
            return;
        }
        kst::Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(640, 480), "button bench");
        kst::Core::InitPreviewNovelState();
        auto* vars = kst::Core::CoreVars();
        vars->gameMode = true;
        vars->isApplication = true;
        kst::ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
        const std::wstring base = m_folder.path().wstring() + L"/";
        kst::NHelper::setBaseDirectory(base);
        kst::Core::SysVars()->writeDirectory = base;
        kst::Core::texturePool = std::make_unique<kst::ResourcePool<kst::Texture>>();
        std::filesystem::create_directories(m_folder.path() / "Images");
        std::filesystem::create_directories(m_folder.path() / "SaveData");
        sf::Image image;
        image.create(64, 32, sf::Color(200, 120, 40));
        for (const char* name : {"up.png", "over.png", "down.png"}) {
            image.saveToFile((m_folder.path() / "Images" / name).string());
        }
        for (int slot = 1; slot <= 20; ++slot) {
            const std::string stem = (m_folder.path() / "SaveData" / ("saveslot" + std::to_string(slot))).string();
            image.saveToFile(stem + ".png");
            std::filesystem::copy_file(stem + ".png", stem + ".xml");
        }
    }

    kst::test::TempFolder m_folder{"kestrin-button-bench"};
};

void BM_IdleButtons(benchmark::State& state) {
    ButtonScene& scene = ButtonScene::instance();
    if (!scene.usable()) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run)");
        return;
    }
    scene.populate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto* objects = kst::CObjMgr::GetInstance();
    objects->UpdateEntities(); // every slot is looked at once
    OpenCounter opens;
    opens.watch(scene.folder() / "Images");
    opens.watch(scene.folder() / "SaveData");
    const double start = threadMicroseconds();
    for (auto _ : state) {
        objects->UpdateEntities();
    }
    const double perUpdate = (threadMicroseconds() - start) / static_cast<double>(state.iterations());
    state.counters["update_us"] = perUpdate;
    // At 1,000 updates a second, each microsecond of one update is 0.1 % of a core.
    state.counters["core_pct_at_1000Hz"] = perUpdate * 0.1;
    state.counters["goal_core_pct"] = 1.0;
    state.counters["files_opened_per_update"] =
        static_cast<double>(opens.drain()) / static_cast<double>(state.iterations());
    state.counters["goal_files_opened"] = 0.0;
}

} // namespace

// Arguments: plain buttons, load buttons with thumbnails.
BENCHMARK(BM_IdleButtons)->Args({100, 0})->Args({100, 20})->Unit(benchmark::kMicrosecond);
