// The XML files read at start: byte 0 picks the file that the rest of the input replaces ('0' the
// settings file, '1' the command file, '2' the global file, by its value modulo 3); then the game state
// is set up as at start: the command registry reads the settings and the command file, the settings are
// read into a new game state with the global variables, and the main script loads its read lines.
#include <cstddef>
#include <cstdint>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "FuzzGame.h"
#include "NWindow.h"
#include "NovelState.h"

using namespace kst;

namespace {

constexpr const char* kFiles[] = {"Config/settings.xml", "Config/commands.xml", "SaveData/global0.xml"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::FuzzGame::instance();
    Core::InitPreviewNovelState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto& game = fuzz::FuzzGame::instance();
    game.restoreStartFiles();
    game.writeFile(kFiles[data[0] % 3], data + 1, size - 1);

    *Core::CoreVars() = CoreVarsRecord{};
    Core::CoreVars()->isApplication = true;
    Core::CoreVars()->gameMode = true;
    CCommandMgr::CloseInstance();
    CCommandMgr::GetInstance();
    Core::pushNovelStateCopy();
    Core::SysVars()->writeDirectory = game.base();
    NWindow::GetInstance()->loadNovelSettings();
    ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"\"A line.\n")->LoadCurReadlineTracker();

    ParserMgr::CloseInstance();
    Core::revertNovelState();
    *Core::CoreVars() = CoreVarsRecord{};
    return 0;
}
