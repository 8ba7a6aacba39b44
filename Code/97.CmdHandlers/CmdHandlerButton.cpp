// The button and trackbar commands: buttons and sliders made, renewed and configured from script lines.
#include <algorithm>

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Text/NTextbox.h"
#include "80.Obj/Text/sTextbox.h"
#include "80.Obj/Trackbar/NTrackbar.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "98.Managers/VarParser/VarParser.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::CmdHandlers {

namespace {

bool isButtonType(NType type) {
    return type == NType::BUTTON || type == NType::SYS_BUTTON;
}

std::wstring option(const wchar_t* name) {
    return CCommandMgr::GetInstance()->getDisplayString(std::wstring(L"CmdOptions_") + name);
}

// Gives an empty word when the command is not registered, which isKeyword then refuses to match.
std::wstring commandWord(const wchar_t* englishWord) {
    auto command = CCommandMgr::GetInstance()->getCommand(englishWord);
    return command ? command->getTokenCommand() : L"";
}

// The empty check keeps a missing keyword from matching an empty token.
bool isKeyword(const std::wstring& token, const std::wstring& keyword) {
    return !keyword.empty() && token == keyword;
}

int currentReadLine() {
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() == 0) {
        return -1;
    }
    auto parser = parsers->CurParser();
    return parser ? parser->getCurLine() : -1;
}

// The "0" form of the command word: the button starts transparent, ready for a fade-in.
bool startsTransparent(const TokenList& tokens) {
    return !tokens.empty() && !tokens[0].empty() && tokens[0].back() == L'0';
}

// A new state for the line that keeps nothing of the previous line's look.
void renewButton(NButton& button, int line) {
    // The new state is pushed first, so the resets below do not fall on the state of an earlier
    // line.
    button.pushGetNewActiveEntity(line);
    button.setColor(sf::Color(255, 255, 255, 255));
    button.getTweens() = LineStateMap<Tween>{Tween()};
    CTweenMgr::setOriginKeepPosition(button.getCurActiveEntity(), sf::Vector2f(0.0f, 0.0f));
    button.setDead(false);
    button.setState(BTN_NONE);
}

// Fills five names, three images then two sounds, from the current defaults and lets the tokens
// between the button's name and its x replace them from the front. A false result makes
// ExecuteButton put the old state back.
bool loadButtonResources(NButton& button, const TokenList& tokens, int positionIndex) {
    ButtonDefaults names{};
    if (auto* sysVars = Core::SysVars()) {
        names = sysVars->buttonDefaults.getCurrent();
    }
    for (auto& name : names) {
        // A default that was never given reaches the loaders as the word none instead of as empty
        // text.
        if (name.empty()) {
            name = L"none";
        }
    }
    // Token 2 goes to slot 0. With positionIndex 4, tokens 2 and 3 replace the first two images,
    // and the third image and both sounds keep their defaults.
    for (int i = 2; i < positionIndex; ++i) {
        names[static_cast<std::size_t>(i - 2)] = NHelper::unquote(tokens[static_cast<std::size_t>(i)]);
    }
    auto& log = *LogMgr::GetInstance();
    if (!button.loadImages(names[0], names[1], names[2])) {
        log.Print(L"ERROR. (ExecuteButton) loadImages FAILED. \n");
        return false;
    }
    if (!button.loadSounds(names[3], names[4])) {
        log.Print(L"ERROR. (ExecuteButton) loadSounds FAILED. \n");
        return false;
    }
    if (positionIndex > 5) {
        log.Print(L"\nERROR. (ExecuteButton) xPosIdx:%i invalid \n", positionIndex);
        return false;
    }
    return true;
}

// The bounds are tested before the token is read, and `value` is left alone when there is no next
// token or it is not a number.
bool nextIsNumber(const TokenList& tokens, std::size_t index, int& value) {
    return index + 1 < tokens.size() && NHelper::isNumber(tokens[index + 1]) &&
           NHelper::parseInt(tokens[index + 1], value);
}

} // namespace

