/*
 * Turns the bytes of a save slot into a State, checking values on the way in. parseState parses
 * the XML, verifies the top-level elements and passes four of them to a reader each; the readers
 * collect attributes as text, test them against ranges and name rules, and append to the State. A
 * broken rule is thrown as a Refusal, which parseState turns into a reason and false. Inline Lua
 * is handled more mildly: the line is dropped and logged, and reading goes on. loadResources
 * belongs after a successful parseState and adds script texts and fonts.
 */
#include "98.Managers/GameStateMgr/SaveSlotReader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <set>
#include <string_view>

#include <boost/regex.hpp>
#include <pugixml.hpp>

#include "80.Obj/Text/FontBase.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Resources/Font.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Resources/ResourcePool.h"
#include "Script/InlineLua.h"
#include "Script/MacroTable.h"

namespace kst::SaveSlot {

namespace {

// Thrown inside the reader only, caught at its top: the first fault refuses the whole file.
struct Refusal {
    std::wstring reason;
};

[[noreturn]] void refuse(const std::wstring& reason) {
    throw Refusal{reason};
}

std::wstring wide(const char* text) {
    return NHelper::s2ws(text);
}

// The order counts as much as the names, because parseState picks its elements by position: 1 is
// Parsers, 4 is SysVars. Info must be present as element 0, but its content is not read here.
const char* const kTopLevel[] = {"Info", "Parsers", "Entities", "SysEntities", "SysVars"};

// The widest a layer number, a size or a count in a slot may be: far beyond any game, far from overflow.
constexpr long long kLargestMagnitude = 1000000;
// The SFML style bits are 1, 2, 4 and 8, so 0 to 15 covers each combination of them.
constexpr int kLargestStyle = 15; // bold, italic, underlined and strike-through together

// ---- the textual forms of values ----

bool parseWholeInteger(const std::wstring& text, long long& value) {
    // wcstoll skips leading blanks by itself and reads an empty text as 0 with the end reached, so
    // both have to be turned away before the call.
    if (text.empty() || NHelper::isBlank(text.front())) {
        return false;
    }
    // wcstoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure. The end pointer catches the rest: for "12x" it stops at the x, and the text
    // is refused.
    errno = 0;
    wchar_t* end = nullptr;
    value = std::wcstoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == L'\0';
}

bool parseFiniteReal(const std::wstring& text, double& value) {
    // Infinity and NaN are doubles too, but no usable coordinate or duration, so they count as a
    // failed parse.
    return NHelper::parseDouble(text, value) && std::isfinite(value);
}

// A number in an attribute: missing reads as 0; a text that is no number, or one out of range, refuses.
long long checkedInteger(const Attributes& attributes, const char* name, long long low, long long high) {
    // The range is not applied to a missing attribute, so a caller for which 0 is wrong must
    // notice that itself, as readParser does with script_type. An attribute that is present but
    // empty is refused, because parseWholeInteger rejects empty text.
    if (!attributes.has(name)) {
        return 0;
    }
    long long value = 0;
    if (!parseWholeInteger(attributes.text(name), value) || value < low || value > high) {
        refuse(L"attribute " + wide(name) + L" is no whole number from " + std::to_wstring(low) + L" to " +
               std::to_wstring(high) + L": '" + attributes.text(name) + L"'");
    }
    return value;
}

double checkedReal(const Attributes& attributes, const char* name) {
    if (!attributes.has(name)) {
        return 0.0;
    }
    double value = 0.0;
    if (!parseFiniteReal(attributes.text(name), value)) {
        refuse(L"attribute " + wide(name) + L" is no finite number: '" + attributes.text(name) + L"'");
    }
    return value;
}

// The numbers themselves are discarded. The call matters for its refusal, while the attributes
// keep their text for later readers.
void checkIntegers(const Attributes& attributes, std::initializer_list<const char*> names, long long low,
                   long long high) {
    for (const char* name : names) {
        checkedInteger(attributes, name, low, high);
    }
}

void checkReals(const Attributes& attributes, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        checkedReal(attributes, name);
    }
}

void checkResourceName(const std::wstring& name, const char* what) {
    if (!isRelativeResourceName(name)) {
        refuse(wide(what) + L" names a file outside the game: '" + name + L"'");
    }
}

// These names are optional: a missing attribute reads as empty text, which isRelativeResourceName
// accepts.
void checkResources(const Attributes& attributes, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        checkResourceName(attributes.text(name), name);
    }
}

