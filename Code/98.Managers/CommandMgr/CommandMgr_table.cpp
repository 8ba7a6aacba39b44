/*
 * Defines the script commands and builds the registry's tables from them. Each row carries two
 * independent numbers: the registration number, which is the command's fixed slot, and the
 * dispatch position, which decides how early its matcher is asked. registerCommands first creates
 * the commands in row order and stores each by word and by slot, then sorts the rows by position
 * and fills the dispatch order from the slots. The three tables share the same command objects, so
 * a handler or localised word set later shows in each of them.
 */
#include "98.Managers/CommandMgr/CommandMgr.h"

#include <algorithm>

namespace kst {

namespace {

constexpr int kNoTemplate = -1;
// Must stay equal to the registration number of the button row, since sysButton uses it to find
// the command it copies from.
constexpr int kButton = 17;

// One row of the table below. It is only the recipe for a NovelCommand and is not changed after it
// is built.
struct CommandDefinition {
    int registration;
    const wchar_t* englishWord;
    std::vector<std::wstring> suffixes;
    // How the two limits work together: 3 and 4 accept three or four tokens, 2 and 0 exactly two,
    // 2 and -1 two or more, and -1 with -1 any number. A 0 as the upper limit thus never means
    // that no tokens are allowed.
    int minTokens; // -1: any number of tokens
    int maxTokens; // 0: exactly minTokens, -1: no upper limit
    bool wholeToken;
    // Positions must be unique, because the sort gives no promise about the order of equal ones.
    int dispatchPosition;       // 1 is asked first
    // When this is set, the row's own suffixes, limits and wholeToken are not read. The row it
    // names must stand earlier in the table.
    int limitsOf = kNoTemplate; // registration whose limits and suffixes this command shares
};

// Registration number, word, suffixes, token limits, matcher and dispatch position of every command.
const std::vector<CommandDefinition>& commandDefinitions() {
    // The registration numbers run from 0 to 113 without a gap, so each of the kCommandCount slots
    // gets a command. A new row needs the next free number and a higher kCommandCount, as the slot
    // array is indexed without a check. The three rows whose wholeToken is false hold positions 1
    // to 3 and are asked before the others. The list is built on the first call and then kept, so
    // pointers to its rows stay valid.
    static const std::vector<CommandDefinition> definitions = {
        {0, L"continueRead", {}, 1, 0, true, 54},
        {1, L"wait", {}, 1, -1, true, 65},
        {2, L"bookmark", {}, -1, -1, true, 114},
        {3, L"jump", {}, 2, -1, true, 56},
        {4, L"finaljump", {}, 2, -1, true, 55},
        {5, L"script", {}, 2, -1, true, 57},
        {6, L"script_fin", {}, 1, 0, true, 58},
        {7, L"script_fin_return_to_main", {}, 1, 0, true, 59},
        {8, L"keyTrigger", {}, 2, -1, true, 61},
        {9, L"keyTriggerReset", {}, 1, 0, true, 62},
        {10, L"macro", {}, 3, -1, true, 63},
        {11, L"checkScriptIndex", {}, 2, 0, true, 64},
        {12, L"lua", {}, 2, -1, true, 60},
        {13, L"remove", {}, 1, -1, true, 16},
        {14, L"clear", {}, 1, 0, true, 17},
        {15, L"bg", {L"0"}, 3, 4, true, 14},
        {16, L"cg", {L"0"}, 6, 8, true, 15},
        {17, L"button", {L"0"}, 5, -1, true, 25},
        {18, L"sysButton", {}, 0, 0, true, 26, kButton},
        {19, L"btnText", {}, 5, -1, true, 18},
        {20, L"btnBasicRes", {}, 4, -1, true, 19},
        {21, L"btnTouchArea", {}, 6, 0, true, 20},
        {22, L"onBtnTouch", {}, 3, -1, true, 21},
        {23, L"onBtnNotTouch", {}, 3, -1, true, 22},
        {24, L"btnsOnlyActive", {}, 2, 0, true, 23},
        {25, L"btnsAllActive", {}, 1, 0, true, 24},
        {26, L"\"", {}, -1, -1, false, 1},
        {27, L"-\"", {}, -1, -1, false, 2},
        {28, L"~", {}, -1, -1, false, 3},
        {29, L"textbox", {L"0"}, 9, 10, true, 27},
        {30, L"useTextbox", {}, 2, 0, true, 28},
        {31, L"textClear", {}, 1, 2, true, 30},
        {32, L"textPop", {}, 2, 3, true, 31},
        {33, L"textFont", {}, 2, 3, true, 32},
        {34, L"textSize", {}, 2, 3, true, 33},
        {35, L"textLineSize", {}, 2, 3, true, 34},
        {36, L"textColour", {}, 2, 5, true, 35},
        {37, L"textSpeed", {}, 2, 3, true, 36},
        {38, L"textBold", {}, 2, 3, true, 37},
        {39, L"textItalic", {}, 2, 3, true, 38},
        {40, L"textUnderline", {}, 2, 3, true, 39},
        {41, L"textStrike", {}, 2, 3, true, 40},
        {42, L"textShadow", {}, 2, 6, true, 41},
        {43, L"textWordWrap", {}, 2, 3, true, 42},
        {44, L"textDir", {}, 2, 3, true, 43},
        {45, L"textAlignment", {}, 2, 3, true, 50},
        {46, L"textboxSkin", {}, 2, -1, true, 46},
        {47, L"textWaitIcon", {}, 2, 3, true, 47},
        {48, L"textAutoWait", {}, 2, 0, true, 44},
        {49, L"textAutoNewline", {}, 2, 0, true, 45},
        {50, L"textProgress", {}, 2, 0, true, 48},
        {51, L"textSkipMode", {}, 2, 0, true, 49},
        {52, L"text", {L"0"}, 8, -1, true, 29},
        {53, L"backlogConfig", {}, 6, -1, true, 51},
        {54, L"backlogAddLines", {}, 2, 0, true, 53},
        {55, L"backlogReset", {}, 1, 0, true, 52},
        {56, L"parentChild", {}, 3, -1, true, 66},
        {57, L"animation", {}, 5, -1, true, 67},
        {58, L"loop", {}, 3, -1, true, 68},
        {59, L"loopEnd", {}, 2, -1, true, 69},
        {60, L"move", {L"2"}, 4, -1, true, 70},
        {61, L"fadein", {}, 2, -1, true, 71},
        {62, L"fadeout", {}, 2, -1, true, 72},
        {63, L"rotate", {L"2"}, 3, -1, true, 73},
        {64, L"zoom", {L"2"}, 3, -1, true, 74},
        {65, L"alpha", {L"2"}, 3, -1, true, 75},
        {66, L"cameraReset", {}, 1, 0, true, 76},
        {67, L"layer", {}, 3, 0, true, 77},
        {68, L"image", {}, 3, -1, true, 78},
        {69, L"imageQuality", {}, 3, 0, true, 79},
        {70, L"rgb", {L"2"}, 3, -1, true, 80},
        {71, L"hsl", {L"2"}, 5, -1, true, 81},
        {72, L"inverse", {}, 3, 0, true, 82},
        {73, L"blendMode", {}, 3, -1, true, 83},
        {74, L"screenIn", {}, 2, -1, true, 85},
        {75, L"screenOut", {}, 2, -1, true, 86},
        {76, L"shaderEffect", {}, 2, -1, true, 84},
        {77, L"bgm", {L"0"}, 2, 3, true, 4},
        {78, L"soundEffect", {L"0"}, 3, 4, true, 5},
        {79, L"voice", {L"0"}, 3, 4, true, 8},
        {80, L"voiceReplay", {}, 1, 0, true, 7},
        {81, L"bgvoice", {L"0"}, 3, -1, true, 9},
        {82, L"volume", {L"2"}, 3, -1, true, 10},
        {83, L"pause", {}, 2, -1, true, 11},
        {84, L"play", {}, 2, -1, true, 12},
        {85, L"movie", {L"0"}, 8, -1, true, 13},
        {86, L"var", {}, 4, -1, true, 87},
        {87, L"datavar", {}, 4, -1, true, 88},
        {88, L"globalvar", {}, 4, -1, true, 89},
        {89, L"saveGlobalVars", {}, 1, 0, true, 90},
        {90, L"if", {}, 3, -1, true, 91},
        {91, L"open", {}, 2, 0, true, 96},
        {92, L"endGame", {}, 1, 0, true, 97},
        {93, L"screen", {}, 2, 4, true, 101},
        {94, L"preLoad", {}, 2, 0, true, 100},
        {95, L"voicePlayType", {}, 2, 0, true, 6},
        {96, L"save", {}, 4, 0, true, 102},
        {97, L"load", {}, 2, 0, true, 103},
        {98, L"savedelete", {}, 2, 0, true, 104},
        {99, L"quickSave", {}, 3, 0, true, 105},
        {100, L"quickLoad", {}, 1, 0, true, 106},
        {101, L"screenshot", {}, 1, 0, true, 107},
        {102, L"mouseCursor", {}, 2, 0, true, 108},
        {103, L"clearRGB", {}, 2, 4, true, 98},
        {104, L"imageDefaultQuality", {}, 2, 0, true, 99},
        {105, L"trackbar", {}, 10, 0, true, 109},
        {106, L"dialog", {}, 3, -1, true, 92},
        {107, L"dialogResult", {}, 2, 0, true, 93},
        {108, L"timer", {}, 4, -1, true, 94},
        {109, L"timerEnd", {}, 2, -1, true, 95},
        {110, L"SystemMessage", {}, 2, 0, true, 110},
        {111, L"SystemError", {}, 2, 0, true, 111},
        {112, L"releaseUnusedMemory", {}, 1, 0, true, 112},
        {113, L"createDummyCG", {}, 6, -1, true, 113},
    };
    return definitions;
}

} // namespace

void CCommandMgr::registerCommands() {
    const auto& definitions = commandDefinitions();
    for (const auto& definition : definitions) {
        std::shared_ptr<NovelCommand> command;
        // sysButton takes this path: the button command in slot 17 is dereferenced as its model,
        // which works because row 17 has been registered one step earlier. The zeros in the
        // sysButton row therefore never act as limits.
        if (definition.limitsOf != kNoTemplate) {
            command =
                std::make_shared<NovelCommand>(definition.englishWord, *m_commandSlots[definition.limitsOf]);
        } else {
            command = std::make_shared<NovelCommand>(definition.englishWord, definition.suffixes,
                                                     definition.minTokens, definition.maxTokens,
                                                     definition.wholeToken);
        }
        registerCommand(definition.registration, std::move(command));
    }

    // Sorting pointers leaves the definitions in registration order, which the copying from an
    // earlier row depends on.
    std::vector<const CommandDefinition*> byDispatch;
    for (const auto& definition : definitions) {
        byDispatch.push_back(&definition);
    }
    // The row for the plain quote has registration number 26 but position 1, so it ends up first,
    // while continueRead with number 0 and position 54 lands at index 53.
    std::sort(byDispatch.begin(), byDispatch.end(),
              [](const CommandDefinition* a, const CommandDefinition* b) {
                  return a->dispatchPosition < b->dispatchPosition;
              });
    m_dispatchOrder.clear();
    for (const auto* definition : byDispatch) {
        // Read from the slots, so the loop that registers the commands has to be finished by now.
        m_dispatchOrder.push_back(m_commandSlots[definition->registration]);
    }
}

void CCommandMgr::registerCommand(int registration, std::shared_ptr<NovelCommand> command) {
    // The map takes its copy of the pointer first, because the move below leaves the parameter
    // empty. A word used twice would replace the earlier command in the map, while both would keep
    // their slots.
    m_commands[command->getEnglishCommand()] = command;
    m_commandSlots[registration] = std::move(command);
}

} // namespace kst