// The cast relies on both button types being NButton objects, which is why the type is tested
// first. A failed lookup is logged here, so callers only have to return on null.
std::shared_ptr<NButton> getButtonWithName(const std::wstring& name) {
    auto entity = getEntityWithName(name);
    if (entity && isButtonType(entity->getType())) {
        return std::static_pointer_cast<NButton>(entity);
    }
    LogMgr::GetInstance()->Print(L"\nERROR. (getButtonWithName) button:'%s' does not exist \n", name);
    return nullptr;
}

// Decides what a click does from the tokens starting at `index`. It returns false when a known
// type lacks the argument it needs, and the caller then restores the former state and type.
bool setButtonType(NButton& button, const TokenList& tokens, std::size_t index) {
    const bool hasToken = index < tokens.size();
    const std::wstring type = hasToken ? tokens[index] : L"";
    const std::wstring none = option(L"none");
    if (hasToken && !isKeyword(type, none) && type != L"backlogVoiceReplay") {
        LogMgr::GetInstance()->Print(
            L"btn-type:%s is not a button default type. will use parser. (curline:%i) \n", type,
            currentReadLine());
        // Script is the starting assumption: the rest of the line becomes the click line, and the
        // table below overrides the type when the first word is a built-in one. A word that
        // matches nothing there keeps this type.
        button.setButtonType(BTN_TYPE_SCRIPT);
        button.setOnClick(NHelper::joinTokens(TokenList(tokens.begin() + static_cast<long>(index), tokens.end())));
    }
    if (!hasToken || isKeyword(type, none)) {
        button.setButtonType(BTN_TYPE_NONE);
        return true;
    }
    int number = 0;
    if (type == L"backlogVoiceReplay") {
        if (!nextIsNumber(tokens, index, number)) {
            return false;
        }
        // The number after the word is the backlog line whose voice the button replays, so the
        // type cannot be set without it.
        button.setButtonType(BTN_TYPE_BACKLOG_VOICE_REPLAY);
        button.setBacklogLineIndex(number);
        return true;
    }
    struct Kind {
        const wchar_t* command;
        ButtonType type;
        // True where the number is a save slot to store. For the other kinds the number must be
        // present but is not stored separately; it remains in the click line joined above.
        bool slot;
    };
    static const Kind kinds[] = {
        {L"save", BTN_TYPE_SAVE, true},
        {L"load", BTN_TYPE_LOAD, true},
        {L"savedelete", BTN_TYPE_SAVEDELETE, true},
        {L"textProgress", BTN_TYPE_TEXT_PROGRESS, false},
        {L"textSkipMode", BTN_TYPE_TEXT_SKIP_MODE, false},
        {L"screen", BTN_TYPE_SCREEN, false},
    };
    for (const auto& kind : kinds) {
        // The table holds the names getCommand looks up, and the comparison uses the word that
        // command reports, so a script is matched by its own command words.
        if (isKeyword(type, commandWord(kind.command))) {
            if (!nextIsNumber(tokens, index, number)) {
                return false;
            }
            button.setButtonType(kind.type);
            if (kind.slot) {
                button.setSaveSlotNo(number);
            }
            return true;
        }
    }
    if (isKeyword(type, commandWord(L"voicePlayType"))) {
        // Unlike the kinds in the table, this one accepts any following token, not just a number.
        if (index + 1 >= tokens.size()) {
            return false;
        }
        button.setButtonType(BTN_TYPE_VOICE_PLAY_TYPE);
    }
    return true;
}