void checkFontSize(const Attributes& attributes, const char* name) {
    if (attributes.has(name) &&
        !FontBase::acceptsCharacterSize(checkedInteger(attributes, name, 0, kLargestMagnitude))) {
        refuse(L"attribute " + wide(name) + L" is no character size: '" + attributes.text(name) + L"'");
    }
}

// Each child in document order, whatever its element name: the writer's names are not checked here.
template <class Visit> void eachChild(const pugi::xml_node& node, Visit visit) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // pugixml also keeps text between elements as child nodes; those are passed over.
        if (child.type() == pugi::node_element) {
            visit(child);
        }
    }
}

// A null node gives an empty set, so a missing element reads like one without attributes: numbers
// are 0, texts empty and flags false.
Attributes attributesOf(const pugi::xml_node& node) {
    Attributes attributes;
    attributes.read(node);
    return attributes;
}

// ---- parsers ----

bool isParserState(long long value) {
    // 4 belongs to neither range and is refused, although it lies between accepted values.
    return (value >= 0 && value <= 3) || (value >= 5 && value <= 12);
}

ParserRecord readParser(const pugi::xml_node& node, bool first) {
    const Attributes attributes = attributesOf(node);
    ParserRecord parser;
    parser.scriptName = attributes.text("scriptname");
    if (parser.scriptName.empty()) {
        refuse(L"a parser has no script name");
    }
    checkResourceName(parser.scriptName, "scriptname");
    // -1 is accepted as a position before the first line. The upper end stays one below INT_MAX,
    // so that adding one to the stored value cannot overflow.
    parser.readLine = static_cast<int>(checkedInteger(attributes, "readlineno", -1, INT_MAX - 1));
    const auto type = checkedInteger(attributes, "script_type", 0, 255);
    const auto expected = first ? ScriptType::MAIN : ScriptType::SUB;
    if (type != static_cast<long long>(expected)) {
        refuse(L"parser of " + parser.scriptName + L" has script_type " + attributes.text("script_type") +
               (first ? L": the first parser is the main script (1)" : L": later parsers are sub-scripts (2)"));
    }
    parser.type = expected;
    const auto state = checkedInteger(attributes, "parser_state", 0, 255);
    // The range 0 to 255 above is only a coarse filter; this test decides which numbers may be
    // cast to ParserState.
    if (!isParserState(state)) {
        refuse(L"parser_state " + attributes.text("parser_state") + L" is no parser state");
    }
    parser.state = static_cast<ParserState>(state);
    parser.scenario = attributes.flag("parsing_scenario");
    return parser;
}

void readParsers(const pugi::xml_node& node, State& state) {
    eachChild(node, [&](const pugi::xml_node& child) {
        // The list is still empty only while the first child is read, and that is how readParser
        // learns which one must be the main script. Reordering the children in the file would
        // therefore refuse it.
        state.parsers.push_back(readParser(child, state.parsers.empty()));
    });
    if (state.parsers.empty()) {
        refuse(L"the file holds no parser");
    }
}

// ---- looping tweens ----

std::size_t valueCountOf(TweenType type) {
    switch (type) {
    case TweenType::Colour:
        return 4;
    case TweenType::HSL:
        return 3;
    case TweenType::Move:
    case TweenType::Zoom:
        return 2;
    case TweenType::Rotate:
        return 1;
    case TweenType::Shader:
        return 0;
    }
    return 0;
}

bool isTweenCommand(const std::wstring& englishWord) {
    // These are the English command words as the command objects report them. A new tween command
    // is refused in slots until its word is added here.
    static const std::set<std::wstring> words = {L"move", L"rotate",  L"zoom",   L"alpha",       L"rgb",
                                                 L"hsl",  L"fadein",  L"fadeout", L"shaderEffect", L"volume"};
    return words.count(englishWord) != 0;
}

