#pragma once
// The one per-process record of the engine: windows, frame counters, modes and the engine state.
#include <cstdint>
#include <memory>
#include <string>

#include "EngineState.h"

namespace kst {

class NEntity;
using WindowHandle = unsigned long; // the X11 window id; 0 for none
using InstanceHandle = void*;

struct EditorSelection {
    std::uint8_t status = 0; // 0 none, 2 set
    int kind = 0;            // 1 moved, 2 chosen
    std::wstring imageName;
    int zoom = 0; // percent
};

struct CoreVarsRecord {
    std::shared_ptr<NEntity> addCgEntity; // the editor's preview sprite, drawn after everything else
    EditorSelection selection;
    WindowHandle parentWindow = 0;
    WindowHandle renderWindowHandle = 0;
    InstanceHandle moduleInstance = nullptr;
    int updateFps = 0;
    int renderFps = 0;
    std::wstring windowTitle;
    std::uint8_t windowMode = 1; // 0 full screen, 1 window, 2 full window (3, 4 with resolution change)
    EngineState engineState = EngineState::ENGINE_NORMAL;
    float renderWindowProportion = 1.0f;
    bool isApplication = false;
    bool gameOver = false;
    bool showFps = false;
    bool gameMode = false;
    int testPlayStartLine = 0;
};

} // namespace kst
