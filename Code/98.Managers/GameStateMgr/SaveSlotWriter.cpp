// The parts of a save slot's state file that are not the entity layers: the slot's caption, the parser
// stack, the system entities and the system variables.
#include "98.Managers/GameStateMgr/SaveSlotWriter.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <SFML/Graphics/Transformable.hpp>

#include "80.Obj/Sprite/NSprite.h"
#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "80.Obj/Trackbar/NTrackbar.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/GameStateMgr/SaveSlotAttributes.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::SaveSlotWriter {

using namespace SaveSlotAttributes;

namespace {

// Hash-map children are written in key order, so that saving the same game twice gives the same file.
template <class Map> std::vector<typename Map::const_iterator> inKeyOrder(const Map& map) {
    // The result holds iterators into the map, not copies of its entries, so it is valid only
    // while the map lives and is not changed. Callers loop over it at once and let it go.
    std::vector<typename Map::const_iterator> entries;
    entries.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it) {
        entries.push_back(it);
    }
    // Keys in a map are unique, so no two entries compare equal and the order is fully determined.
    // Integer keys sort by number (9 before 10), text keys character by character ("a10" before
    // "a2").
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->first < b->first; });
    return entries;
}

// The caption of the slot's page: the current text area's text on one line.
void appendCurrentText(pugi::xml_node info) {
    auto entity = CmdHandlers::getEntityWithName(SysVars::CurTextareaName());
    // When the current text area is missing or of another type, Info simply has no saveCurText
    // attribute.
    if (!entity || entity->getType() != NType::TEXTBOX) {
        return;
    }
    auto* textbox = dynamic_cast<NTextbox*>(entity.get());
    // The empty check has to come before getCurActiveSText() is dereferenced below.
    if (!textbox || textbox->getTextStates().empty()) {
        return;
    }
    // Each newline becomes one space, so "One\nTwo" is written as "One Two". The replacement works
    // on a copy and the text box keeps its line breaks.
    putText(info, "saveCurText", NHelper::replaceAllCopy(textbox->getCurActiveSText()->getText(), L"\n", L" "));
}

// The scrollbar's ball as the Backlog element names it.
void appendScrollbar(pugi::xml_node backlog, NEntity& scrollbar) {
    auto* trackbar = dynamic_cast<NTrackbar*>(&scrollbar);
    if (!trackbar) {
        return;
    }
    const sSprite& ball = trackbar->getBallStates().getCurrent();
    const auto range = trackbar->getBallRange();
    putText(backlog, "scrollbarImage", ball.getFilename());
    putReal(backlog, "scrollbar.x", ball.getPosition().x);
    putReal(backlog, "scrollbar.y", ball.getPosition().y);
    // Only the length of the ball's range is stored, not its ends: a range from 50 to 350 gives
    // 300.
    putInt(backlog, "scrollbar.height", range.second - range.first);
}

// The Backlog element is written even when there is no backlog object. It then carries the text
// box name, empty voice button images and line recording switched on, while the scrollbar
// attributes are left out.
void appendBacklog(pugi::xml_node sysEntities, const Entities& entities) {
    auto backlog = sysEntities.append_child("Backlog");
    putText(backlog, "useTextbox", SysVars::BacklogTextboxName());
    const auto& log = entities.pBacklog;
    if (log && log->getScrollbar()) {
        appendScrollbar(backlog, *log->getScrollbar());
    }
    putText(backlog, "voice-normal", log ? log->getVoiceButtonImage(false) : L"");
    putText(backlog, "voice-touched", log ? log->getVoiceButtonImage(true) : L"");
    putBool(backlog, "m_backlog_line_record", log ? log->isLineRecording() : true);
}

// Writes the camera's transform and its looping tweens. Without a transformable for the camera the
// element is left out altogether, not written with default values.
void appendCamera(pugi::xml_node sysEntities, const Entities& entities) {
    auto* transformable = CTweenMgr::GetInstance()->getTransformable(entities.pCamera.get());
    if (!transformable) {
        return;
    }
    auto camera = sysEntities.append_child("Camera");
    // The origin is reduced to a yes or no: (0, 0) gives false and (400, 300) gives true, and the
    // coordinates themselves are not kept.
    putBool(camera, "centerOrigin", transformable->getOrigin() != sf::Vector2f(0.f, 0.f));
    putReal(camera, "xPos", transformable->getPosition().x);
    putReal(camera, "yPos", transformable->getPosition().y);
    putReal(camera, "rotation", transformable->getRotation());
    putReal(camera, "scale.x", transformable->getScale().x);
    putReal(camera, "scale.y", transformable->getScale().y);
    addTweenRelInfo(camera, entities.pCamera.get());
}

// Writes a MouseCursor element only when a cursor image is set and the cursor entity has an active
// state. The file name comes from that state, not from the system variable.
void appendMouseCursor(pugi::xml_node sysEntities, SysVars& sysVars, const Entities& entities) {
    // The order of the tests matters: getCurrent() is asked only once the history is known to hold
    // something.
    if (sysVars.mouseCursorImage.empty() || sysVars.mouseCursorImage.getCurrent().empty() ||
        !entities.mouseCursor) {
        return;
    }
    if (auto* state = entities.mouseCursor->getCurActiveEntity()) {
        putText(sysEntities.append_child("MouseCursor"), "imageFileName", state->getFilename());
    }
}

