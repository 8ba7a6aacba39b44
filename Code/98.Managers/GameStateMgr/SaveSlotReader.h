#pragma once
// The reading half of a save slot's state file: the whole file is parsed and checked into plain data
// before the running game is touched, so that a damaged or hand-made file is refused as a whole and the
// game goes on as it was.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SFML/Graphics/Color.hpp>
#include <SFML/System/Vector2.hpp>

#include "80.Obj/Entity/NType.h"
#include "98.Managers/InputMgr/InputTrigger.h"
#include "98.Managers/TweenMgr/Tween.h"
#include "98.Managers/VarParser/VarRecord.h"
#include "Script/ParserState.h"
#include "Utility/NHelper.h"

namespace pugi {
class xml_node;
}

namespace kst {

class Font;

namespace SaveSlot {

// The attributes of one element as the file holds them. A missing attribute reads as the empty text;
// numbers were checked when the file was read.
class Attributes {
public:
    void read(const pugi::xml_node& node);
    bool has(const char* name) const { return m_values.count(name) != 0; }
    const std::wstring& text(const char* name) const;
    bool flag(const char* name) const;
    double real(const char* name) const;
    int integer(const char* name) const;
    void erase(const char* name);

private:
    std::unordered_map<std::string, std::wstring> m_values;
};

struct Letter {
    wchar_t character = 0;
    std::wstring fontFilename;
    std::shared_ptr<Font> font; // loaded while the file is checked
    sf::Vector2f basePosition;
    sf::Vector2f position;
    unsigned fontSize = 0;
    unsigned style = 0;
    sf::Color colour;
};

struct Ruby {
    int wordFinalIdx = 0;
    std::vector<Letter> letters;
};

// A looping tween: the loop line that starts it again and the values it starts from.
struct LoopingTween {
    TokenList command; // "loop", the type, the tween command's tokens
    TweenType type = TweenType::Move;
    Tween::Values initVals;
};

struct Entity {
    std::wstring layer; // the layer's number as written
    NType type = NType::UNDEFINED;
    Attributes attributes;
    std::vector<std::vector<Letter>> lines;
    std::vector<Ruby> ruby;
    std::vector<LoopingTween> tweens;
};

struct ParserRecord {
    std::wstring scriptName;
    std::wstring scriptText; // read while the file is checked
    int readLine = 0;
    ScriptType type = ScriptType::MAIN;
    ParserState state = ParserState::PARSE_FIN;
    bool scenario = false;
};

struct Trigger {
    int key = 0;
    InputTrigger trigger;
};

struct Macro {
    std::wstring pattern;
    std::wstring replacement;
};

struct Camera {
    Attributes attributes;
    std::vector<LoopingTween> tweens;
};

struct State {
    std::vector<ParserRecord> parsers;
    sf::Color clearColour;
    std::wstring imageDefaultQuality;
    std::wstring curUseTextareaName;
    int textAutoWait = 0;
    bool textAutoNewline = false;
    std::vector<std::pair<std::wstring, TokenList>> animations;
    std::vector<Macro> macros;
    std::vector<Trigger> keyTriggers;
    std::vector<Trigger> mouseTriggers;
    std::vector<std::pair<std::wstring, VarRecord>> variables;
    std::vector<Entity> entities;
    Attributes backlog;
    bool hasCamera = false;
    Camera camera;
    bool hasMouseCursor = false;
    std::wstring mouseCursorImage;
};

// Parses and checks a state file's bytes without touching the game or the disk. False with the reason
// of the first fault found. Lines that would run inline Lua are dropped here, each with a warning.
bool parseState(const char* bytes, std::size_t size, State& state, std::wstring& reason);
// Reads what the parsed state names: the scripts of its parsers and the fonts of its letters. False with
// the reason when one of them cannot be had.
bool loadResources(State& state, std::wstring& reason);
// Whether a resource name stays inside the game: relative, without a ".." step and without NUL.
bool isRelativeResourceName(const std::wstring& name);

} // namespace SaveSlot
} // namespace kst