// The command the dispatcher would run for these tokens; only a tween command may come from a slot.
void checkLoopCommand(const TokenList& command, const std::wstring& text) {
    // Four tokens are the least a line can have: loop, the 1 or 2, the command word and one
    // argument. The check also guarantees that tween[0] exists below.
    if (command.size() < 4 || command[0] != L"loop" || (command[1] != L"1" && command[1] != L"2")) {
        refuse(L"cmd is no \"loop 1\" or \"loop 2\" line: '" + text + L"'");
    }
    const TokenList tween(command.begin() + 2, command.end());
    const wchar_t lead = tween[0].empty() ? L'\0' : tween[0][0];
    if (lead == L'.' || lead == L'~') {
        refuse(L"cmd runs no plain tween command: '" + text + L"'");
    }
    // The first match in dispatch order decides. If that is not a tween command the line is
    // refused, even when a tween command further down would match as well.
    for (const auto& candidate : CCommandMgr::GetInstance()->getDispatchOrder()) {
        if (candidate->Matches(tween)) {
            if (!isTweenCommand(candidate->getEnglishCommand())) {
                refuse(L"cmd runs " + candidate->getEnglishCommand() + L", no tween command: '" + text + L"'");
            }
            return;
        }
    }
    refuse(L"cmd runs no command: '" + text + L"'");
}

// Used for entities and for the camera. Without a tweens-looping child the loop does not run and
// the result is an empty list.
std::vector<LoopingTween> readLoopingTweens(const pugi::xml_node& owner) {
    std::vector<LoopingTween> tweens;
    eachChild(owner.child("tweens-looping"), [&](const pugi::xml_node& child) {
        const Attributes attributes = attributesOf(child);
        LoopingTween tween;
        tween.command = NHelper::splitTokens(attributes.text("cmd"), false);
        checkLoopCommand(tween.command, attributes.text("cmd"));
        // The limits 0 to 5 keep the cast inside the six kinds that valueCountOf knows; a missing
        // tweenType reads as 0.
        tween.type = static_cast<TweenType>(checkedInteger(attributes, "tweenType", 0, 5));
        for (const auto& token : NHelper::splitTokens(attributes.text("tweenInitVals"), false)) {
            double value = 0.0;
            if (!parseFiniteReal(token, value)) {
                refuse(L"tweenInitVals holds no finite number: '" + token + L"'");
            }
            tween.initVals.push_back(static_cast<float>(value));
        }
        if (tween.initVals.size() != valueCountOf(tween.type)) {
            refuse(L"tweenInitVals holds " + std::to_wstring(tween.initVals.size()) + L" values for tweenType " +
                   attributes.text("tweenType"));
        }
        tweens.push_back(std::move(tween));
    });
    return tweens;
}

// ---- the laid-out letters of a text box ----

Letter readLetter(const pugi::xml_node& node, bool withBase) {
    const Attributes attributes = attributesOf(node);
    const std::wstring& character = attributes.text("char");
    if (character.size() != 1) {
        refuse(L"a letter holds " + std::to_wstring(character.size()) + L" characters: '" + character + L"'");
    }
    Letter letter;
    letter.character = character[0];
    letter.fontFilename = attributes.text("fontFilename");
    checkResourceName(letter.fontFilename, "fontFilename");
    if (withBase) {
        letter.basePosition = {static_cast<float>(checkedReal(attributes, "base_xPos")),
                               static_cast<float>(checkedReal(attributes, "base_yPos"))};
    }
    letter.position = {static_cast<float>(checkedReal(attributes, "xPos")),
                       static_cast<float>(checkedReal(attributes, "yPos"))};
    checkFontSize(attributes, "fontSize");
    letter.fontSize = static_cast<unsigned>(checkedInteger(attributes, "fontSize", 0, kLargestMagnitude));
    letter.style = static_cast<unsigned>(checkedInteger(attributes, "textStyle", 0, kLargestStyle));
    // The range check makes the cast to eight bits lossless. A missing channel reads as 0, so a
    // letter without "a" is fully transparent.
    auto channel = [&](const char* name) { return static_cast<sf::Uint8>(checkedInteger(attributes, name, 0, 255)); };
    letter.colour = sf::Color(channel("r"), channel("g"), channel("b"), channel("a"));
    return letter;
}

