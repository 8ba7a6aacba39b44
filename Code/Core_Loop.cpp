// One frame of the engine, the queues it works off, and the engine's shutdown.
#include <thread>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Event.hpp>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "FrameChanges.h"
#include "NWindow.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/ResourcePool.h"
#include "Resources/ShaderMgr.h"
#include "Resources/StreamLoadMgr.h"
#include "Resources/Texture.h"
#include "Utility/BackgroundWork.h"
#include "Utility/FramePacer.h"

namespace kst {

namespace {

FramePacer& framePacer() {
    static FramePacer pacer;
    return pacer;
}

bool windowIsUsable() {
    return Core::pRenderWindow && Core::pRenderWindow->isOpen();
}

bool forcedDrawState(EngineState state) {
    return state == EngineState::ENGINE_SAVING || state == EngineState::ENGINE_SCREENSHOT;
}

void showFrameRateInTitle(const CoreVarsRecord& vars) {
    auto title =
        formatWide(L"%s (fps render:%d update:%d)", vars.windowTitle, vars.renderFps, vars.updateFps);
    Core::pRenderWindow->setTitle(sf::String(title));
}

void handleEventsUnlessReadingOn(bool render) {
    auto* vars = Core::CoreVars();
    auto* parsers = ParserMgr::GetInstance();
    if (render && vars->engineState == EngineState::ENGINE_NORMAL && !vars->gameOver) {
        NWindow::GetInstance()->ApplyTextreadMethod();
        parsers->AutoContScript_ifNeeded();
    }
    if (!parsers->NeedsAutoContinue()) {
        Core::HandleEvents();
    }
}

bool lineFunctionsMayRun() {
    if (Core::CoreVars()->engineState == EngineState::ENGINE_SCREENSHOT) {
        return true;
    }
    auto current = ParserMgr::GetInstance()->CurParser();
    return current && (current->getParserState() != ParserState::PARSE_CONT || current->yieldedToNextFrame());
}

void drawScene(bool present) {
    auto* sysVars = Core::SysVars();
    Core::pRenderWindow->clear(sysVars ? sysVars->clearColour.getCurrent() : sf::Color::Black);
    CObjMgr::GetInstance()->DrawEntities();
    if (present) {
        CObjMgr::GetInstance()->DrawScreenTransition();
    }
}

// A repeated frame shows the unchanged page from its copy; the first one draws the scene and takes it.
void drawFrame(FrameChanges::FrameNeed need) {
    auto* changes = FrameChanges::GetInstance();
    sf::RenderWindow& window = *Core::pRenderWindow;
    FrameCopy& unchanged = changes->unchangedPicture();
    const bool present = Core::CoreVars()->engineState != EngineState::ENGINE_SCREENSHOT;
    if (need == FrameChanges::FrameNeed::Repeat && unchanged.fits(window)) {
        unchanged.drawOnto(window);
        changes->frameRepeated();
    } else {
        drawScene(present);
        if (need == FrameChanges::FrameNeed::Repeat) {
            unchanged.take(window);
        } else {
            unchanged.drop();
        }
    }
    if (present) {
        window.display();
    }
    changes->frameDrawn(FramePacer::Clock::now(), present);
}

void buryTheDead() {
    auto* vars = Core::CoreVars();
    bool testPlay = !vars->isApplication && Core::NovelStateCount() > 1;
    if ((vars->isApplication && vars->gameMode) || testPlay) {
        CObjMgr::GetInstance()->RemoveDead();
    }
}

void logResize(const sf::Event& event) {
    auto& log = *LogMgr::GetInstance();
    log.Print(L"SF::EVENT::RESIZED new-width:%i new-height:%i \n", static_cast<int>(event.size.width),
              static_cast<int>(event.size.height));
    auto viewSize = Core::pRenderWindow->getView().getSize();
    log.Print(L"SF::EVENT::RESIZED view-width:%i view-height:%i \n", static_cast<int>(viewSize.x),
              static_cast<int>(viewSize.y));
}

} // namespace

void Core::UpdateEngine(bool render, bool handleEvents) {
    FramePacer& pacer = framePacer();
    auto* vars = CoreVars();
    if (!render) {
        LogMgr::GetInstance()->Print(L"(Core::UpdateEngine) UPDATE WITHOUT RENDER \n");
    }
    if (vars->gameOver || !windowIsUsable()) {
        return;
    }

    FramePacer::Figures published;
    if (pacer.beginUpdate(FramePacer::Clock::now(), published)) {
        vars->updateFps = published.updates;
        vars->renderFps = published.renders;
    }
    if (vars->isApplication && vars->showFps) {
        showFrameRateInTitle(*vars);
    }

    if (handleEvents) {
        handleEventsUnlessReadingOn(render);
    }
    CObjMgr::GetInstance()->CheckEntitiesAreSane();
    CObjMgr::GetInstance()->UpdateEntities();
    if (lineFunctionsMayRun()) {
        RunLineFunctions();
    }
    NWindow::GetInstance()->ProcessWindowRequests();
    ParserMgr::GetInstance()->TrimAllLineStates();

    // A handler run above may have ended the game or closed the window.
    if (!windowIsUsable()) {
        return;
    }
    if (!pacer.admitFrame(FramePacer::Clock::now(), forcedDrawState(vars->engineState))) {
        return;
    }
    // A paced frame that would show what is already on screen is counted but not drawn. What makes it
    // differ is gathered by FrameChanges: marks (the entity base's setters, state pushes, commands,
    // line functions, tween steps, window events, `Core::markFrameChanged` from anywhere), the window's
    // look compared frame to frame, and whatever animates by itself while it runs: an entity with an
    // unfinished tween in its current history (tweens write into the states directly, past the
    // setters), a typing text box, a blinking or animated wait icon, a running shader effect or
    // picture animation, a screen transition, and every movie or particle entity. The saving and
    // screenshot states always draw, and a second never passes without a drawn frame (an unchanged page
    // is then repeated from a copy of its picture).
    if (render) {
        const auto need = forcedDrawState(vars->engineState)
                              ? FrameChanges::FrameNeed::Full
                              : FrameChanges::GetInstance()->frameNeed(FramePacer::Clock::now());
        if (need != FrameChanges::FrameNeed::None) {
            drawFrame(need);
        }
        buryTheDead();
    }
}

// Work that the very next update does and that a frame's wait would hold up: a script reading on or a
// finished sub-script to pop, skipping through text, queued line functions, a long operation's state.
// Everything else that moves with time (tweens, typing, timers, automatic reading, media) advances
// once per paced frame just as well.
bool Core::nextUpdateIsUrgent() {
    if (CoreVars()->engineState != EngineState::ENGINE_NORMAL || !m_lineFunctions.empty()) {
        return true;
    }
    if (const kst::SysVars* sysVars = SysVars(); sysVars && sysVars->TextReadMethod == 2) {
        return true;
    }
    if (!ParserMgr::HasInstance() || ParserMgr::GetInstance()->getParserCount() == 0) {
        return false;
    }
    auto* parsers = ParserMgr::GetInstance();
    return parsers->NeedsAutoContinue() || parsers->CurParser()->getParserState() == ParserState::PARSE_CONT;
}

// Waking only for the next paced frame, instead of every millisecond, is what lets an idle page cost next
// to nothing; window events wait in their queue meanwhile, so input is still read within one frame.
void Core::SleepUntilFrameDue(std::chrono::milliseconds hostSleep) {
    if (CoreVars()->gameOver || !windowIsUsable() || nextUpdateIsUrgent()) {
        return;
    }
    const auto wakeUp = framePacer().nextFrameAt() - hostSleep;
    if (wakeUp > FramePacer::Clock::now()) {
        std::this_thread::sleep_until(wakeUp);
    }
}

void Core::AddLineFunction(std::function<void()> function) {
    m_lineFunctions.push_back(LineFunction{getMainParserLine(), std::move(function)});
}

bool Core::RunLineFunctions() {
    bool anyRan = false;
    while (!m_lineFunctions.empty()) {
        LineFunction entry = std::move(m_lineFunctions.front());
        m_lineFunctions.pop_front();
        bool runsAlways = SysVars() && isGameMode();
        if (!runsAlways && entry.line > getMainParserLine()) {
            continue; // the editor went back before the line that queued it
        }
        if (entry.function) {
            entry.function();
            anyRan = true;
        }
    }
    if (anyRan) {
        markFrameChanged(); // triggers, buttons and timers change the scene through these
    }
    return anyRan;
}

void Core::markFrameChanged() {
    FrameChanges::GetInstance()->mark();
}

void Core::ClearLineFunctions() {
    m_lineFunctions.clear();
}

void Core::HandleEvents() {
    static bool handling = false;
    static sf::Event event;
    auto& log = *LogMgr::GetInstance();
    if (handling) {
        log.Print(L"WARNING!!!! HANDLE_EVENTS CALLED AGAIN WHILST PREVIOUSLY HANDLE_EVENTS NOT FINISHED \n");
    }
    handling = true;
    if (!windowIsUsable()) {
        log.Print(L"ERROR. pRENDERWINDOW NOT OPEN \n");
        handling = false;
        return;
    }
    while (pRenderWindow && pRenderWindow->pollEvent(event)) {
        pRenderWindow->setActive(true);
        switch (event.type) {
        case sf::Event::Closed:
            log.Print(L"\nSF::EVENT::CLOSED \n");
            NWindow::GetInstance()->PushWindowRequest(NWindow::REQUEST_CLOSE);
            break;
        case sf::Event::Resized:
            logResize(event);
            markFrameChanged();
            break;
        case sf::Event::LostFocus:
            log.Print(L"SF::EVENT::LOSTFOCUS \n");
            markFrameChanged();
            break;
        case sf::Event::GainedFocus:
            log.Print(L"SF::EVENT::GAINEDFOCUS \n");
            markFrameChanged();
            break;
        default:
            if (WindowHasFocus()) {
                if (isGameMode()) {
                    InputMgr::GetInstance()->UpdateKeyboard(event);
                }
                InputMgr::GetInstance()->UpdateMouse(event);
            }
            break;
        }
    }
    handling = false;
}

void Core::ActivateRenderWindow() {
    auto& log = *LogMgr::GetInstance();
    if (!pRenderWindow) {
        log.Print(L"\nWARNING. ActivateRenderWindow called with no render window \n\n");
        return;
    }
    constexpr int kTries = 11;
    bool anyFailed = false;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (pRenderWindow->setActive(true)) {
            break;
        }
        if (attempt == 0) {
            log.Print(L"\n");
        }
        anyFailed = true;
    }
    if (anyFailed) {
        log.Print(L"\n");
    }
}

