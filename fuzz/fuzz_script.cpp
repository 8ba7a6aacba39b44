// Script text: the input becomes "Scripts/main.txt" of the fixture game (after its first byte, which
// picks editor mode for 'e' and game mode otherwise) and is read and dispatched by the real parser and
// the real command handlers. Waits end as the parser clock is moved on by hand.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "FuzzGame.h"
#include "NovelState.h"
#include "Resources/NStream.h"
#include "Script/ParserClock.h"

using namespace kst;

namespace {

// A script may loop for ever (a jump back to its own label); the game would keep reading it, an input
// must end. Past this many commands the game is ended, which stops every read loop.
constexpr int kCommandBudget = 200;
// Frames run after the first read, each a few seconds later, so that timed waits end and sub-scripts
// return to their callers.
constexpr int kFrames = 8;
constexpr auto kFrameStep = std::chrono::seconds(5);

int commandsRun = 0;
ParserClock::TimePoint now = ParserClock::TimePoint() + std::chrono::hours(1);

// Every handler counts against the budget. Only the engine's shutdown rebuilds the registry, and no
// script reaches it, so the handlers are wrapped once for the process.
void countEveryCommand() {
    for (const auto& command : CCommandMgr::GetInstance()->getDispatchOrder()) {
        CommandHandler inner = command->getHandler();
        if (!inner) {
            continue;
        }
        command->setHandler([inner](const CommandCall& call) {
            if (++commandsRun > kCommandBudget) {
                Core::CoreVars()->gameOver = true;
                return CommandResult::None();
            }
            return inner(call);
        });
    }
}

void enterMode(bool editor) {
    *Core::CoreVars() = CoreVarsRecord{};
    Core::CoreVars()->gameMode = !editor;
    Core::CoreVars()->isApplication = !editor;
}

void runFrames() {
    auto* parsers = ParserMgr::GetInstance();
    for (int frame = 0; frame < kFrames && !Core::CoreVars()->gameOver && parsers->getParserCount() > 0;
         ++frame) {
        now += kFrameStep;
        parsers->AutoContScript_ifNeeded();
        Core::RunLineFunctions();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::FuzzGame::instance();
    Core::InitPreviewNovelState();
    ParserClock::setSource([] { return now; });
    countEveryCommand();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto& game = fuzz::FuzzGame::instance();
    game.writeFile("Scripts/main.txt", data + 1, size - 1);
    std::wstring text;
    NStream::ReadTxtFile(game.base() + L"Scripts/main.txt", text);

    enterMode(data[0] == 'e');
    commandsRun = 0;
    // The game state of this input is a copy of the first one, thrown away at the end as test play's is.
    Core::pushNovelStateCopy();
    Core::SysVars()->writeDirectory = game.base();
    ParserMgr::GetInstance()->CreateMainParser(L"main.txt", text)->ReadScript(-1);
    runFrames();

    ParserMgr::CloseInstance();
    Core::ClearLineFunctions();
    Core::revertNovelState();
    *Core::CoreVars() = CoreVarsRecord{};
    return 0;
}
