#pragma once
// Puts the engine in editor or game mode the way the per-line histories see it.
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"

namespace kst::test {

// Editor mode with the main parser's read line at `line`.
inline void editorAtLine(int line) {
    Core::CoreVars()->gameMode = false;
    // JumpToLine positions the reading before a line: the read line is the one above it.
    ParserMgr::GetInstance()->MainParser()->JumpToLine(line + 1);
}

// Game mode as test play started at `startLine` (0 in the player).
inline void gameModeWithStartLine(int startLine) {
    Core::CoreVars()->gameMode = true;
    Core::CoreVars()->testPlayStartLine = startLine;
}

} // namespace kst::test