// The main text has to be read before the ruby, because the ruby indices are checked against the
// number of letters counted there.
void readLetters(const pugi::xml_node& node, Entity& entity) {
    std::size_t letters = 0;
    eachChild(node.child("text"), [&](const pugi::xml_node& line) {
        // The line is added before its letters are read, so an empty line element still yields an
        // empty line and later lines keep their index.
        entity.lines.emplace_back();
        eachChild(line, [&](const pugi::xml_node& letter) {
            entity.lines.back().push_back(readLetter(letter, true));
            ++letters;
        });
    });
    eachChild(node.child("ruby"), [&](const pugi::xml_node& info) {
        const Attributes attributes = attributesOf(info);
        Ruby ruby;
        ruby.wordFinalIdx = static_cast<int>(checkedInteger(attributes, "wordFinalIdx", 0, kLargestMagnitude));
        // The index starts at 0 and runs on across lines. With lines of 3 and 2 letters the last
        // valid index is 4, and 5 is refused. A text box without letters can hold no ruby at all,
        // since even a missing index reads as 0.
        if (static_cast<std::size_t>(ruby.wordFinalIdx) >= letters) {
            refuse(L"wordFinalIdx " + attributes.text("wordFinalIdx") + L" lies past the " +
                   std::to_wstring(letters) + L" letters of " + entity.attributes.text("name"));
        }
        eachChild(info.child("rubyText"),
                  [&](const pugi::xml_node& letter) { ruby.letters.push_back(readLetter(letter, false)); });
        entity.ruby.push_back(std::move(ruby));
    });
}

// ---- entities ----

void checkCommonAttributes(const Attributes& attributes) {
    checkResources(attributes, {"shader-frag"});
    checkReals(attributes, {"xPos", "yPos", "rotation", "scale.x", "scale.y"});
    checkIntegers(attributes, {"r", "g", "b", "a"}, 0, 255);
    // The list may be empty, but if it holds tokens the first must be a finite number, the
    // duration.
    const TokenList vars = NHelper::splitTokens(attributes.text("shader-frag-vars"), false);
    double duration = 0.0;
    if (!vars.empty() && !parseFiniteReal(vars[0], duration)) {
        refuse(L"shader-frag-vars starts with no duration: '" + vars[0] + L"'");
    }
    // The duration passes through this loop as well, which is harmless: a text like "1.5" has no
    // separator and is not "..".
    for (const auto& token : vars) {
        checkResourceName(token, "shader-frag-vars");
    }
}

void checkTextboxAttributes(const Attributes& attributes) {
    checkIntegers(attributes, {"width", "height"}, 0, kLargestMagnitude);
    checkResources(attributes, {"fontName", "skinFilename", "waitIconFilename", "scroll_imagename"});
    checkFontSize(attributes, "fontSize");
    // These may be negative, unlike width and height above.
    checkIntegers(attributes, {"textSpeed", "textLineSize", "scroll_y", "scroll_height"}, -kLargestMagnitude,
                  kLargestMagnitude);
    checkIntegers(attributes, {"textStyle"}, 0, kLargestStyle);
    checkIntegers(attributes, {"textShadow"}, -kLargestMagnitude, kLargestMagnitude);
    checkIntegers(attributes, {"textShadow:r", "textShadow:g", "textShadow:b"}, 0, 255);
    checkIntegers(attributes, {"textAlignment"}, 0, 2);
    checkReals(attributes, {"skin_xPos", "skin_yPos", "skin_scale.x", "skin_scale.y", "scroll_x"});
}

void checkButtonAttributes(const Attributes& attributes) {
    checkResources(attributes, {"srcScriptName", "untouched_img", "touched_img", "clicked_img", "touched_sfx",
                                "clicked_sfx", "btnTextFont"});
    checkIntegers(attributes, {"triggerType"}, 0, 9);
    checkReals(attributes, {"touchArea:top", "touchArea:left", "touchArea:width", "touchArea:height"});
    checkIntegers(attributes, {"slotNumber"}, 0, kLargestMagnitude);
    checkFontSize(attributes, "btnTextFontSize");
    checkIntegers(attributes, {"btnTextStyle"}, 0, kLargestStyle);
}