// The number of file names varies, so everything is located from the first number, which is x. In
// `button b1 "a.png" "b.png" 100 50 2 save 3` that index is 4, the layer is token 6 and the type
// starts at token 7. A new button is registered only after its files and type have been accepted.
void ExecuteButton(const TokenList& tokens, bool system, const std::wstring& scriptName) {
    const int positionIndex = NHelper::findFirstNumber(tokens);
    // An index below 2 leaves no place for the command word and the name, so a button whose name
    // is itself a number is refused. Three tokens are needed from the index on: x, y and layer.
    if (positionIndex < 2 || tokens.size() < static_cast<std::size_t>(positionIndex) + 3) {
        return;
    }
    const auto at = static_cast<std::size_t>(positionIndex);
    if (!NHelper::areNumbers(TokenList(tokens.begin() + positionIndex, tokens.begin() + positionIndex + 3))) {
        return;
    }
    Core::ActivateRenderWindow();
    const int line = Core::getMainParserLine();
    int layer = 0;
    NHelper::parseInt(tokens[at + 2], layer);
    const std::wstring& name = tokens[1];

    std::shared_ptr<NEntity> entity = getEntityWithName(name);
    // Must come before the cast further down, which is valid only for the two button types.
    if (entity && !isButtonType(entity->getType())) {
        LogMgr::GetInstance()->Print(
            L"\nERROR. (ExecuteButton) entity:'%s' is already assigned to an entity of type:%s \n", name,
            entity->getNTypeString());
        return;
    }
    std::shared_ptr<NButton> button;
    const bool renewed = entity != nullptr;
    if (renewed) {
        button = std::static_pointer_cast<NButton>(entity);
        renewButton(*button, line);
    } else {
        button = std::make_shared<NButton>(system ? NType::SYS_BUTTON : NType::BUTTON, name, layer, line, system);
    }
    sButton* state = button->getCurActiveEntity();
    // Copied by value before the state is blanked, because `restore` needs the contents and not a
    // pointer to the same object.
    const sButton previous = *state;
    const ButtonType previousType = button->getButtonType();
    *state = sButton();

    std::size_t next = at + 3;
    // The two options are read in this order only. Written the other way round, the second one
    // would be taken as the start of the button's type.
    if (next < tokens.size() && isKeyword(tokens[next], option(L"ignoreTrans"))) {
        button->setIgnoreTransparent(true);
        ++next;
    }
    if (next < tokens.size() && isKeyword(tokens[next], option(L"noCamera"))) {
        button->setInCamera(false);
        ++next;
    }
    // This sees the type from before the current line, as setButtonType runs later. A renewed
    // replay button therefore keeps the script name it had.
    if (button->getButtonType() != BTN_TYPE_BACKLOG_VOICE_REPLAY) {
        button->setScriptName(scriptName.empty() ? NButton::currentParserScriptName() : scriptName);
    }
    double x = 0.0;
    double y = 0.0;
    NHelper::parseDouble(tokens[at], x);
    NHelper::parseDouble(tokens[at + 1], y);
    state->setPosition(static_cast<float>(x), static_cast<float>(y));

    auto restore = [&] {
        *button->getCurActiveEntity() = previous;
        button->setButtonType(previousType);
    };
    // The files come first: if they fail, setButtonType is not run at all.
    if (!loadButtonResources(*button, tokens, positionIndex) || !setButtonType(*button, tokens, next)) {
        restore();
        return;
    }
    // Done after the state was blanked and loaded, so neither step can undo the transparency.
    if (startsTransparent(tokens)) {
        button->setColor(sf::Color(255, 255, 255, 0));
    }
    button->refreshState();
    Core::markFrameChanged();
    if (!renewed) {
        std::shared_ptr<NEntity> registered = button;
        InsNovelEntity(registered, layer, name);
    }
}

void ExecuteButtonBasicRes(const TokenList& tokens) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || tokens.size() < 4) {
        return;
    }
    ButtonDefaults names{};
    // Tokens 1 to 5 fill slots 0 to 4. The three images are required by the size check above; a
    // sound left out is stored empty and later becomes none in loadButtonResources.
    for (std::size_t i = 1; i < 6; ++i) {
        names[i - 1] = i < tokens.size() ? NHelper::unquote(tokens[i]) : L"";
    }
    // Erasing comes before the push, so running the same line again replaces its defaults instead
    // of stacking a second set.
    sysVars->buttonDefaults.eraseFrom(Core::getMainParserLine());
    sysVars->buttonDefaults.push(names);
    LogMgr::GetInstance()->Print(L"[ExecuteButtonBasicRes] updated. untouched-img:%s touched-img:%s, "
                                 L"clicked-img:%s, touched-sound:%s, clicked-sound:%s \n",
                                 names[0], names[1], names[2], names[3], names[4]);
}

