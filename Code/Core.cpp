/*
 * Keeps the engine's shared state and manages the stack of game states. The last state on the
 * stack is the current one, which SysVars and Entities hand out; pushNovelStateCopy adds a copy on
 * top and revertNovelState drops all but the first. One of the two Init methods has to run before
 * these, since with an empty stack the accessors return null and push and revert only report a
 * failed check. The static SysVars getters read the current state and fall back to a fixed value
 * when there is none.
 */
#include "Core.h"

#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Sprite/NSprite.h"
#include "80.Obj/Text/NBacklog.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "NWindow.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"

namespace kst {

std::unique_ptr<sf::RenderWindow> Core::pRenderWindow;
std::unique_ptr<ResourcePool<Texture>> Core::texturePool;
std::unique_ptr<ResourcePool<Font>> Core::fontPool;
std::deque<std::shared_ptr<NovelState>> Core::m_NovelStates;
std::deque<LineFunction> Core::m_lineFunctions;
// The thread that loads the library is the engine thread until a host says otherwise.
std::thread::id Core::m_engineThread = std::this_thread::get_id();

namespace {
constexpr const char kStackNotEmpty[] = "m_NovelStates.empty() == false";
}

CoreVarsRecord* Core::CoreVars() {
    // Created on the first call, so the record is ready even for code that runs while other static
    // objects are still being set up.
    static CoreVarsRecord record;
    return &record;
}

kst::SysVars* Core::SysVars() {
    // The pointer reaches into a state the stack holds, so fetch it again after a push, a revert
    // or an Init: the current state may then be another one.
    return m_NovelStates.empty() ? nullptr : &m_NovelStates.back()->sysVars;
}

kst::SysVars* Core::FirstSysVars() {
    return m_NovelStates.empty() ? nullptr : &m_NovelStates.front()->sysVars;
}

kst::Entities* Core::Entities() {
    if (m_NovelStates.empty()) {
        ReportFailedCheck(kStackNotEmpty, __FILE__, __LINE__, "Entities");
        return nullptr;
    }
    return &m_NovelStates.back()->entities;
}

int Core::NovelStateCount() {
    return static_cast<int>(m_NovelStates.size());
}

bool Core::isGameMode() {
    return CoreVars()->gameMode;
}

int Core::getMainParserLine() {
    return ParserMgr::GetInstance()->MainParserLineNo();
}

int Core::getTestPlayStartLine() {
    return CoreVars()->testPlayStartLine;
}

void Core::InitNovelState(bool isApplication) {
    NHelper::debugOutputA("SERVICES::INIT NOVEL STATE \n");
    CCommandMgr::GetInstance();
    // The game state of an earlier start goes: a second state on the stack would be test play.
    m_NovelStates.clear();
    m_NovelStates.push_back(std::make_shared<NovelState>());
    // This is the flag isGameMode returns; while it is false, VarParser can leave the braces of
    // the main script as written.
    CoreVars()->gameMode = isApplication;
    NWindow::GetInstance()->loadNovelSettings();
    CmdHandlers::ExecuteCameraReset({});
    auto& entities = m_NovelStates.back()->entities;
    entities.pBacklog = std::make_shared<NBacklog>();
    entities.mouseCursor = std::make_shared<NSprite>(NType::SYS_MOUSE_CURSOR, L"__sysMouseCursor", -1);
}

// Sets up only a bare state: the settings, camera reset, backlog and mouse cursor of
// InitNovelState are left out, and gameMode keeps its value.
void Core::InitPreviewNovelState() {
    m_NovelStates.clear();
    m_NovelStates.push_back(std::make_shared<NovelState>());
}

void Core::pushNovelStateCopy() {
    if (m_NovelStates.empty()) {
        ReportFailedCheck(kStackNotEmpty, __FILE__, __LINE__, "pushNovelStateCopy");
        return;
    }
    NHelper::debugOutputA("SERVICES::PUSH NOVEL STATE COPY \n");
    m_NovelStates.push_back(std::make_shared<NovelState>(*m_NovelStates.back()));
}

void Core::revertNovelState() {
    if (m_NovelStates.empty()) {
        ReportFailedCheck(kStackNotEmpty, __FILE__, __LINE__, "revertNovelState");
        return;
    }
    NHelper::debugOutputA("SERVICES::REVERT NOVEL STATE \n");
    // The stack must not be empty here, as begin() + 1 would then lie past the end. With a single
    // state the range is empty and nothing is removed.
    m_NovelStates.erase(m_NovelStates.begin() + 1, m_NovelStates.end());
    if (auto& backlog = m_NovelStates.front()->entities.pBacklog) {
        backlog->clearLog();
    }
}

bool Core::MsgboxScriptExists() {
    auto* sysVars = SysVars();
    if (!sysVars || sysVars->msgboxScript.empty()) {
        return false;
    }
    // The script counts as present only if it can be read; the text itself is discarded.
    std::wstring text;
    return NStream::ReadTxtFile(NHelper::baseDirectory() + RES_SCRIPTS.first + sysVars->msgboxScript, text);
}

void Core::setEngineThread() {
    m_engineThread = std::this_thread::get_id();
}

bool Core::onEngineThread() {
    return std::this_thread::get_id() == m_engineThread;
}

// ---- SysVars ---------------------------------------------------------------------------------------

SysVars::SysVars() {
    InputMgr::initKeyNames(keyNames);
    InputMgr::initMouseNames(mouseNames);
}

int SysVars::ImageDefaultQuality() {
    auto* sysVars = Core::SysVars();
    // Without a state the answer is 1, the value for which ResetLineSettings turns smoothing on.
    return sysVars ? sysVars->imageDefaultQuality.getCurrent() : 1;
}

std::wstring SysVars::BacklogTextboxName() {
    auto* sysVars = Core::SysVars();
    return sysVars ? sysVars->backlogTextbox.getCurrent() : std::wstring();
}

std::wstring SysVars::CurTextareaName() {
    auto* sysVars = Core::SysVars();
    return sysVars ? sysVars->curUseTextareaName.getCurrent() : std::wstring();
}

void SysVars::ResetLineSettings() {
    activeButtons.trim();
    animations.trim();
    macros.trim();
    buttonDefaults.trim();
    mouseCursorImage.trim();
    backlogShown.trim();
    clearColour.trim();
    backlogTextbox.trim();
    curUseTextareaName.trim();
    textAutoWait.trim();
    textAutoNewline.trim();
    variables.trim();
    // The trim comes first so that it runs even when there is no texture pool, and getCurrent is
    // read after it to pass on the setting that is then in force.
    if (imageDefaultQuality.trim() && Core::texturePool) {
        Core::texturePool->setSmoothAll(imageDefaultQuality.getCurrent() == 1);
    }
}

} // namespace kst
