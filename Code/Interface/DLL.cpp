/*
 * Switches the editor into and out of test play. Starting notes the main parser's line, state and
 * script, then pushes a copy of the novel state; ending reverts that, reinstates a kept editor
 * parser if there is one, and sends the main parser back to the noted place.
 */
#include "Interface/DLL.h"

#include <SFML/Graphics/RenderWindow.hpp>

#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NWindow.h"
#include "NovelState.h"
#include "Utility/Singleton.h"

namespace kst {

DLL* DLL::GetInstance() {
    return Singleton<DLL>::get();
}

void DLL::setGameMode(bool on) {
    auto* vars = Core::CoreVars();
    vars->engineState = EngineState::ENGINE_NORMAL;
    if (!vars->isApplication) {
        // A count of 1 means no test play is running, so switching on twice pushes one copy and
        // switching off at 1 reverts nothing.
        if (on && Core::NovelStateCount() == 1) {
            startTestPlay();
        } else if (!on && Core::NovelStateCount() > 1) {
            endTestPlay();
        }
    }
    vars->gameMode = on;
}

// Test play runs on a copy of the editor's state, with the settings read afresh from disk; the editor's
// own state remembers where to come back to.
void DLL::startTestPlay() {
    auto main = ParserMgr::GetInstance()->MainParser();
    if (!main) {
        return;
    }
    if (Core::pRenderWindow) {
        Core::pRenderWindow->requestFocus();
    }
    // The return point is written before the push, while the editor's state is still current.
    Core::CoreVars()->testPlayStartLine = main->getCurLine();
    auto& returnPoint = Core::SysVars()->testPlayReturn;
    returnPoint.parserState = static_cast<std::uint8_t>(main->getParserState());
    returnPoint.scriptName = main->getScriptName();
    Core::pushNovelStateCopy();
    NWindow::GetInstance()->loadNovelSettings();
}

void DLL::keepEditorMainParser(std::shared_ptr<Parser> parser) {
    if (!m_editorMainParser) {
        m_editorMainParser = std::move(parser);
    }
}

void DLL::endTestPlay() {
    Core::revertNovelState();
    if (m_editorMainParser) {
        ParserMgr::CloseInstance();
        ParserMgr::GetInstance()->PushNewParser(std::move(m_editorMainParser));
        // Emptied for the next test play, since keepEditorMainParser fills only an empty slot.
        m_editorMainParser.reset();
    }
    auto* parsers = ParserMgr::GetInstance();
    parsers->PopToMainParser();
    auto main = parsers->MainParser();
    if (!main) {
        return;
    }
    const auto returnPoint = Core::SysVars()->testPlayReturn;
    if (main->getScriptName() != returnPoint.scriptName) {
        main->GoToScript(returnPoint.scriptName, L"");
    }
    auto* vars = Core::CoreVars();
    main->JumpToLine(vars->testPlayStartLine + 1);
    main->setParserState(static_cast<ParserState>(returnPoint.parserState));
    vars->testPlayStartLine = -1;
}

} // namespace kst