void checkKindAttributes(NType type, const Attributes& attributes) {
    switch (type) {
    case NType::CHARACTER:
    case NType::BACKGROUND:
        checkResources(attributes, {"imageFileName"});
        break;
    case NType::TEXTBOX:
    case NType::SYS_BACKLOG_TEXTBOX:
        checkTextboxAttributes(attributes);
        break;
    case NType::BUTTON:
    case NType::SYS_BUTTON:
        checkButtonAttributes(attributes);
        break;
    case NType::SYS_TRACKBAR:
        checkResources(attributes, {"imageFileName"});
        checkIntegers(attributes, {"width", "varMin", "varMax"}, -kLargestMagnitude, kLargestMagnitude);
        break;
    case NType::SYS_BACKGROUND_MUSIC:
    case NType::SOUND_EFFECT:
    case NType::SOUND_BGVOICE:
        checkResources(attributes, {"playFilename"});
        checkIntegers(attributes, {"volume"}, 0, 100);
        break;
    case NType::MOVIE:
        checkResources(attributes, {"playFilename"});
        checkReals(attributes, {"width", "height"});
        break;
    // Other kinds get no checks beyond checkCommonAttributes.
    default:
        break;
    }
}

// The script lines a slot hands to buttons and triggers run later on their own; none of them may reach Lua.
void dropInlineLua(Attributes& attributes, const char* name, const std::wstring& owner);

void dropButtonLuaLines(Entity& entity) {
    for (const char* name : {"exec_line", "exec_line_touch", "exec_line_notouch"}) {
        // The owner is a reference into the same attribute set. It stays usable because "name" is
        // not among the keys erased here.
        dropInlineLua(entity.attributes, name, entity.attributes.text("name"));
    }
}

Entity readEntity(const pugi::xml_node& node, const std::wstring& layer) {
    Entity entity;
    entity.layer = layer;
    entity.attributes.read(node);
    const auto type = checkedInteger(entity.attributes, "nType", 0, 255);
    // The accepted kinds are one unbroken block of the enum, so its order matters: a scene kind
    // added outside these two ends would be refused.
    if (type < static_cast<long long>(NType::CHARACTER) || type > static_cast<long long>(NType::SYS_MOUSE_CURSOR)) {
        refuse(L"nType " + entity.attributes.text("nType") + L" is no kind of scene entity");
    }
    entity.type = static_cast<NType>(type);
    checkCommonAttributes(entity.attributes);
    checkKindAttributes(entity.type, entity.attributes);
    // The lines are removed from the stored attributes before the entity is returned, so the State
    // does not carry them on.
    if (entity.type == NType::BUTTON || entity.type == NType::SYS_BUTTON) {
        dropButtonLuaLines(entity);
    }
    // SYS_BACKLOG_TEXTBOX shares the attribute checks of a text box, but its letters are not read.
    if (entity.type == NType::TEXTBOX) {
        readLetters(node, entity);
    }
    entity.tweens = readLoopingTweens(node);
    return entity;
}

// The layers are flattened into one list in document order, and each entity carries its layer
// number with it. An empty layer leaves no trace.
void readEntities(const pugi::xml_node& node, State& state) {
    eachChild(node, [&](const pugi::xml_node& layer) {
        const Attributes attributes = attributesOf(layer);
        checkedInteger(attributes, "number", -kLargestMagnitude, kLargestMagnitude);
        // The number stays text once it has been checked. A missing one becomes "0", the same
        // value checkedInteger assumes.
        const std::wstring number = attributes.has("number") ? attributes.text("number") : L"0";
        eachChild(layer, [&](const pugi::xml_node& entity) { state.entities.push_back(readEntity(entity, number)); });
    });
}

// ---- system entities and system variables ----

