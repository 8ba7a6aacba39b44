// Key and mouse triggers: script lines bound to a key or a mouse button, run in a later frame.
#include <algorithm>

#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst {

namespace {

using TriggerTable = std::unordered_map<int, InputTrigger>;
using NameTable = std::unordered_map<std::wstring, int>;

// Returns a reference into sysVars, so an erase through it removes the trigger from the live
// table.
TriggerTable& triggersOf(SysVars& sysVars, bool isMouse) {
    return isMouse ? sysVars.mouseTriggers : sysVars.keyTriggers;
}

const NameTable& namesOf(const SysVars& sysVars, bool isMouse) {
    return isMouse ? sysVars.mouseNames : sysVars.keyNames;
}

// Nothing fires while the screen changes or while a message box waits for its answer.
bool triggersBlocked(const SysVars& sysVars) {
    if (!sysVars.screenTransition.maskImage.empty()) {
        return true;
    }
    auto* parsers = ParserMgr::GetInstance();
    // The count is tested first, so the current parser is asked for only when one exists.
    return parsers->getParserCount() > 0 &&
           parsers->CurParser()->getParserState() == ParserState::WAIT_MSGBOXSEL;
}

// The tables map names to codes, so the way back is a linear search; when several names share a
// code, whichever the map yields first is returned. An unknown code is reported and gives an empty
// name, which affects only the log line, and the trigger still runs.
std::wstring nameOfCode(const NameTable& names, int code) {
    auto iter =
        std::find_if(names.begin(), names.end(), [code](const auto& entry) { return entry.second == code; });
    if (iter == names.end()) {
        ReportFailedCheck("iter != map.end()", __FILE__, __LINE__, "TriggerKeyIfPossible");
        return {};
    }
    return iter->first;
}

} // namespace

// The lambda keeps only the code and the device, so the trigger is looked up when the line
// function runs, not when the event arrives.
void InputMgr::queueTrigger(int code, bool isMouse) {
    Core::AddLineFunction([code, isMouse] { InputMgr::GetInstance()->TriggerKeyIfPossible(code, isMouse); });
}

bool InputMgr::hasTrigger(int code, bool isMouse) const {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return false;
    }
    const auto& triggers = triggersOf(*sysVars, isMouse);
    auto found = triggers.find(code);
    // An entry whose script line is empty counts as no trigger.
    return found != triggers.end() && !found->second.trigger_function.empty();
}

bool InputMgr::hasTriggerWithName(const std::wstring& name, bool isMouse) const {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return false;
    }
    const auto& names = namesOf(*sysVars, isMouse);
    auto found = names.find(name);
    return found != names.end() && hasTrigger(found->second, isMouse);
}

// Returns true only when a script line was handed to the parser. The blocking state and the table
// are tested here, at run time, since either may have changed while the call was queued.
bool InputMgr::TriggerKeyIfPossible(int code, bool isMouse) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || triggersBlocked(*sysVars)) {
        return false;
    }
    auto& log = *LogMgr::GetInstance();
    auto& triggers = triggersOf(*sysVars, isMouse);
    auto found = triggers.find(code);
    if (found == triggers.end()) {
        log.Print(L"WARNING. TRIGGER NOT FOUND. key:%i, type:%s \n", code,
                  std::wstring(isMouse ? L"mouse" : L"keyboard"));
        return false;
    }
    // Copied, so that the text being run does not depend on the table entry staying in place while
    // script lines execute.
    const InputTrigger trigger = found->second;
    const std::wstring name = nameOfCode(namesOf(*sysVars, isMouse), code);
    const int mainLine = Core::getMainParserLine();
    if (Core::isGameMode() || mainLine >= trigger.triggerLine) {
        log.Print(L"trigger:'%s' exists. trigger-line:%i execute. \n", name, trigger.triggerLine);
        ParserMgr::GetInstance()->TriggerParseExecLines(trigger.trigger_function);
        return true;
    }
    // The editor shows a line before the one that set the trigger.
    log.Print(L"trigger:'%s' trigger-line:%i > cur-readlinno:%i. remove \n", name, trigger.triggerLine,
              mainLine);
    triggers.erase(found);
    return false;
}

} // namespace kst
