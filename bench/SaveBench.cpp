// Saving a typical game state into a slot, without the thumbnail (whose two frames cost what any frame
// costs): 20 characters with 64 x 64 pictures, 3 text boxes of 100 letters, 200 datavars and music. One
// iteration builds the state file, writes the global variables, writes the file beside the slot, puts it
// in place and saves the read lines, as the save command does after its frames.
//
// "save_ms" is the wall time of one such save (files included); goal: under one frame, 14 ms. "file_KiB"
// is the size of the state file written.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/GameStateMgr/SaveSlotWriter.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "BenchGame.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "../tests/support/ToneFile.h"

namespace {

const char* const kFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

std::wstring typicalStateScript() {
    std::wstring script;
    for (int i = 0; i < 20; ++i) {
        script += L"cg c" + std::to_wstring(i) + L" face.png " + std::to_wstring(40 * i) + L" 100 " +
                  std::to_wstring(1 + i % 5) + L"\n";
    }
    for (int i = 0; i < 3; ++i) {
        script += L"textbox t" + std::to_wstring(i) + L" 20 " + std::to_wstring(400 + 90 * i) +
                  L" 10 1200 80 ipag.ttf 24\n";
    }
    for (int i = 0; i < 200; ++i) {
        script += L"datavar v" + std::to_wstring(i) + L" = " + std::to_wstring(i) + L"\n";
    }
    script += L"bgm theme.wav\n";
    return script;
}

class SaveScene {
public:
    static SaveScene& instance() {
        static SaveScene scene;
        return scene;
    }
    bool usable() const { return m_ready; }
    std::string slotPath() const { return (m_game.root() / "SaveData" / "saveslot1.xml").string(); }

    // A fresh game state with the scene, built for each run.
    void populate() {
        m_varsBefore = *kst::Core::CoreVars();
        kst::Core::InitPreviewNovelState();
        auto* vars = kst::Core::CoreVars();
        vars->gameMode = true;
        vars->isApplication = true;
        kst::Core::SysVars()->writeDirectory = m_game.root().wstring() + L"/";
        kst::Core::texturePool = std::make_unique<kst::ResourcePool<kst::Texture>>();
        kst::Core::fontPool = std::make_unique<kst::ResourcePool<kst::Font>>();
        kst::ParserMgr::GetInstance()->CreateMainParser(L"main.txt", typicalStateScript())->ReadScript(-1);
        const std::wstring hundred(100, L'あ');
        for (int i = 0; i < 3; ++i) {
            auto box = kst::CmdHandlers::getEntityWithName(L"t" + std::to_wstring(i));
            if (auto* textbox = dynamic_cast<kst::NTextbox*>(box.get())) {
                textbox->PushText(hundred, true, false);
            }
        }
    }
    // The benchmarks after this one find an empty game state, as they would alone.
    void clear() {
        kst::CObjMgr::GetInstance()->RemoveEntities();
        kst::ParserMgr::CloseInstance();
        kst::Core::InitPreviewNovelState();
        *kst::Core::CoreVars() = m_varsBefore;
    }

private:
    SaveScene() {
        if (std::getenv("DISPLAY") == nullptr || !std::filesystem::exists(kFont)) {
            return;
        }
        const auto& root = m_game.root();
        std::filesystem::create_directories(root / "Images");
        std::filesystem::create_directories(root / "Fonts");
        std::filesystem::copy_file(kFont, root / "Fonts" / "ipag.ttf",
                                   std::filesystem::copy_options::overwrite_existing);
        sf::Image face;
        face.create(64, 64, sf::Color(180, 90, 60));
        face.saveToFile((root / "Images" / "face.png").string());
        kst::test::writeTone(root / "BGM" / "theme.wav", 1.0);

        kst::Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(1280, 720), "save bench");
        std::filesystem::create_directories(root / "SaveData");
        m_ready = true;
    }

    kst::bench::BenchGame m_game;
    bool m_ready = false;
    kst::CoreVarsRecord m_varsBefore;
};

void BM_SaveWithoutThumbnail(benchmark::State& state) {
    SaveScene& scene = SaveScene::instance();
    if (!scene.usable()) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run) and IPA Gothic");
        return;
    }
    scene.populate();
    const std::string slot = scene.slotPath();
    const std::string temporary = slot + ".partial.xml";
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pugi::xml_document document;
        kst::SaveSlotWriter::buildStateDocument(document);
        kst::CmdHandlers::ExecuteSaveGlobalVars({});
        const bool written = kst::NHelper::writeCheckedXmlFile(document, temporary) &&
                             std::rename(temporary.c_str(), slot.c_str()) == 0;
        kst::ParserMgr::GetInstance()->MainParser()->SaveCurReadlineTracker();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!written) {
            state.SkipWithError("the slot file could not be written");
            break;
        }
    }
    scene.clear();
    state.counters["save_ms"] = totalMs / static_cast<double>(state.iterations());
    state.counters["goal_save_ms"] = 14.0;
    std::error_code noFile;
    state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(slot, noFile)) / 1024.0;
    state.SetLabel("goal: save_ms < 14 (one frame)");
}

} // namespace

BENCHMARK(BM_SaveWithoutThumbnail)->Unit(benchmark::kMillisecond);