namespace {

// The length test matters for a lone quote mark, which is both the first and the last character.
bool isQuoted(const std::wstring& token) {
    return token.size() >= 2 && token.front() == L'"' && token.back() == L'"';
}

// A label's text state: shown at once in the button's colour, letter size and pitch both the size.
void styleLabel(sTextbox& text, const std::wstring& font, int size, const sf::Color& colour) {
    text.loadFont(font);
    text.getFace().setCharacterSize(static_cast<unsigned>(size));
    text.setTextLineSize(size);
    text.getFace().setStyle(0);
    text.setShadow(1, sf::Color(0, 0, 0, 255));
    text.clearSkin();
    text.setVertical(false);
    text.setMsPerLetter(0);
    text.getFace().setFillColor(colour);
}

} // namespace

// Expects the button, font, size and text in tokens 1 to 4. A size of 0 or less is refused because
// styleLabel casts it to unsigned, where a negative number would turn huge.
void ExecuteBtnText(const TokenList& tokens) {
    int size = 0;
    if (tokens.size() < 5 || !NHelper::areNumbers(tokens[3]) || !NHelper::parseInt(tokens[3], size) || size <= 0) {
        return;
    }
    auto button = getButtonWithName(tokens[1]);
    if (!button) {
        return;
    }
    const int line = Core::getMainParserLine();
    // The label is not registered as an entity of its own here; the button holds it through
    // setLabel.
    auto label = std::make_shared<NTextbox>(NType::TEXTBOX, tokens[1] + L"_text", -1, -1, -1);
    sTextbox* text = label->pushNewSText(line, true);
    if (!text) {
        return;
    }
    // The button's colour is read once, at this moment, and copied into the label.
    styleLabel(*text, tokens[2], size, button->getColor());
    if (!isQuoted(tokens[4])) {
        return; // made, but not attached: an unquoted text shows nothing
    }
    label->PushText(VarParser::GetInstance()->ReplaceBraces(NHelper::unquote(tokens[4])), false, false);
    // The state for this line is pushed before the label is set, and alignText comes last because
    // it needs the label in place.
    button->pushGetNewActiveEntity(line);
    button->setLabel(label);
    button->alignText();
    Core::markFrameChanged();
}

namespace {

// token 2 and every further token, each behind one space.
std::wstring hoverLine(const TokenList& tokens) {
    std::wstring line;
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        line += L" " + tokens[i];
    }
    return line;
}

} // namespace

// Stores the rest of the line on the button for later; nothing in it is run here. At least one
// token must follow the button's name.
void ExecuteOnBtnTouch(const TokenList& tokens) {
    if (tokens.size() < 3) {
        return;
    }
    if (auto button = getButtonWithName(tokens[1])) {
        button->pushGetNewActiveEntity(Core::getMainParserLine());
        button->setOnTouch(hoverLine(tokens));
    }
}

// Takes the same path as ExecuteOnBtnTouch but fills the line for the pointer not being on the
// button.
void ExecuteOnBtnNotTouch(const TokenList& tokens) {
    if (tokens.size() < 3) {
        return;
    }
    if (auto button = getButtonWithName(tokens[1])) {
        button->pushGetNewActiveEntity(Core::getMainParserLine());
        button->setOnNotTouch(hoverLine(tokens));
    }
}

void ExecuteBtnTouchArea(const TokenList& tokens) {
    if (tokens.size() < 6 || !NHelper::areNumbers(TokenList(tokens.begin() + 2, tokens.begin() + 6))) {
        return;
    }
    auto button = getButtonWithName(tokens[1]);
    if (!button) {
        return;
    }
    double area[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        NHelper::parseDouble(tokens[i + 2], area[i]);
    }
    sButton* state = button->pushGetNewActiveEntity(Core::getMainParserLine());
    // The last two numbers are a width and a height, not a second corner: 10 20 100 50 covers x
    // from 10 to 110 and y from 20 to 70.
    state->touchArea = sf::FloatRect(static_cast<float>(area[0]), static_cast<float>(area[1]),
                                     static_cast<float>(area[2]), static_cast<float>(area[3]));
}

void ExecuteBtnsOnlyActive(const TokenList& tokens) {
    if (auto* sysVars = Core::SysVars(); sysVars && tokens.size() >= 2) {
        sysVars->activeButtons.push(tokens[1]);
    }
}

