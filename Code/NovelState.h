#pragma once
// One complete game state: the system settings of the game (SysVars) and its entities (Entities).
// Test play pushes a copy that shares the entity objects and plays on it.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <SFML/Graphics/Color.hpp>

#include "80.Obj/Entity/LineStateMap.h"
#include "98.Managers/InputMgr/InputTrigger.h"
#include "98.Managers/VarParser/VarRecord.h"
#include "Script/MacroTable.h"

namespace kst {

class NEntity;
class NSprite;
class NBacklog;
class Parser;

struct ScreenTransition {
    std::wstring maskImage; // not empty while a transition runs
    int durationMs = 0;
    bool restart = false;
    bool fadeIn = false;
    std::weak_ptr<Parser> stoppedParser; // released at the end, whichever parser is current by then
};

struct TestPlayReturnPoint {
    std::uint8_t parserState = 0;
    std::wstring scriptName;
};

struct EditorSwitches {
    bool tweenDisplay = true;
    bool musicDuringEdit = true;
    bool boundingBoxes = false;
};

// A script timer of the `timer` command: its command runs once its duration has passed since its start.
struct ScriptTimer {
    std::wstring name;
    std::chrono::steady_clock::time_point start;
    std::int64_t durationMs = 0;
    std::wstring command; // the script line to run
    bool repeat = false;  // starts again when it fires instead of going
    bool fired = false;
};

using AnimationTable = std::unordered_map<std::wstring, std::vector<std::wstring>>;
using ButtonDefaults = std::array<std::wstring, 5>;

class SysVars {
public:
    SysVars();

    std::unordered_map<std::wstring, int> keyNames;
    std::unordered_map<int, InputTrigger> keyTriggers;
    std::unordered_map<std::wstring, int> mouseNames;
    std::unordered_map<int, InputTrigger> mouseTriggers;
    std::wstring msgboxScript;
    int TextReadMethod = 0; // 0 normal, 1 automatic, 2 skipping
    int textSkipMethod = 1;
    int voicePlayType = 0;
    int memoryManagementType = 0;
    std::wstring writeDirectory;
    std::wstring projectFolder;
    ScreenTransition screenTransition;
    TestPlayReturnPoint testPlayReturn;
    EditorSwitches editorSwitches;
    bool trackbarDragging = false;
    std::shared_ptr<NEntity> draggedTrackbar;
    std::vector<ScriptTimer> scriptTimers;
    std::wstring lastVoice;

    LineStateMap<std::wstring> activeButtons{L""};
    LineStateMap<AnimationTable> animations{AnimationTable{}};
    LineStateMap<MacroTable> macros{MacroTable{}};
    LineStateMap<ButtonDefaults> buttonDefaults{ButtonDefaults{}};
    LineStateMap<std::wstring> mouseCursorImage{L""};
    LineStateMap<bool> backlogShown{false};
    LineStateMap<sf::Color> clearColour{sf::Color(0, 0, 0, 255)};
    LineStateMap<std::wstring> backlogTextbox{L""};
    LineStateMap<std::wstring> curUseTextareaName{L""};
    LineStateMap<int> textAutoWait{0};
    LineStateMap<bool> textAutoNewline{false};
    LineStateMap<int> imageDefaultQuality{1};
    LineStateMap<VariableTable> variables{VariableTable{}};

    static int ImageDefaultQuality();
    static std::wstring BacklogTextboxName();
    static std::wstring CurTextareaName();
    // Trims every per-line setting to the main parser's line (editor only).
    void ResetLineSettings();
};

struct Entities {
    std::map<int, std::vector<std::shared_ptr<NEntity>>> entityLayers;
    std::map<int, std::vector<std::shared_ptr<NEntity>>> entityLines;
    std::shared_ptr<NSprite> mouseCursor;
    std::shared_ptr<NEntity> pCamera;
    std::shared_ptr<NBacklog> pBacklog;
};

// Copying a NovelState copies the settings with every per-line entry and shares the entity objects.
struct NovelState {
    SysVars sysVars;
    Entities entities;
};

} // namespace kst