void readSysEntities(const pugi::xml_node& node, State& state) {
    // A missing Backlog element adds no attributes, and the checks below then pass on empty texts
    // and zeros.
    state.backlog.read(node.child("Backlog"));
    checkResources(state.backlog, {"useTextbox", "scrollbarImage", "voice-normal", "voice-touched"});
    checkReals(state.backlog, {"scrollbar.x", "scrollbar.y"});
    checkIntegers(state.backlog, {"scrollbar.height"}, -kLargestMagnitude, kLargestMagnitude);
    // The node is false when the element is missing. The separate flag tells a slot without a
    // camera from one whose camera has no attributes.
    if (const auto camera = node.child("Camera")) {
        state.hasCamera = true;
        state.camera.attributes.read(camera);
        checkReals(state.camera.attributes, {"xPos", "yPos", "rotation", "scale.x", "scale.y"});
        state.camera.tweens = readLoopingTweens(camera);
    }
    if (const auto cursor = node.child("MouseCursor")) {
        state.hasMouseCursor = true;
        state.mouseCursorImage = attributesOf(cursor).text("imageFileName");
        checkResourceName(state.mouseCursorImage, "MouseCursor imageFileName");
    }
}

void checkMacroPattern(const std::wstring& pattern) {
    // The blank-line marker is recognised by comparison and is not compiled as a pattern.
    if (pattern == MacroTable::kBlankLine) {
        return;
    }
    try {
        // Compiled for its exception alone: Boost throws on a malformed pattern. The object is
        // discarded, and the macro keeps the pattern as text.
        boost::wregex compiled(pattern, boost::regex_constants::ECMAScript);
    } catch (const std::exception& error) {
        refuse(L"macro pattern does not compile (" + NHelper::s2ws(error.what()) + L"): '" + pattern + L"'");
    }
}

std::vector<Trigger> readTriggers(const pugi::xml_node& node) {
    std::vector<Trigger> triggers;
    eachChild(node, [&](const pugi::xml_node& child) {
        Attributes attributes = attributesOf(child);
        // This has to come before trigger_function is read. A dropped line then reads as empty,
        // and the trigger is left out below together with those that had no function.
        dropInlineLua(attributes, "trigger_function", L"trigger " + attributes.text("key"));
        Trigger trigger;
        // The numbers are checked before the trigger can be left out, so a malformed key refuses
        // the file even for a trigger without a function.
        trigger.key = static_cast<int>(checkedInteger(attributes, "key", INT_MIN, INT_MAX));
        trigger.trigger.triggerLine = static_cast<int>(checkedInteger(attributes, "triggerLine", INT_MIN, INT_MAX));
        trigger.trigger.trigger_function = attributes.text("trigger_function");
        if (!trigger.trigger.trigger_function.empty()) {
            triggers.push_back(std::move(trigger));
        }
    });
    return triggers;
}

void readVariables(const pugi::xml_node& node, State& state) {
    eachChild(node, [&](const pugi::xml_node& child) {
        const Attributes attributes = attributesOf(child);
        const std::wstring& name = attributes.text("var_name");
        if (name.empty()) {
            refuse(L"a variable has no name");
        }
        if (checkedInteger(attributes, "range", 0, 255) != static_cast<long long>(VarRange::DATAVAR)) {
            refuse(L"variable " + name + L" is no datavar: range " + attributes.text("range"));
        }
        const auto type = checkedInteger(attributes, "type", 0, 255);
        // Like the entity kinds, the valid types are taken as one block from NUMBER to FALSE_VALUE
        // and depend on the enum's order.
        if (type < static_cast<long long>(VarType::NUMBER) || type > static_cast<long long>(VarType::FALSE_VALUE)) {
            refuse(L"variable " + name + L" has type " + attributes.text("type"));
        }
        VarRecord record;
        record.type = static_cast<std::uint8_t>(type);
        record.range = static_cast<std::uint8_t>(VarRange::DATAVAR);
        record.literal = attributes.text("literal");
        double number = 0.0;
        // The literal is stored as text for all types, but its content is tested for numbers
        // alone. The parsed value is not kept.
        if (type == static_cast<long long>(VarType::NUMBER) && !parseFiniteReal(record.literal, number)) {
            refuse(L"number variable " + name + L" holds '" + record.literal + L"'");
        }
        state.variables.emplace_back(name, std::move(record));
    });
}

