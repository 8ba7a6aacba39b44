// The exports through which an editor steers the engine in its window: the script and line it shows,
// test play, its display aids and the preview picture. Before InitNovelSettings and after CloseCore there
// is no game state: the setters then do nothing and the questions answer false.
#include "Interface/EngineExports.h"

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "Interface/DLL.h"
#include "NovelState.h"

using namespace kst;

namespace {

std::wstring wideOrEmpty(const wchar_t* text) {
    return text ? std::wstring(text) : std::wstring();
}

// The switches of the newest game state: during test play those of the test play's copy.
void setEditorSwitch(bool EditorSwitches::*which, bool on) {
    if (auto* sysVars = Core::SysVars()) {
        sysVars->editorSwitches.*which = on;
        Core::markFrameChanged();
    }
}

} // namespace

KST_EXPORT void setGameMode(bool on) {
    if (Core::SysVars()) {
        DLL::GetInstance()->setGameMode(on);
    }
}

KST_EXPORT bool getGameMode() {
    return Core::SysVars() != nullptr && Core::CoreVars()->gameMode;
}

KST_EXPORT void setNovelScriptText(const wchar_t* scriptName, const wchar_t* scriptText, int line,
                                   bool resetScript) {
    if (Core::SysVars()) {
        DLL::GetInstance()->setNovelScriptText(wideOrEmpty(scriptName), wideOrEmpty(scriptText), line,
                                               resetScript);
    }
}

KST_EXPORT void StopNovelParsing() {
    if (!ParserMgr::HasInstance()) {
        return;
    }
    if (auto parser = ParserMgr::GetInstance()->CurParser()) {
        parser->setParserState(ParserState::PARSE_FIN);
    }
}

KST_EXPORT void reloadCommands() {
    CCommandMgr::CloseInstance();
    CCommandMgr::GetInstance();
}

KST_EXPORT void AddCG(const wchar_t* imageName) {
    if (Core::SysVars()) {
        DLL::GetInstance()->AddCG(wideOrEmpty(imageName));
    }
}

KST_EXPORT void setTweenAnimationDisplay(bool on) {
    setEditorSwitch(&EditorSwitches::tweenDisplay, on);
}

KST_EXPORT void setPlayMusicDuringEdit(bool on) {
    setEditorSwitch(&EditorSwitches::musicDuringEdit, on);
}

KST_EXPORT void setBoundingBoxDisplay(bool on) {
    setEditorSwitch(&EditorSwitches::boundingBoxes, on);
}

KST_EXPORT void setRenderWindowProportion(float proportion) {
    if (Core::SysVars()) {
        Core::CoreVars()->renderWindowProportion = proportion;
    }
}

KST_EXPORT void setEngineResolution(int width, int height) {
    Core::SetEngineResolution(width, height);
}

// The editor's window follows its host; the engine has no full screen of its own there.
KST_EXPORT void setEngineFullscreen(bool /*on*/) {}

KST_EXPORT bool getEngineFullscreen() {
    return false;
}

KST_EXPORT int getEngineWidth() {
    return 0;
}

KST_EXPORT int getEngineHeight() {
    return 0;
}

KST_EXPORT int getEngineColour() {
    return 0;
}