// Shared by the keyboard and the mouse lists, which differ only in element names. The list element
// is appended even when the map is empty.
void appendTriggers(pugi::xml_node parent, const char* listName, const char* itemName,
                    const std::unordered_map<int, InputTrigger>& triggers) {
    auto list = parent.append_child(listName);
    for (const auto& entry : inKeyOrder(triggers)) {
        auto trigger = list.append_child(itemName);
        putInt(trigger, "key", entry->first);
        putInt(trigger, "triggerLine", entry->second.triggerLine);
        putText(trigger, "trigger_function", entry->second.trigger_function);
    }
}

} // namespace

void buildStateDocument(pugi::xml_document& document) {
    // A pugi node is a light handle, so although each part takes its node by value, what it
    // appends lands in this same document.
    appendInfo(document);
    appendParsers(document);
    appendEntities(document);
    appendSysEntities(document);
    appendSysVars(document);
}

void appendInfo(pugi::xml_node document) {
    auto info = document.append_child("Info");
    // The fields run from year down to second, each two digits wide.
    putText(info, "saveDate", NHelper::formatCurrentTime(L"%y-%m-%d-%H:%M:%S"));
    appendCurrentText(info);
}

// Writes one element per parser in the index order of the stack, leaving out the message box's own
// parser.
void appendParsers(pugi::xml_node document) {
    auto parsers = document.append_child("Parsers");
    auto* stack = ParserMgr::GetInstance();
    // Without system variables this name is empty, and then only a parser with an empty script
    // name would be skipped below.
    const std::wstring msgboxScript = Core::SysVars() ? Core::SysVars()->msgboxScript : L"";
    for (int i = 0; i < stack->getParserCount(); ++i) {
        auto parser = stack->parserAt(i);
        // The message box parser is recognised by its script name alone, so it is left out
        // wherever it sits in the stack.
        if (!parser || parser->getScriptName() == msgboxScript) {
            continue;
        }
        auto element = parsers.append_child("parser");
        putText(element, "scriptname", parser->getScriptName());
        putInt(element, "readlineno", parser->getCurLine());
        // The script type and the parser state are stored as the numbers of their enumerators.
        // Reordering either enum, or inserting a value in the middle, changes what existing save
        // files mean.
        putInt(element, "script_type", static_cast<int>(parser->getOwnScriptType()));
        putInt(element, "parser_state", static_cast<int>(parser->getParserState()));
        putBool(element, "parsing_scenario", parser->isScenarioMode());
        LogMgr::GetInstance()->Print(
            L"(Core::saveSaveData) PUSHED PARSER. scriptname:%s, readlineno:%i, parser_state:%i \n",
            parser->getScriptName(), parser->getCurLine(), static_cast<int>(parser->getParserState()));
    }
}

// The SysEntities element is appended before the null check, so it is present, if empty, even when
// there is nothing to describe.
void appendSysEntities(pugi::xml_node document) {
    auto sysEntities = document.append_child("SysEntities");
    auto* entities = Core::Entities();
    auto* sysVars = Core::SysVars();
    if (!entities || !sysVars) {
        return;
    }
    appendBacklog(sysEntities, *entities);
    appendCamera(sysEntities, *entities);
    appendMouseCursor(sysEntities, *sysVars, *entities);
}

// Writes the current value of each setting, not its earlier ones. As with SysEntities, the outer
// element exists even without system variables.
void appendSysVars(pugi::xml_node document) {
    auto element = document.append_child("SysVars");
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return;
    }
    auto settings = element.append_child("Settings");
    putColour(settings, sysVars->clearColour.getCurrent(), "clear.r", "clear.g", "clear.b", "clear.a");
    putInt(settings, "imageDefaultQuality", sysVars->imageDefaultQuality.getCurrent());

    auto related = element.append_child("EntityRelated");
    putText(related, "curUseTextareaName", SysVars::CurTextareaName());
    putInt(related, "textAutoWait", sysVars->textAutoWait.getCurrent());
    putBool(related, "textAutoNewline", sysVars->textAutoNewline.getCurrent());

    auto animations = element.append_child("Animations");
    for (const auto& entry : inKeyOrder(sysVars->animations.getCurrent())) {
        auto animation = animations.append_child("animRes");
        putText(animation, "name", entry->first);
        // The token list is flattened into a single text attribute, so a reader has to split it
        // into tokens again.
        putText(animation, "tokens", NHelper::joinTokens(entry->second));
    }

    // Macros keep the order they were defined in: it is the order in which they rewrite a line.
    auto macros = element.append_child("Macros");
    for (const auto& macro : sysVars->macros.getCurrent().entries()) {
        auto info = macros.append_child("info");
        putText(info, "regex", macro.pattern);
        putText(info, "result", macro.replacement);
    }

    auto triggers = element.append_child("InputTriggers");
    appendTriggers(triggers, "KeyTriggers", "KeyTrigger", sysVars->keyTriggers);
    appendTriggers(triggers, "MouseTriggers", "MouseTrigger", sysVars->mouseTriggers);

    auto variables = element.append_child("Variables");
    for (const auto& entry : inKeyOrder(sysVars->variables.getCurrent())) {
        const VarRecord& record = entry->second;
        // Only variables in the DATAVAR range go into the slot; those of other ranges are passed
        // over without a log line.
        if (record.range != static_cast<std::uint8_t>(VarRange::DATAVAR)) {
            continue;
        }
        auto var = variables.append_child("var");
        putText(var, "var_name", entry->first);
        putInt(var, "type", record.type);
        putText(var, "literal", record.literal);
        // After the filter above, this is the DATAVAR number for each element written.
        putInt(var, "range", record.range);
    }
}

} // namespace kst::SaveSlotWriter
