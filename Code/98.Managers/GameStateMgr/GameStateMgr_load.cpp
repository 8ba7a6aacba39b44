// Loading a save slot: the file is read and checked as a whole first, and only a file that passes replaces
// the running game. Every entity is then made by the command that makes it in play, so that a loaded
// entity follows the same rules and defaults; what no command expresses is set on it directly.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>

#include <SFML/Graphics/Transformable.hpp>

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sound/NMusic.h"
#include "80.Obj/Sound/NSound.h"
#include "80.Obj/Sprite/NSprite.h"
#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "80.Obj/Trackbar/NTrackbar.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/GameStateMgr/GameStateMgr.h"
#include "98.Managers/GameStateMgr/SaveSlotReader.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "Interface/DLL.h"
#include "NovelState.h"

namespace kst::GameStateMgr {

namespace {

using SaveSlot::Attributes;

std::wstring keyword(const wchar_t* key) {
    return CCommandMgr::GetInstance()->getDisplayString(key);
}

// Gives the word the command goes by at present, so that a rebuilt action line reads as a script
// in the current language would write it. An unknown command falls back to the English word.
std::wstring commandWord(const wchar_t* english) {
    auto command = CCommandMgr::GetInstance()->getCommand(english);
    return command ? command->getTokenCommand() : std::wstring(english);
}

bool readSlotFile(const std::wstring& path, std::string& bytes) {
    // Opened as binary so that parseState gets the bytes as they stand, without newline
    // translation.
    std::ifstream file(NHelper::ws2s(path), std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Phase one: nothing of the game changes while the file is read and checked.
bool readAndCheck(const std::wstring& path, SaveSlot::State& state) {
    std::string bytes;
    // The starting text covers a failed readSlotFile, which has no way to give a reason; the two
    // later steps receive the string and can put their own in its place.
    std::wstring reason = L"the file cannot be read";
    // The steps stop at the first failure, so resources are loaded only for a state that parsed.
    if (readSlotFile(path, bytes) && SaveSlot::parseState(bytes.data(), bytes.size(), state, reason) &&
        SaveSlot::loadResources(state, reason)) {
        return true;
    }
    LogMgr::GetInstance()->Print(L"[loadSaveData] WARNING. savefile:%s refused: %s \n", path, reason);
    LogMgr::GetInstance()->Print(L"[loadSaveData] WARNING. savefile:%s does not exist or has an error \n", path);
    return false;
}

bool inEditorTestPlay() {
    const auto* vars = Core::CoreVars();
    return !vars->isApplication && vars->gameMode && Core::NovelStateCount() > 1;
}

// ---- parsers ----

void rebuildParsers(const SaveSlot::State& state) {
    // The main parser has to be fetched and handed over before CloseInstance, because GetInstance
    // gives a new manager afterwards.
    if (inEditorTestPlay()) {
        DLL::GetInstance()->keepEditorMainParser(ParserMgr::GetInstance()->MainParser());
    }
    ParserMgr::CloseInstance();
    auto* parsers = ParserMgr::GetInstance();
    // The order of the records is the order of the stack. Each parser is pushed first and then set
    // up through CurParser, which at that moment is the one just pushed.
    for (const auto& record : state.parsers) {
        parsers->PushNewParser(std::make_shared<Parser>(record.scriptName, record.scriptText, record.type));
        auto parser = parsers->CurParser();
        // Reading resumes behind the saved line: a readLine of 41 gives JumpToLine(42).
        parser->JumpToLine(record.readLine + 1);
        parser->setParserState(record.state);
        parser->pushScenarioMode(record.scenario);
    }
    KST_CHECK(static_cast<int>(state.parsers.size()) == parsers->getParserCount());
}

// ---- system variables ----

void restoreSysVars(const SaveSlot::State& state) {
    auto* vars = Core::SysVars();
    vars->clearColour.push(state.clearColour);
    vars->TextReadMethod = 0;
    CmdHandlers::ExecuteImageDefaultQuality({L"imageDefaultQuality", state.imageDefaultQuality});
    vars->curUseTextareaName.push(state.curUseTextareaName);
    // INT_MIN is the lowest bound an int can give, so older values are dropped from the very start
    // before the saved one is pushed.
    vars->textAutoWait.eraseFrom(INT_MIN);
    vars->textAutoWait.push(state.textAutoWait);
    vars->textAutoNewline.eraseFrom(INT_MIN);
    vars->textAutoNewline.push(state.textAutoNewline);

    // Works on a copy of the current table. A saved animation replaces one of the same name, names
    // the slot does not hold stay, and the merged table is pushed as one new value. The macros
    // below go the same way.
    AnimationTable animations = vars->animations.getCurrent();
    for (const auto& [name, tokens] : state.animations) {
        animations[name] = tokens;
    }
    vars->animations.push(std::move(animations));
    MacroTable macros = vars->macros.getCurrent();
    for (const auto& macro : state.macros) {
        macros.set(macro.pattern, macro.replacement, true);
    }
    vars->macros.push(std::move(macros));

    // Triggers are replaced as a whole, unlike the tables above: a key that the slot does not list
    // has no trigger after the load.
    vars->keyTriggers.clear();
    for (const auto& trigger : state.keyTriggers) {
        vars->keyTriggers[trigger.key] = trigger.trigger;
    }
    vars->mouseTriggers.clear();
    for (const auto& trigger : state.mouseTriggers) {
        vars->mouseTriggers[trigger.key] = trigger.trigger;
    }
    // This is a reference, so the saved records go straight into the current table. Equal names
    // are overwritten and other variables keep their values.
    auto& table = vars->variables.getCurrent();
    for (const auto& [name, record] : state.variables) {
        table[name] = record;
    }
}

// ---- making each entity by its command ----

std::wstring cameraToken(const Attributes& attributes) {
    // An entity seen through the camera gets an empty token, since only the exception has a word
    // of its own.
    return attributes.flag("incamera") ? L"" : keyword(L"CmdOptions_noCamera");
}

// Without repeat the token is empty but still takes its place in the list, so the sound commands
// get the same number of tokens either way.
std::wstring repeatToken(const Attributes& attributes) {
    return attributes.flag("repeat") ? keyword(L"CmdOptions_repeat") : L"";
}

// Inserts the picture through the same handler that a script's insert uses. Rotation, scale,
// colour and inversion are not passed here; restoreCommonState and restorePictureState set them
// afterwards.
void makePicture(const SaveSlot::Entity& saved) {
    const auto& a = saved.attributes;
    int layer = 0;
    NHelper::parseInt(saved.layer, layer);
    CmdHandlers::HandleCG_InsRm({}, saved.type, a.text("name"), a.text("imageFileName"), a.real("xPos"),
                                a.real("yPos"), layer, cameraToken(a));
    auto entity = CmdHandlers::getEntityWithName(a.text("name"));
    // The lookup can give nothing, or something other than a picture, such as the placeholder for
    // a script variable of the same name.
    if (!entity || (entity->getType() != NType::CHARACTER && entity->getType() != NType::BACKGROUND)) {
        return;
    }
    // Tweens left by the insert would go on changing values that are about to be restored. The
    // saved looping tweens are started later, by setTweenRelInfo.
    entity->clearTweens();
    if (auto* sprite = entity->getCurActiveEntity()) {
        sprite->setParentName(a.text("parent"));
    }
}

void makeTextbox(const SaveSlot::Entity& saved) {
    const auto& a = saved.attributes;
    // The tokens count by position, so the empty one between textShadow and textVertical must
    // stay, or the vertical flag and the text would each move up a place.
    CmdHandlers::InitTextarea({L"textbox", a.text("name"), a.text("xPos"), a.text("yPos"), saved.layer,
                               a.text("width"), a.text("height"), a.text("fontName"), a.text("fontSize"),
                               a.text("textSpeed"), a.text("textStyle"), a.text("textShadow"), L"",
                               a.text("textVertical"), a.text("text")},
                              true);
    if (a.has("skinFilename")) {
        // The skin command takes its scales as percent text, so a saved 50 is passed on as "50%".
        CmdHandlers::ExecuteTextboxSkin({L"textboxSkin", a.text("name"), a.text("skinFilename"), a.text("skin_xPos"),
                                         a.text("skin_yPos"), a.text("skin_scale.x") + L"%",
                                         a.text("skin_scale.y") + L"%"});
    }
    if (saved.type == NType::SYS_BACKLOG_TEXTBOX) {
        // A number that the slot lacks is passed as "0", so that no empty token stands where the
        // command expects a number.
        auto number = [&](const char* name) { return a.has(name) ? a.text(name) : std::wstring(L"0"); };
        CmdHandlers::ExecuteBacklogConfig({L"backlogConfig", a.text("name"), a.text("scroll_imagename"),
                                           number("scroll_x"), number("scroll_y"), number("scroll_height")});
    }
}

// The action tokens a saved button is made with.
TokenList buttonAction(const Attributes& a) {
    // A saved script line wins: triggerType is looked at only when there is no exec_line.
    if (a.has("exec_line")) {
        return NHelper::splitTokens(a.text("exec_line"), true);
    }
    switch (a.integer("triggerType")) {
    case BTN_TYPE_SAVE:
        return {commandWord(L"save"), a.text("slotNumber")};
    case BTN_TYPE_LOAD:
        return {commandWord(L"load"), a.text("slotNumber")};
    case BTN_TYPE_BACKLOG_VOICE_REPLAY: {
        const std::wstring& name = a.text("name");
        // The voice's number is the part of the name behind the marker: "backlog_btn12" gives the
        // action backlogVoiceReplay 12. A name without the marker gives a button with no action.
        const auto at = name.find(L"backlog_btn");
        if (at == std::wstring::npos) {
            return {};
        }
        return {L"backlogVoiceReplay", name.substr(at + std::wstring(L"backlog_btn").size())};
    }
    default:
        // An empty list adds nothing to the button's tokens, so the button is made without an
        // action.
        return {};
    }
}

// A command that takes a script line after the button's name, as a script writes it.
TokenList lineCommand(const wchar_t* word, const std::wstring& name, const std::wstring& line) {
    TokenList tokens = {word, name};
    const TokenList lineTokens = NHelper::splitTokens(line, true);
    tokens.insert(tokens.end(), lineTokens.begin(), lineTokens.end());
    return tokens;
}

void makeButton(const SaveSlot::Entity& saved) {
    const auto& a = saved.attributes;
    TokenList tokens = {L"button",    a.text("name"), a.text("untouched_img"), a.text("touched_img"),
                        a.text("clicked_img"), a.text("xPos"), a.text("yPos"), saved.layer};
    // An empty camera token is left out here, so that the action's first token directly follows
    // the layer.
    if (const auto camera = cameraToken(a); !camera.empty()) {
        tokens.push_back(camera);
    }
    const TokenList action = buttonAction(a);
    tokens.insert(tokens.end(), action.begin(), action.end());
    CmdHandlers::ExecuteButton(tokens, saved.type == NType::SYS_BUTTON, a.text("srcScriptName"));
    // The touch lines are set by commands that find the button by its name, so the button has to
    // exist first.
    if (!a.text("exec_line_touch").empty()) {
        CmdHandlers::ExecuteOnBtnTouch(lineCommand(L"onbtntouch", a.text("name"), a.text("exec_line_touch")));
    }
    if (!a.text("exec_line_notouch").empty()) {
        CmdHandlers::ExecuteOnBtnNotTouch(lineCommand(L"onbtnnottouch", a.text("name"), a.text("exec_line_notouch")));
    }
}

void makeSound(const SaveSlot::Entity& saved) {
    const auto& a = saved.attributes;
    if (saved.type == NType::SOUND_EFFECT) {
        CmdHandlers::ExecuteSoundEffect({L"sfx", a.text("name"), a.text("playFilename"), repeatToken(a)});
    } else {
        CmdHandlers::ExecuteBgVoice({L"bgv", a.text("name"), a.text("playFilename"), a.text("volume-var"),
                                     a.text("taboo-voice-prefix")});
    }
    auto sound = std::dynamic_pointer_cast<NSound>(CmdHandlers::getEntityWithName(a.text("name")));
    KST_CHECK(sound);
    // A saved volume of 0 or less is not applied; the sound then keeps the volume its command gave
    // it.
    if (sound && a.integer("volume") > 0) {
        sound->setVolume(static_cast<float>(a.integer("volume")), false);
    }
}

void makeMusic(const SaveSlot::Entity& saved) {
    const auto& a = saved.attributes;
    CmdHandlers::ExecuteBgm({L"bgm", a.text("playFilename"), repeatToken(a)});
    // The bgm command is given no name, so the music is looked up by its type.
    auto music = std::dynamic_pointer_cast<NMusic>(CmdHandlers::getEntityWithNType(NType::SYS_BACKGROUND_MUSIC));
    KST_CHECK(music);
    if (music && a.integer("volume") > 0) {
        music->setVolume(static_cast<float>(a.integer("volume")), false);
    }
}

// The slot keeps where the ball stands, not where the bar begins; the bar begins where the ball stands
// less the share of the bar that the variable's value takes, or a loaded bar would move along by that.
void makeTrackbar(const SaveSlot::Entity& saved) {
    const auto& a = saved.attributes;
    CmdHandlers::ExecuteTrackbar({L"trackbar", a.text("name"), a.text("xPos"), a.text("yPos"), saved.layer,
                                  a.text("width"), a.text("varName"), a.text("varMin"), a.text("varMax"),
                                  a.text("imageFileName")});
    auto bar = std::dynamic_pointer_cast<NTrackbar>(CmdHandlers::getEntityWithName(a.text("name")));
    double value = 0.0;
    // This needs the variables to be restored already. When the value is not a number the bar
    // stays where the command put it.
    if (!bar || !NHelper::parseDouble(CmdHandlers::getVariableValue(a.text("varName")), value)) {
        return;
    }
    const int low = a.integer("varMin");
    const int high = a.integer("varMax");
    // Equal limits would make the division below divide by zero.
    if (low == high) {
        return;
    }
    // With limits 0 and 100 and a value of 30 the share is 0.3. For a ball at x 160 on a bar of
    // width 200 the start is 160 - 60 = 100, and the range runs from 100 to 300.
    const double share = (value - std::min(low, high)) / std::abs(high - low);
    // Limits written the other way round, from 100 down to 0, turn the share about: a value of 30
    // then gives 0.7. The clamp keeps a value outside the limits from pushing the start beyond the
    // bar's own length.
    const double ratio = std::clamp(low <= high ? share : 1.0 - share, 0.0, 1.0);
    const int width = a.integer("width");
    const int start = static_cast<int>(std::lround(a.real("xPos") - ratio * width));
    bar->setHorizontalRange(start, start + width);
}

// Picks the maker by the saved type. The makers return nothing, so restoreEntity looks the entity
// up by name to learn whether it was made.
void makeEntity(const SaveSlot::Entity& saved) {
    const auto& a = saved.attributes;
    switch (saved.type) {
    case NType::CHARACTER:
    case NType::BACKGROUND:
        makePicture(saved);
        break;
    case NType::TEXTBOX:
    case NType::SYS_BACKLOG_TEXTBOX:
        makeTextbox(saved);
        break;
    case NType::BUTTON:
    case NType::SYS_BUTTON:
        makeButton(saved);
        break;
    case NType::SYS_TRACKBAR:
        makeTrackbar(saved);
        break;
    case NType::SYS_BACKGROUND_MUSIC:
        makeMusic(saved);
        break;
    case NType::SOUND_EFFECT:
    case NType::SOUND_BGVOICE:
        makeSound(saved);
        break;
    case NType::MOVIE: {
        TokenList tokens = {L"movie",       a.text("name"),  a.text("playFilename"), a.text("xPos"),
                            a.text("yPos"), saved.layer,     a.text("width"),        a.text("height")};
        // The repeat word is the last token of the movie command and is added only when it is set.
        if (a.flag("repeat")) {
            tokens.push_back(keyword(L"CmdOptions_repeat"));
        }
        CmdHandlers::ExecuteMovie(tokens);
        break;
    }
    default:
        LogMgr::GetInstance()->Print(L"WARNING: (Core::loadSaveData) ntype:%i not loaded \n",
                                     static_cast<int>(saved.type));
        break;
    }
}

// ---- what no command expresses ----

// A colour tween keeps -1 (the current value) and -2 (left alone) for the channels it does not set;
// going back to its start must leave those channels as they are, not make them 255 or 254.
Tween::Values startValuesFor(NEntity& entity, const SaveSlot::LoopingTween& tween) {
    Tween::Values values = tween.initVals;
    if (tween.type == TweenType::Colour) {
        const sf::Color colour = entity.getColor();
        const float current[] = {float(colour.r), float(colour.g), float(colour.b), float(colour.a)};
        // With a current colour of (10, 20, 30, 40), start values of {-1, 0, -2, 255} become {10,
        // 0, 30, 255}. A 0 is a real channel value and is kept. The double bound allows for a list
        // of fewer than four values.
        for (std::size_t i = 0; i < values.size() && i < 4; ++i) {
            if (values[i] < 0.f) {
                values[i] = current[i];
            }
        }
    }
    return values;
}

// Each looping tween starts again from its saved start values, for this entity alone.
void setTweenRelInfo(const std::vector<SaveSlot::LoopingTween>& tweens, const std::shared_ptr<NEntity>& entity) {
    KST_CHECK(entity);
    if (!entity) {
        return;
    }
    auto* tweenMgr = CTweenMgr::GetInstance();
    for (const auto& tween : tweens) {
        // A shader tween has no values to go back to; asking would only report an unknown kind.
        if (tween.type != TweenType::Shader) {
            // The start values go in before the loop command runs, so that the loop begins from
            // them and not from wherever the entity stood when it was saved.
            tweenMgr->setEntityValues(entity.get(), tween.type, startValuesFor(*entity, tween));
        }
        // The override lives to the end of this round and holds the command to this entity;
        // otherwise the command would choose its targets from its own tokens.
        CTweenMgr::TargetOverride only(entity);
        CmdHandlers::ExecuteLoop(tween.command);
    }
}

void restoreCommonState(const SaveSlot::Entity& saved, const std::shared_ptr<NEntity>& entity) {
    auto* tweenMgr = CTweenMgr::GetInstance();
    sf::Transformable* transformable = tweenMgr->getTransformable(entity.get());
    // An entity without a transformable is done here, and that includes its looping tweens.
    if (!transformable) {
        return;
    }
    const auto& a = saved.attributes;
    // The origin comes first, because SFML places, turns and scales an object about it. The saved
    // position is set after it, so a shift made by the centring does not last.
    if (a.flag("centerOrigin")) {
        tweenMgr->centreOrigin(entity.get());
    }
    transformable->setPosition(static_cast<float>(a.real("xPos")), static_cast<float>(a.real("yPos")));
    transformable->setRotation(static_cast<float>(a.real("rotation")));
    transformable->setScale(static_cast<float>(a.real("scale.x")), static_cast<float>(a.real("scale.y")));
    entity->setInCamera(a.flag("incamera"));
    // The cast keeps the low eight bits: 255 stays 255, but 256 would become 0.
    auto channel = [&](const char* name) { return static_cast<sf::Uint8>(a.integer(name)); };
    entity->setColor(sf::Color(channel("r"), channel("g"), channel("b"), channel("a")));
    if (!a.text("shader-frag").empty()) {
        // The handler is called directly, so token 0, the place of the command word, can stay
        // empty. The shader's variables follow as separate tokens.
        TokenList tokens = {L"", a.text("name"), a.text("shader-frag")};
        const TokenList vars = NHelper::splitTokens(a.text("shader-frag-vars"), false);
        tokens.insert(tokens.end(), vars.begin(), vars.end());
        CTweenMgr::TargetOverride only(entity);
        CmdHandlers::ExecuteShaderEffect(tokens, false);
    }
    // The tweens come after the plain values, since startValuesFor reads the entity's colour,
    // which by now is the saved one. Start values of a tween then replace what was set above.
    setTweenRelInfo(saved.tweens, entity);
    // Script commands get this mark from NovelCommand::Execute. The load calls handlers and
    // setters directly, so it has to set the mark itself.
    Core::markFrameChanged();
}

void restorePictureState(const Attributes& a, const std::shared_ptr<NEntity>& entity) {
    // One override serves both calls, so each inverse acts on this picture alone.
    CTweenMgr::TargetOverride only(entity);
    if (a.flag("invertedVer")) {
        CmdHandlers::ExecuteInverse({L"inverse", a.text("name"), keyword(L"CmdOptions_up.down")});
    }
    if (a.flag("invertedHor")) {
        CmdHandlers::ExecuteInverse({L"inverse", a.text("name"), keyword(L"CmdOptions_left.right")});
    }
}

void restoreButtonState(const Attributes& a, const std::shared_ptr<NEntity>& entity) {
    auto button = std::dynamic_pointer_cast<NButton>(entity);
    if (!button) {
        return;
    }
    const std::wstring& name = a.text("name");
    if (a.has("btnText")) {
        // The quotes mark the label as quoted text, as a script line would write it.
        CmdHandlers::ExecuteBtnText(
            {L"btnText", name, a.text("btnTextFont"), a.text("btnTextFontSize"), L"\"" + a.text("btnText") + L"\""});
        if (auto label = button->getCurActiveEntity()->label) {
            if (auto* text = label->getCurActiveSText()) {
                // The style is set on the label's face before the text is pushed again, so that
                // the new text can take it up. The alignment comes last, since it depends on the
                // finished label.
                text->getFace().setStyle(static_cast<unsigned>(a.integer("btnTextStyle")));
            }
            label->PushNewText(a.text("btnText"), false);
            button->alignText();
        }
    }
    CmdHandlers::ExecuteBtnTouchArea({L"btnTouchArea", name, a.text("touchArea:left"), a.text("touchArea:top"),
                                      a.text("touchArea:width"), a.text("touchArea:height")});
    auto* state = button->getCurActiveEntity();
    // Slot 0 holds the touch sound and slot 1 the click sound. Both get a string even when no
    // sound was saved, so neither pointer is null.
    state->sounds[0] = std::make_shared<const std::wstring>(a.text("touched_sfx"));
    state->sounds[1] = std::make_shared<const std::wstring>(a.text("clicked_sfx"));
}

std::shared_ptr<Face> makeLetter(const SaveSlot::Letter& saved, const Face& base, bool withBase) {
    // The copy brings along whatever the slot does not hold for a letter, such as settings made on
    // the box's own face.
    auto face = std::make_shared<Face>(base);
    face->setFont(saved.font);
    face->setCharacter(saved.character);
    face->setCharacterSize(saved.fontSize);
    face->setStyle(saved.style);
    // Letters of the text lines have a saved base position, while ruby letters are made without
    // one.
    if (withBase) {
        face->setBasePosition(saved.basePosition);
    }
    // The font, character, size and style decide the glyph, so they must be set before this. The
    // origin is put at the middle of the glyph in whole pixels: a glyph 15 wide and 20 high gives
    // (7, 10). The position set next is therefore that of the letter's middle.
    if (const Glyph* glyph = face->getGlyph()) {
        face->setOrigin(std::floor(static_cast<float>(glyph->textureRect.width) / 2.0f),
                        std::floor(static_cast<float>(glyph->textureRect.height) / 2.0f));
    }
    face->setPosition(saved.position);
    face->setFillColor(saved.colour);
    return face;
}

void restoreRuby(const SaveSlot::Entity& saved, sTextbox& state) {
    state.getRubyBoxes().clear();
    for (const auto& ruby : saved.ruby) {
        auto box = std::make_shared<NTextbox>(NType::TEXTBOX, L"", 0, 0, -1);
        sTextbox* rubyState = box->getCurActiveSText();
        // A ruby box is drawn only with a font of its own, as the layout gives it.
        rubyState->setFont(ruby.letters.empty() ? state.getFont() : ruby.letters.front().font);
        for (const auto& letter : ruby.letters) {
            // Each ruby letter becomes a line of its own that holds a single face.
            rubyState->getLines().push_back({makeLetter(letter, rubyState->getFace(), false)});
        }
        // The index of the word's last letter is the key, so a second ruby with the same index
        // replaces the first.
        state.getRubyBoxes()[ruby.wordFinalIdx] = box;
    }
}

void restoreTextState(const SaveSlot::Entity& saved, const std::shared_ptr<NEntity>& entity) {
    auto box = std::dynamic_pointer_cast<NTextbox>(entity);
    sTextbox* state = box ? box->getCurActiveSText() : nullptr;
    KST_CHECK(state);
    if (!state) {
        return;
    }
    const auto& a = saved.attributes;
    auto channel = [&](const char* name) { return static_cast<sf::Uint8>(a.integer(name)); };
    // The slot gives three channels for the shadow; its alpha is fixed at 255.
    state->setShadow(a.integer("textShadow"),
                     sf::Color(channel("textShadow:r"), channel("textShadow:g"), channel("textShadow:b"), 255));
    state->setTextLineSize(a.integer("textLineSize"));
    state->setAlignment(a.integer("textAlignment"));
    if (a.has("waitIconFilename")) {
        state->loadTextWaitIconFromFile(a.text("waitIconFilename"));
    }
    // InitTextarea was given the plain text, so the box may already have lines of its own. They
    // make way for the saved letters, which carry their exact fonts, colours and positions.
    state->getLines().clear();
    for (const auto& line : saved.lines) {
        state->getLines().emplace_back();
        for (const auto& letter : line) {
            state->getLines().back().push_back(makeLetter(letter, state->getFace(), true));
        }
    }
    restoreRuby(saved, *state);
    // Called last, when both the lines and the ruby boxes are in place.
    box->finishFlow();
}

void restoreKindState(const SaveSlot::Entity& saved, const std::shared_ptr<NEntity>& entity) {
    // Goes by the type of the entity that was found, not by the saved type, so each restorer gets
    // the kind it works on. Sounds, movies and trackbars need nothing more.
    switch (entity->getType()) {
    case NType::CHARACTER:
    case NType::BACKGROUND:
        restorePictureState(saved.attributes, entity);
        break;
    case NType::BUTTON:
    case NType::SYS_BUTTON:
        restoreButtonState(saved.attributes, entity);
        break;
    case NType::TEXTBOX:
    case NType::SYS_BACKLOG_TEXTBOX:
        restoreTextState(saved, entity);
        break;
    default:
        break;
    }
}

// Once the running game is gone the load goes through to its end: a piece that fails (a handler that
// throws on a file it did not foresee) is skipped and logged, as the dispatcher does with a script line.
template <class Step> void guarded(const std::wstring& piece, Step step) {
    // What the step did before it threw stays done; nothing is rolled back. A piece can therefore
    // be left half restored, and the load goes on with the next one.
    try {
        step();
    } catch (const std::exception& failure) {
        LogMgr::GetInstance()->Print(L"WARNING. [loadSaveData] %s skipped: %s \n", piece,
                                     NHelper::s2ws(failure.what()));
    } catch (...) {
        LogMgr::GetInstance()->Print(L"WARNING. [loadSaveData] %s skipped: unknown exception \n", piece);
    }
}

void restoreEntity(const SaveSlot::Entity& saved) {
    makeEntity(saved);
    // The makers report no failure, so a command that made nothing shows up here as a null entity
    // and the rest is skipped.
    auto entity = CmdHandlers::getEntityWithName(saved.attributes.text("name"));
    // A script variable of that name shadows the entity: the placeholder is no entity to restore.
    if (!entity || entity == CmdHandlers::variablePlaceholder()) {
        return;
    }
    restoreCommonState(saved, entity);
    restoreKindState(saved, entity);
}

void restoreEntities(const SaveSlot::State& state) {
    for (const auto& saved : state.entities) {
        // Each entity has a guard of its own, so one that throws does not take the others with it.
        guarded(L"entity " + saved.attributes.text("name"), [&] { restoreEntity(saved); });
    }
}

// ---- system entities ----

void restoreBacklog(const Attributes& a) {
    // The configuration names a textbox, so the entities have to be made before this runs. Without
    // a name only the recording flag below is restored.
    if (!a.text("useTextbox").empty()) {
        auto number = [&](const char* name) { return a.has(name) ? a.text(name) : std::wstring(L"0"); };
        CmdHandlers::ExecuteBacklogConfig({L"backlogConfig", a.text("useTextbox"), a.text("scrollbarImage"),
                                           number("scrollbar.x"), number("scrollbar.y"), number("scrollbar.height"),
                                           a.text("voice-normal"), a.text("voice-touched")});
    }
    if (auto backlog = Core::Entities()->pBacklog) {
        backlog->setLineRecording(a.flag("m_backlog_line_record"));
    }
}

// Without a saved camera the fresh camera of the reset stays as it is.
void restoreCamera(const SaveSlot::State& state) {
    KST_CHECK(Core::Entities()->pCamera);
    CmdHandlers::ExecuteCameraReset({});
    // Fetched after the reset, because a pointer taken earlier could still refer to the camera
    // from before it.
    auto camera = Core::Entities()->pCamera;
    if (!state.hasCamera || !camera) {
        return;
    }
    const auto& a = state.camera.attributes;
    if (auto* transformable = CTweenMgr::GetInstance()->pushGetTransformable(camera.get())) {
        transformable->setPosition(static_cast<float>(a.real("xPos")), static_cast<float>(a.real("yPos")));
        transformable->setRotation(static_cast<float>(a.real("rotation")));
        transformable->setScale(static_cast<float>(a.real("scale.x")), static_cast<float>(a.real("scale.y")));
    }
    setTweenRelInfo(state.camera.tweens, camera);
}

void restoreMouseCursor(const SaveSlot::State& state) {
    if (state.hasMouseCursor) {
        CmdHandlers::ExecuteMouseCursor({L"mouseCursor", state.mouseCursorImage});
        return;
    }
    // With no saved cursor the old game's cursor must not live on: an empty image name becomes the
    // current one, and a bare sprite takes the place of the old object.
    Core::SysVars()->mouseCursorImage.push(L"");
    Core::Entities()->mouseCursor = std::make_shared<NSprite>(NType::SYS_MOUSE_CURSOR, L"__sysMouseCursor", -1);
}

// ---- running on ----

// Each sub-script reads on from its saved line to its end. A round that neither reads a line nor pops a
// parser would repeat for ever, so it ends the step.
void runSubScriptsToTheirEnd() {
    auto* parsers = ParserMgr::GetInstance();
    // The main parser, the last one left, is not run here.
    while (parsers->getParserCount() > 1) {
        // Holding the pointer keeps the parser alive even if it is popped during the round, so the
        // comparison below is made with a live object.
        auto current = parsers->CurParser();
        const int count = parsers->getParserCount();
        const int line = current->getCurLine();
        // The state is set again in every round, as a saved state, or one set by the last line
        // read, could keep the script from going on.
        current->setParserState(ParserState::PARSE_CONT);
        parsers->AutoContScript_ifNeeded();
        // Fetched anew, since the old pointer would be stale if the lines just read had closed the
        // manager.
        parsers = ParserMgr::GetInstance();
        // All three have to be unchanged to count as no progress. If one sub-script ends and
        // another starts, the count is the same but the parser differs, so the loop goes on.
        if (parsers->getParserCount() == count && parsers->CurParser() == current && current->getCurLine() == line) {
            LogMgr::GetInstance()->Print(L"WARNING. [loadSaveData] sub-script %s reads no further at line %i: "
                                         L"%i parsers left \n",
                                         current->getScriptName(), line, count);
            return;
        }
    }
}

void finishLoad(std::chrono::steady_clock::time_point start) {
    Core::ClearLineFunctions();
    guarded(L"the two updates", [] {
        Core::UpdateEngine(false, true);
        Core::UpdateEngine(false, true);
    });
    CalcTimePassed(start, L"[execLoad]");
    guarded(L"releasing unused memory", [] { CmdHandlers::ReleaseUnusedMemory({}); });
    // Normal again only at the very end: until here loadSaveData refuses any load that a trigger
    // or a sub-script asks for. The guards above make sure that an exception in those steps cannot
    // leave the engine in the loading state.
    Core::CoreVars()->engineState = EngineState::ENGINE_NORMAL;
}

} // namespace

// Runs in a fixed order: mark the engine as loading, check the file, clear the running game, then
// rebuild parsers, variables, entities and system entities, and last let the sub-scripts run on.
// Later steps lean on earlier ones, so they cannot be moved freely.
void loadSaveData(const std::wstring& stem) {
    auto* vars = Core::CoreVars();
    if (vars->engineState != EngineState::ENGINE_NORMAL || !Core::SysVars()) {
        LogMgr::GetInstance()->Print(L"WARNING. [loadSaveData] refused while the engine state is %i. stem:%s \n",
                                     static_cast<int>(vars->engineState), stem);
        return;
    }
    vars->engineState = EngineState::ENGINE_LOADING;
    const auto start = std::chrono::steady_clock::now();
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() > 0) {
        // The old main parser is dropped in rebuildParsers, so its read-line record is saved while
        // it still exists. This happens even if the file is then refused.
        parsers->MainParser()->SaveCurReadlineTracker();
    }

    SaveSlot::State state;
    if (!readAndCheck(Core::SysVars()->writeDirectory + stem + L".xml", state)) {
        // Without this a refused file would leave the engine in the loading state, and every later
        // load would be turned away.
        vars->engineState = EngineState::ENGINE_NORMAL;
        return;
    }

    auto& log = *LogMgr::GetInstance();
    log.Print(L"\nLOAD STARTED \n");
    // The old entities go before the new ones are made, so that a saved name cannot meet an entity
    // of the old game.
    CObjMgr::GetInstance()->RemoveEntities();
    // A new object, so that no lines recorded by the old game stay in the backlog; restoreBacklog
    // sets it up later.
    Core::Entities()->pBacklog = std::make_shared<NBacklog>();
    rebuildParsers(state);
    // The variables have to be back before the entities, because makeTrackbar reads the value of
    // its variable to place the bar.
    guarded(L"the system variables", [&] { restoreSysVars(state); });
    restoreEntities(state);
    guarded(L"the backlog", [&] { restoreBacklog(state.backlog); });
    guarded(L"the camera", [&] { restoreCamera(state); });
    guarded(L"the mouse cursor", [&] { restoreMouseCursor(state); });
    // The counterpart of the save at the start, now on the main parser that rebuildParsers made.
    ParserMgr::GetInstance()->MainParser()->LoadCurReadlineTracker();
    log.Print(L"LOAD COMPLETE \n\n");
    // The sub-scripts run only now, so that their lines act on the restored scene and are not
    // overwritten by a later step of the load.
    guarded(L"the sub-scripts", runSubScriptsToTheirEnd);
    finishLoad(start);
}

} // namespace kst::GameStateMgr