void ExecuteBtnsAllActive(const TokenList& /*tokens*/) {
    if (auto* sysVars = Core::SysVars()) {
        // Adds an entry instead of removing the earlier ones, so the history still holds what was
        // active at previous lines.
        sysVars->activeButtons.push(L"");
    }
}

// ---- trackbars ----

namespace {

// The numeric part of a trackbar line; the variable's name and the ball's picture are read from
// the tokens directly.
struct TrackbarLine {
    double x = 0.0;
    double y = 0.0;
    int layer = 0;
    int length = 0;
    int minimum = 0;
    int maximum = 0;
};

// Indexes up to 8 are read without a bounds check, so the caller has to test the size first. Token
// 6, the variable, and token 9, the picture, are skipped because they are not numbers.
bool readTrackbarLine(const TokenList& tokens, TrackbarLine& read) {
    for (std::size_t i : {2u, 3u, 4u, 5u, 7u, 8u}) {
        if (!NHelper::areNumbers(tokens[i])) {
            return false;
        }
    }
    return NHelper::parseDouble(tokens[2], read.x) && NHelper::parseDouble(tokens[3], read.y) &&
           NHelper::parseInt(tokens[4], read.layer) && NHelper::parseInt(tokens[5], read.length) &&
           NHelper::parseInt(tokens[7], read.minimum) && NHelper::parseInt(tokens[8], read.maximum);
}

} // namespace

// Creates or renews a slider from ten tokens. The checks on the numbers, the variable and the
// name's owner all come before the first change, so a refused line leaves an existing bar as it
// was.
void ExecuteTrackbar(const TokenList& tokens) {
    TrackbarLine read;
    if (tokens.size() < 10 || !readTrackbarLine(tokens, read)) {
        return;
    }
    auto& log = *LogMgr::GetInstance();
    const std::wstring& name = tokens[1];
    const std::wstring& variable = tokens[6];
    // A bar without length has no place for its ball, one without a range no value to give.
    if (read.length <= 0 || read.minimum == read.maximum) {
        log.Print(L"WARNING. (ExecuteTrackbar) name:'%s' refused: length:%i, range:%i to %i \n", name,
                  read.length, read.minimum, read.maximum);
        return;
    }
    // A missing variable is recognised by this text, so a variable that really holds the word
    // undefined is refused as well.
    if (getVariableValue(variable) == L"undefined") {
        log.Print(L"ERROR. (ExecuteTrackbar) var:'%s' doesn't exist! \n", variable);
        return;
    }
    Core::ActivateRenderWindow();
    const int line = Core::getMainParserLine();
    std::shared_ptr<NEntity> entity = getEntityWithName(name);
    if (entity && entity->getType() != NType::SYS_TRACKBAR) {
        log.Print(L"ERROR. (ExecuteTrackbar) name:'%s' is being used by a non-trackbar. is type:%s \n", name,
                  entity->getNTypeString());
        return;
    }
    std::shared_ptr<NTrackbar> trackbar;
    const bool renewed = entity != nullptr;
    if (renewed) {
        trackbar = std::static_pointer_cast<NTrackbar>(entity);
        trackbar->getShaderEffectMap().clear();
        trackbar->getTweens() = LineStateMap<Tween>{Tween()};
        // The layer held so far is looked up for this call, before setLayer stores the new one.
        ExecuteLayer({L"layer", name, std::to_wstring(read.layer)}, getEntityLayer(name));
        trackbar->setLayer(read.layer);
    } else {
        trackbar = std::make_shared<NTrackbar>(name, read.layer);
    }
    sSprite* ball = trackbar->pushGetNewActiveEntity(line);
    ball->loadTextureFromFile(tokens[9], false);
    ball->setPosition(static_cast<float>(read.x), static_cast<float>(read.y));
    // A fraction in x is cut off for the range only. With x 100.7 and length 200 the ball is
    // placed at 100.7 and its range runs from 100 to 300.
    const int start = static_cast<int>(read.x);
    trackbar->setHorizontalRange(start, start + read.length);
    trackbar->setTrackVarName(variable);
    trackbar->setValueRange(read.minimum, read.maximum);
    Core::markFrameChanged();
    if (!renewed) {
        InsNovelEntity(entity = trackbar, read.layer, name);
    }
}

} // namespace kst::CmdHandlers