void readSysVars(const pugi::xml_node& node, State& state) {
    const Attributes settings = attributesOf(node.child("Settings"));
    auto channel = [&](const char* name) { return static_cast<sf::Uint8>(checkedInteger(settings, name, 0, 255)); };
    state.clearColour = sf::Color(channel("clear.r"), channel("clear.g"), channel("clear.b"), channel("clear.a"));
    // The quality is checked as a number but stored as text, so a missing one stays empty and does
    // not turn into 0.
    checkedInteger(settings, "imageDefaultQuality", -kLargestMagnitude, kLargestMagnitude);
    state.imageDefaultQuality = settings.text("imageDefaultQuality");

    const Attributes related = attributesOf(node.child("EntityRelated"));
    state.curUseTextareaName = related.text("curUseTextareaName");
    state.textAutoWait = static_cast<int>(checkedInteger(related, "textAutoWait", INT_MIN, INT_MAX));
    state.textAutoNewline = related.flag("textAutoNewline");

    eachChild(node.child("Animations"), [&](const pugi::xml_node& child) {
        const Attributes attributes = attributesOf(child);
        TokenList tokens = NHelper::splitTokens(attributes.text("tokens"), false);
        // Each token is tested, whatever its role in the animation, so one that starts with a
        // slash refuses the file.
        for (const auto& token : tokens) {
            checkResourceName(token, "animation tokens");
        }
        state.animations.emplace_back(attributes.text("name"), std::move(tokens));
    });
    eachChild(node.child("Macros"), [&](const pugi::xml_node& child) {
        const Attributes attributes = attributesOf(child);
        checkMacroPattern(attributes.text("regex"));
        state.macros.push_back(Macro{attributes.text("regex"), attributes.text("result")});
    });
    // A child of a null node is null again, so a slot without InputTriggers ends up with two empty
    // trigger lists.
    const auto triggers = node.child("InputTriggers");
    state.keyTriggers = readTriggers(triggers.child("KeyTriggers"));
    state.mouseTriggers = readTriggers(triggers.child("MouseTriggers"));
    readVariables(node.child("Variables"), state);
}

std::vector<pugi::xml_node> topLevelElements(const pugi::xml_document& document) {
    std::vector<pugi::xml_node> elements;
    eachChild(document, [&](const pugi::xml_node& child) { elements.push_back(child); });
    // The count has to be settled first, since it keeps kTopLevel[i] in bounds in the loop below.
    // The 5 in the message is written out and must change along with the table.
    if (elements.size() != std::size(kTopLevel)) {
        refuse(L"the file holds " + std::to_wstring(elements.size()) + L" top-level elements, not 5");
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // One side is wrapped in a string_view to compare the characters; two plain char pointers
        // would compare addresses.
        if (std::string_view(elements[i].name()) != kTopLevel[i]) {
            refuse(L"top-level element " + std::to_wstring(i + 1) + L" is " + wide(elements[i].name()) +
                   L", not " + wide(kTopLevel[i]));
        }
    }
    return elements;
}

void dropInlineLua(Attributes& attributes, const char* name, const std::wstring& owner) {
    if (!attributes.has(name) || !mayRunInlineLua(attributes.text(name))) {
        return;
    }
    // The log line quotes the text, so it must be written before the attribute is erased.
    LogMgr::GetInstance()->Print(L"WARNING. [loadSaveData] %s of %s would run Lua: dropped. line:%s \n",
                                 wide(name), owner, attributes.text(name));
    // Erasing makes has() false and text() empty, so later readers see the line as if it had not
    // been in the file.
    attributes.erase(name);
}

} // namespace

// ---- Attributes ----

void Attributes::read(const pugi::xml_node& node) {
    for (const auto& attribute : node.attributes()) {
        m_values[attribute.name()] = NHelper::s2ws(attribute.value());
    }
}