sf::RenderTarget* Core::NRenderTarget() {
    if (!pRenderWindow) {
        ReportFailedCheck("kst::Core::pRenderWindow != nullptr", __FILE__, __LINE__, "NRenderTarget");
        return nullptr;
    }
    return pRenderWindow.get();
}

bool Core::WindowHasFocus() {
    if (!CoreVars()->isApplication) {
        return true;
    }
    return pRenderWindow && pRenderWindow->hasFocus();
}

void Core::CloseEngine() {
    if (!pRenderWindow) {
        NHelper::debugOutputA("[CloseEngine] CALLED DESPITE RENDERWINDOW==NULLPTR \n");
        return;
    }
    LogMgr::GetInstance()->Print(L"\nCloseEngine \n");
    ClearLineFunctions();
    ActivateRenderWindow();
    // The particle preview runs without any parser.
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() > 0) {
        parsers->MainParser()->SaveCurReadlineTracker();
    }
    m_NovelStates.clear();
    CObjMgr::CloseInstance();
    CCommandMgr::CloseInstance();
    ParserMgr::CloseInstance();
    texturePool.reset();
    fontPool.reset();
    CShaderMgr::CloseInstance();
    if (CStreamLoadMgr::HasInstance()) {
        CStreamLoadMgr::GetInstance()->clearAndStop();
    }
    // A screenshot taken just before quitting is still being encoded; its failure goes to the log.
    BackgroundWork::GetInstance()->finish();
    LogMgr::CloseInstance();
    NHelper::debugOutputA("[CloseEngine] COMPLETE \n");
}

} // namespace kst
