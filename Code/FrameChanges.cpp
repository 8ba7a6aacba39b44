/*
 * Decides for each paced frame whether the scene is drawn, a copy is repeated or nothing is shown.
 * It does so by comparing the present change generation and window look with those kept from the
 * last presented frame. frameNeed is asked first and only reads that baseline; frameDrawn must
 * follow each drawn or repeated frame, since it alone moves the baseline on. A frame that is
 * skipped leaves the baseline as it was, so differences stay pending until a frame is presented.
 */
#include "FrameChanges.h"

#include <cstdlib>
#include <cstring>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Mouse.hpp>

#include <kestrin/platform/Platform.h>

#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

constexpr auto kSafetyNet = std::chrono::seconds(1);
constexpr int kFramesAfterResize = 3;

// Only the exact value "always" counts; an unset variable gives a null pointer, which is tested
// before the comparison. The constructor reads it once, so a later change of the environment has
// no effect.
bool forcedByEnvironment() {
    const char* redraw = std::getenv("KESTRIN_REDRAW");
    return redraw && std::strcmp(redraw, "always") == 0;
}

bool sameSelection(const EditorSelection& a, const EditorSelection& b) {
    return a.status == b.status && a.kind == b.kind && a.imageName == b.imageName && a.zoom == b.zoom;
}

} // namespace

FrameChanges* FrameChanges::GetInstance() {
    return Singleton<FrameChanges>::get();
}

FrameChanges::FrameChanges() : m_drawEveryFrame(forcedByEnvironment()) {}

// A field added to WindowLook must be compared here and filled in currentLook, or a change in it
// alone will not cause a drawn frame.
bool FrameChanges::WindowLook::operator==(const WindowLook& other) const {
    return windowSize == other.windowSize && viewCentre == other.viewCentre && viewSize == other.viewSize &&
           viewRotation == other.viewRotation && clearColour == other.clearColour &&
           engineState == other.engineState && gameMode == other.gameMode &&
           novelStates == other.novelStates && boundingBoxes == other.boundingBoxes &&
           sameSelection(selection, other.selection) && preview == other.preview &&
           backlogShown == other.backlogShown && cursorImage == other.cursorImage && mouse == other.mouse &&
           mainLine == other.mainLine && parserCount == other.parserCount &&
           parserState == other.parserState && textReadMethod == other.textReadMethod &&
           textarea == other.textarea;
}

FrameChanges::WindowLook FrameChanges::currentLook() {
    WindowLook look;
    const CoreVarsRecord& vars = *Core::CoreVars();
    look.engineState = vars.engineState;
    look.gameMode = Core::isGameMode();
    look.novelStates = Core::NovelStateCount();
    look.selection = vars.selection;
    // Only the address is compared, so a change inside the same object is not noticed here.
    look.preview = vars.addCgEntity.get();
    if (Core::pRenderWindow) {
        const sf::RenderWindow& window = *Core::pRenderWindow;
        look.windowSize = window.getSize();
        look.viewCentre = window.getView().getCenter();
        look.viewSize = window.getView().getSize();
        look.viewRotation = window.getView().getRotation();
    }
    if (SysVars* sysVars = Core::SysVars()) {
        look.clearColour = sysVars->clearColour.getCurrent();
        look.boundingBoxes = sysVars->editorSwitches.boundingBoxes;
        look.backlogShown = sysVars->backlogShown.getCurrent();
        look.cursorImage = sysVars->mouseCursorImage.getCurrent();
        look.textReadMethod = sysVars->TextReadMethod;
        look.textarea = sysVars->curUseTextareaName.getCurrent();
        // Without a cursor image the position stays at zero, so moving the mouse over an idle page
        // does not make the looks differ.
        if (!look.cursorImage.empty() && Core::pRenderWindow) {
            look.mouse = sf::Mouse::getPosition(*Core::pRenderWindow);
        }
    }
    if (ParserMgr::HasInstance()) {
        auto* parsers = ParserMgr::GetInstance();
        look.parserCount = parsers->getParserCount();
        look.mainLine = Core::getMainParserLine();
        // CurParser is dereferenced only when a parser exists; otherwise the state keeps its
        // default of 0.
        if (look.parserCount > 0) {
            look.parserState = static_cast<int>(parsers->CurParser()->getParserState());
        }
    }
    return look;
}

bool FrameChanges::windowWasExposed() {
    if (!Core::pRenderWindow) {
        return false;
    }
    const auto handle = static_cast<unsigned long>(Core::pRenderWindow->getSystemHandle());
    // The handle is remembered so that each new window is registered once, on the first frame that
    // sees it.
    if (handle != m_watchedWindow) {
        m_watchedWindow = handle;
        platform::watchExposures(handle);
        return true; // a new window shows nothing yet
    }
    return platform::takeExposures(handle);
}

FrameChanges::FrameNeed FrameChanges::frameNeed(Clock::time_point now) {
    // Read every source each frame, so that an exposure is taken even when the frame is drawn anyway.
    const bool exposed = windowWasExposed();
    if (m_drawEveryFrame || !m_anyDrawn || exposed || m_framesAfterResize > 0) {
        return FrameNeed::Full;
    }
    if (generation() != m_drawnGeneration || currentLook() != m_drawnLook ||
        CObjMgr::GetInstance()->SceneAnimates()) {
        return FrameNeed::Full;
    }
    // Repeated frames also renew m_lastDrawn, so an idle page repeats about once a second: after a
    // frame at 10.0 s, a call at 10.9 s gives None and one at 11.0 s gives Repeat.
    return now - m_lastDrawn >= kSafetyNet ? FrameNeed::Repeat : FrameNeed::None;
}

void FrameChanges::frameDrawn(Clock::time_point now, bool presented) {
    if (!presented) {
        return; // a screenshot stays in the back buffer: the screen still shows the last presented frame
    }
    // Taken after drawing: a mark made by the drawing itself is part of this frame, not the next.
    m_drawnGeneration = generation();
    WindowLook look = currentLook();
    // The driver may still present the first frames after a resize at the old size.
    if (look.windowSize != m_drawnLook.windowSize) {
        // The frame that notices the new size sets 3, and the next three presented frames count
        // down 2, 1, 0, each forced to Full by frameNeed. The very first frame normally starts
        // this too, as the stored size begins at zero.
        m_framesAfterResize = kFramesAfterResize;
    } else if (m_framesAfterResize > 0) {
        --m_framesAfterResize;
    }
    // Stored only after the size comparison above, which still needs the previous look.
    m_drawnLook = std::move(look);
    m_lastDrawn = now;
    m_anyDrawn = true;
    ++m_presented;
}

} // namespace kst