// Missing and empty look the same here; has() tells them apart. The shared static string lets a
// reference be returned for a missing name too, and a reference to a real value ends when that
// attribute is erased.
const std::wstring& Attributes::text(const char* name) const {
    static const std::wstring empty;
    auto found = m_values.find(name);
    return found == m_values.end() ? empty : found->second;
}

// Only the first character counts: "1", "true" and "Yes" are true, while "0", "false" and a
// missing attribute are false.
bool Attributes::flag(const char* name) const {
    const std::wstring& value = text(name);
    return !value.empty() && std::wstring_view(L"1tTyY").find(value[0]) != std::wstring_view::npos;
}

// Falls back to 0 for a missing or malformed number, where checkedReal would refuse the malformed
// one. It does not throw a Refusal, so it can be called outside parseState.
double Attributes::real(const char* name) const {
    double value = 0.0;
    return parseFiniteReal(text(name), value) ? value : 0.0;
}

int Attributes::integer(const char* name) const {
    int value = 0;
    return NHelper::parseInt(text(name), value) ? value : 0;
}

void Attributes::erase(const char* name) {
    m_values.erase(name);
}

// ---- reading ----

bool isRelativeResourceName(const std::wstring& name) {
    if (name.find(L'\0') != std::wstring::npos || (!name.empty() && (name[0] == L'/' || name[0] == L'\\'))) {
        return false;
    }
    std::size_t start = 0;
    // start may equal the size, as after a trailing slash; compare allows that position and sees
    // an empty part. The step to end + 1 then goes past the size and ends the loop.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, L"..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool parseState(const char* bytes, std::size_t size, State& state, std::wstring& reason) {
    // Clears what an earlier call left behind. After a refusal the State may hold the parts read
    // so far, so it is meaningful only when the result is true.
    state = State{};
    pugi::xml_document document;
    // The encoding is fixed, so pugixml does not guess it from the first bytes.
    const auto parsed = document.load_buffer(bytes, size, pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        reason = L"not well-formed XML (" + wide(parsed.description()) + L" at offset " +
                 std::to_wstring(parsed.offset) + L")";
        return false;
    }
    try {
        const auto elements = topLevelElements(document);
        readParsers(elements[1], state);
        readEntities(elements[2], state);
        readSysEntities(elements[3], state);
        readSysVars(elements[4], state);
    } catch (const Refusal& refusal) {
        reason = refusal.reason;
        return false;
    }
    return true;
}

bool loadResources(State& state, std::wstring& reason) {
    for (auto& parser : state.parsers) {
        // The script name is appended to the folder as it stands, which relies on the check made
        // in readParser.
        if (!NStream::ReadTxtFile(NHelper::baseDirectory() + RES_SCRIPTS.first + parser.scriptName,
                                  parser.scriptText)) {
            reason = L"script " + parser.scriptName + L" cannot be read";
            return false;
        }
    }
    // Remembers fonts by file name for this call, so a thousand letters in one font ask the pool
    // once and share one pointer.
    std::unordered_map<std::wstring, std::shared_ptr<Font>> fonts;
    auto fontOf = [&](Letter& letter) {
        // The lookup creates a null entry for a new name, and the reference lets the pool fill
        // that entry directly. A missing pool counts as a failed load.
        auto& font = fonts[letter.fontFilename];
        if (!font && (!Core::fontPool || !Core::fontPool->getNewResource(
                                             font, std::wstring(RES_FONTS.first) + letter.fontFilename, false))) {
            font.reset();
            return false;
        }
        letter.font = font;
        return true;
    };
    // The first font that fails ends the work, and letters handled before it keep their fonts, so
    // the State is complete only on true.
    for (auto& entity : state.entities) {
        for (auto& line : entity.lines) {
            for (auto& letter : line) {
                if (!fontOf(letter)) {
                    reason = L"font " + letter.fontFilename + L" cannot be loaded";
                    return false;
                }
            }
        }
        for (auto& ruby : entity.ruby) {
            for (auto& letter : ruby.letters) {
                if (!fontOf(letter)) {
                    reason = L"font " + letter.fontFilename + L" cannot be loaded";
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace kst::SaveSlot
