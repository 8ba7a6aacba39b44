#pragma once
// Whether a paced frame has to be drawn at all. A frame that would show the picture already on screen is
// skipped (counted, but neither cleared, drawn nor presented): an idle page then costs next to nothing.
//
// A frame is drawn when any of these holds:
// - the change generation moved since the last drawn frame: `Core::markFrameChanged` bumps it, and the
//   entity base's setters, the state pushes of the entity kinds, every command run, every line function
//   run, every tween step and the window's resize and focus events call it;
// - the window's look differs from the last drawn frame (window and view size, clear colour, engine
//   state, editor switches and selection, the parser's line and state, the reading method, ...): these
//   are compared here, so a setting that forgets to mark is still seen;
// - something on the scene animates by itself (`CObjMgr::SceneAnimates`);
// - the window was exposed (uncovered or mapped again): what it showed is gone;
// - the window changed its size within the last few drawn frames: the driver may still present the
//   first frames after a resize at the old size;
// - a second has passed since the last drawn frame (the safety net): when nothing else asks for the
//   frame, the page is unchanged and the frame repeats it from a copy of its picture (`FrameCopy`);
// - the forced mode is on: KESTRIN_REDRAW=always draws every paced frame, as tests and benchmarks compare.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include <SFML/Graphics/Color.hpp>
#include <SFML/System/Vector2.hpp>

#include "CoreVars.h"
#include "FrameCopy.h"

namespace kst {

template <class T> class Singleton;

class FrameChanges {
public:
    using Clock = std::chrono::steady_clock;

    static FrameChanges* GetInstance();

    // Anything that changes what the next frame shows calls this (through `Core::markFrameChanged`).
    void mark() { m_generation.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t generation() const { return m_generation.load(std::memory_order_relaxed); }

    enum class FrameNeed {
        None,   // the screen already shows this frame
        Full,   // draw the scene
        Repeat, // only the safety net is due: the scene is unchanged since the last presented frame
    };
    // Asked once per paced frame, before drawing.
    FrameNeed frameNeed(Clock::time_point now);
    // The picture of the unchanged page that a repeated frame shows.
    FrameCopy& unchangedPicture() { return m_unchangedPicture; }
    // After the frame was drawn; one that a screenshot keeps in the back buffer leaves the screen as it was.
    void frameDrawn(Clock::time_point now, bool presented);

    bool drawsEveryFrame() const { return m_drawEveryFrame; }
    // Tests switch between both modes within one process; the player takes KESTRIN_REDRAW.
    void setDrawEveryFrame(bool always) { m_drawEveryFrame = always; }

    // How many frames were presented; the frame-rate figures count paced frames, drawn or not.
    std::uint64_t presentedFrames() const { return m_presented; }
    // How many of them repeated the unchanged page from its copy.
    std::uint64_t repeatedFrames() const { return m_repeated; }
    void frameRepeated() { ++m_repeated; }

private:
    friend class Singleton<FrameChanges>;
    FrameChanges();

    // The parts of the picture that live outside the entities, compared frame to frame.
    struct WindowLook {
        sf::Vector2u windowSize;
        sf::Vector2f viewCentre;
        sf::Vector2f viewSize;
        float viewRotation = 0.f;
        sf::Color clearColour;
        EngineState engineState = EngineState::ENGINE_NORMAL;
        bool gameMode = false;
        int novelStates = 0;
        bool boundingBoxes = false;
        EditorSelection selection;
        const void* preview = nullptr;
        bool backlogShown = false;
        std::wstring cursorImage;
        sf::Vector2i mouse; // only while a cursor image follows it
        int mainLine = 0;
        int parserCount = 0;
        int parserState = 0;
        int textReadMethod = 0;
        std::wstring textarea;

        bool operator==(const WindowLook& other) const;
        bool operator!=(const WindowLook& other) const { return !(*this == other); }
    };
    static WindowLook currentLook();
    bool windowWasExposed();

    std::atomic<std::uint64_t> m_generation{1};
    std::uint64_t m_drawnGeneration = 0;
    WindowLook m_drawnLook;
    Clock::time_point m_lastDrawn{};
    bool m_anyDrawn = false;
    int m_framesAfterResize = 0;
    bool m_drawEveryFrame = false;
    unsigned long m_watchedWindow = 0;
    std::uint64_t m_presented = 0;
    std::uint64_t m_repeated = 0;
    FrameCopy m_unchangedPicture;
};

} // namespace kst
