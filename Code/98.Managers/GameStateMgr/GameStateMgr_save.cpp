// Saving the game into a slot: the thumbnail frame without the save menu, the frame that shows the
// menu again, then the state file built from the parser stack, the scene and the system state, with the
// global variables written before it and the lines read after it.
#include <chrono>

#include <SFML/Graphics/Image.hpp>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/GameStateMgr/GameStateMgr.h"
#include "98.Managers/GameStateMgr/SaveSlotFiles.h"
#include "98.Managers/GameStateMgr/SaveSlotWriter.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::GameStateMgr {

namespace {

// Opaque black where no window could be read (a game without one still gets a slot).
sf::Image makeThumbnail(int width, int height) {
    sf::Image thumbnail;
    thumbnail.create(static_cast<unsigned>(width), static_cast<unsigned>(height), sf::Color::Black);
    sf::Image frame;
    if (CmdHandlers::drawScreenshotFrame(frame)) {
        NHelper::resizeImageNearest(frame, thumbnail);
    }
    return thumbnail;
}

// The scene with the save menu, presented, so that the player sees the menu again at once.
void presentSavingFrame() {
    auto* vars = Core::CoreVars();
    vars->engineState = EngineState::ENGINE_SAVING;
    Core::UpdateEngine(true, false);
    vars->engineState = EngineState::ENGINE_NORMAL;
}

void saveReadLines() {
    if (auto main = ParserMgr::GetInstance()->MainParser()) {
        main->SaveCurReadlineTracker();
    }
}

} // namespace

void saveSaveData(const std::wstring& stem, int width, int height) {
    const auto start = std::chrono::steady_clock::now();
    auto& log = *LogMgr::GetInstance();
    auto* vars = Core::CoreVars();
    // The save's own frames run line functions: a trigger among them must not save into the half-made
    // slot, nor end the save's engine state early.
    if (vars->engineState != EngineState::ENGINE_NORMAL) {
        log.Print(L"WARNING. (GameStateMgr::saveSaveData) no save while the engine state is %i. stem:%s \n",
                  static_cast<int>(vars->engineState), stem);
        return;
    }
    if (!Core::SysVars() || width <= 0 || height <= 0) {
        return;
    }
    SaveSlotFiles files(Core::SysVars()->writeDirectory + stem);
    if (!files.writeThumbnail(makeThumbnail(width, height))) {
        log.Print(L"ERROR. failed to save screenshot:%s \n", files.thumbnailPath());
        vars->engineState = EngineState::ENGINE_NORMAL;
        return;
    }
    presentSavingFrame();

    log.Print(L"\nSAVE STARTED \n");
    pugi::xml_document document;
    SaveSlotWriter::buildStateDocument(document);
    CmdHandlers::ExecuteSaveGlobalVars({});
    const bool saved = files.writeState(document) && files.replaceOldSlot();
    if (!saved) {
        log.Print(L"ERROR. (GameStateMgr::saveSaveData) the slot could not be written; it stays as it was: %s \n",
                  files.statePath());
    }
    saveReadLines();
    if (saved) {
        log.Print(L"SAVE COMPLETE \n\n");
        CalcTimePassed(start, L"[execSave]");
    }
}

} // namespace kst::GameStateMgr
