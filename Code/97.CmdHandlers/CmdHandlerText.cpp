/*
 * Turns the text commands of a script into changes to textboxes, to the settings that steer text,
 * and to the backlog. Box commands check their tokens, find or create a box by name, fill its
 * active state and register a new box last. Script lines go to the box chosen as current, then to
 * the backlog, and may end the current parser's run. Attribute commands share findTarget, which
 * picks the named or the current box and pushes a state for the change; as a rule they lay the
 * text out again only when the box was named.
 */
#include <algorithm>
#include <cwchar>
#include <limits>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Text/BacklogParts.h"
#include "80.Obj/Text/Face.h"
#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "80.Obj/Text/sTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/VarParser/VarParser.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/HeaderConstants.h"
#include "Utility/NHelper.h"

namespace kst::CmdHandlers {

namespace {

// Numbers of script tokens have passed the number test; a value beyond the int range is clamped rather than
// thrown over.
int toInt(const std::wstring& token) {
    // wcstod also reads "nan", the one value that differs from itself; it must become 0 here
    // because clamping does not catch it and casting it to int is undefined. Fractions are cut
    // towards zero, so 12.9 gives 12, and 3000000000 gives 2147483647. Text without a number gives
    // 0.
    const double value = std::wcstod(token.c_str(), nullptr);
    if (!(value == value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

float toFloat(const std::wstring& token) {
    const double value = std::wcstod(token.c_str(), nullptr);
    if (!(value == value)) {
        return 0.f;
    }
    // Infinity and values too large for a float end at the largest float, keeping positions
    // finite.
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -limit, limit));
}

// The font layer draws no letter at any other size, and would say so for every letter of every frame.
bool isAcceptedCharacterSize(const std::wstring& token, const wchar_t* command) {
    // The size is tested as toInt reads it, so "12.9" is judged as 12, the same value the callers
    // set later.
    if (FontBase::acceptsCharacterSize(toInt(token))) {
        return true;
    }
    LogMgr::GetInstance()->Print(L"WARNING. (%s) character size:%s refused. sizes run from 1 to %i \n",
                                 std::wstring(command), token,
                                 static_cast<int>(FontBase::largestCharacterSize()));
    return false;
}

bool isTextboxType(NType type) {
    return type == NType::TEXTBOX || type == NType::SYS_BACKLOG_TEXTBOX;
}

// The "0" form of the command word: the text starts transparent, ready for a fade-in.
bool startsTransparent(const TokenList& tokens) {
    return !tokens.empty() && !tokens[0].empty() && tokens[0].back() == L'0';
}

// An empty token is refused before the comparison, so it cannot match a keyword whose display
// string is empty.
bool isOption(const std::wstring& token, const wchar_t* key) {
    return !token.empty() && token == CCommandMgr::GetInstance()->getDisplayString(key);
}

// Changes the opacity alone; red, green and blue stay as they were.
void setTemplateAlpha(sTextbox& state, bool transparent) {
    sf::Color colour = state.getFace().getFillColor();
    colour.a = transparent ? 0 : 255;
    state.getFace().setFillColor(colour);
}

int currentParserLine() {
    auto parser = ParserMgr::GetInstance()->CurParser();
    return parser ? parser->getCurLine() : -1;
}

void stopCurrentParser() {
    if (auto parser = ParserMgr::GetInstance()->CurParser()) {
        parser->setParserState(ParserState::PARSE_FIN);
    }
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Leading dots stand for line breaks, so that a script can start text lower in the box.
std::wstring dotsToLineFeeds(const std::wstring& text) {
    // "..Hello" becomes two line feeds and "Hello". Text made of dots alone has no other character
    // to find, so the minimum takes its full length and "..." becomes three line feeds.
    const auto dots = std::min(text.find_first_not_of(L'.'), text.size());
    return std::wstring(dots, L'\n') + text.substr(dots);
}

} // namespace

// Tokens 1 to 8 are name, x, y, layer, width, height, font and character size. An existing textbox
// of that name is reused with a new state; any other kind of entity refuses the command.
void ExecuteTextbox(const TokenList& tokens) {
    if (tokens.size() < 9 ||
        !NHelper::areNumbers(TokenList{tokens[2], tokens[3], tokens[4], tokens[5], tokens[6], tokens[8]})) {
        return;
    }
    if (!isAcceptedCharacterSize(tokens[8], L"ExecuteTextarea")) {
        return;
    }
    const std::wstring& name = tokens[1];
    // The option is looked for only when there are exactly ten tokens.
    const bool inCamera = !(tokens.size() == 10 && isOption(tokens[9], L"CmdOptions_noCamera"));
    const bool transparent = startsTransparent(tokens);
    const int line = Core::getMainParserLine();
    const int layer = toInt(tokens[4]);
    const int width = toInt(tokens[5]);
    const int height = toInt(tokens[6]);

    auto entity = getEntityWithName(name);
    if (entity && !isTextboxType(entity->getType())) {
        LogMgr::GetInstance()->Print(
            L"\nERROR. (ExecuteTextarea) name:'%s' is already used by a non textbox  \n", name);
        return;
    }
    std::shared_ptr<NTextbox> box;
    sTextbox* state = nullptr;
    if (entity) {
        LogMgr::GetInstance()->Print(L"[ExecuteTextarea] textarea:%s already exists. reusing \n", name);
        box = std::static_pointer_cast<NTextbox>(entity);
        state = box->pushNewSText(line, true);
        if (state) {
            setTemplateAlpha(*state, transparent);
            state->setShown(true);
        }
        // The tweens recorded so far are replaced by a single default one, so earlier movements do
        // not act on the reused box.
        box->getTweens() = LineStateMap<Tween>{Tween()};
        box->setDead(false);
    } else {
        box = std::make_shared<NTextbox>(NType::TEXTBOX, name, width, height, layer);
        state = box->getCurActiveSText();
        if (state) {
            state->getFace().setFillColor(sf::Color(255, 255, 255, transparent ? 0 : 255));
        }
    }
    box->setInCamera(inCamera);
    KST_CHECK(state != nullptr);
    if (!state) {
        return;
    }
    state->setOrigin(0.f, 0.f);
    state->setPosition(toFloat(tokens[2]), toFloat(tokens[3]));
    state->setSize(width, height);
    // Returning here leaves a new box unregistered: it is destroyed with its last pointer and the
    // name stays free. That is why registration comes at the very end.
    if (!state->loadFont(tokens[7])) {
        return;
    }
    state->getFace().setCharacterSize(static_cast<unsigned>(std::max(0, toInt(tokens[8]))));
    if (!entity) {
        std::shared_ptr<NEntity> registered = box;
        InsNovelEntity(registered, layer, name);
    }
}

// Exactly 15 tokens are required because all are read by fixed index: after the character size (8)
// come milliseconds per letter (9), style (10), shadow (11), the vertical flag (13) and the text
// (14). ExecuteText builds such a list.
void InitTextarea(const TokenList& tokens, bool inCamera) {
    if (tokens.size() != 15) {
        LogMgr::GetInstance()->Print(L"\nERROR. (InitTextarea) INVALID NUMBER ARGS. input_arg_no:%i \n",
                                     static_cast<int>(tokens.size()));
        return;
    }
    if (!NHelper::areNumbers(
            TokenList{tokens[2], tokens[3], tokens[4], tokens[5], tokens[6], tokens[8], tokens[9]}) ||
        !isAcceptedCharacterSize(tokens[8], L"InitTextarea")) {
        return;
    }
    const std::wstring& name = tokens[1];
    const int layer = toInt(tokens[4]);
    auto entity = getEntityWithName(name);
    // Stricter than ExecuteTextbox: a box that has become the backlog's is refused here too.
    if (entity && entity->getType() != NType::TEXTBOX) {
        LogMgr::GetInstance()->Print(L"\nERROR. (InitTextarea) name:%s is already used by a non-textbox \n",
                                     name);
        return;
    }
    std::shared_ptr<NTextbox> box;
    sTextbox* state = nullptr;
    if (entity) {
        box = std::static_pointer_cast<NTextbox>(entity);
        // A reused box gets a new state for the main script's line and loses its shader effects
        // and tweens, so what was applied to the former text does not carry over.
        box->pushGetNewActiveEntity(Core::getMainParserLine());
        state = box->getCurActiveSText();
        if (state) {
            state->setShown(true);
        }
        box->setDead(false);
        box->getShaderEffectMap().clear();
        box->getTweens() = LineStateMap<Tween>{Tween()};
        // The move to another layer runs through the registered command; the box's own layer is
        // set afterwards whether or not that command was found.
        if (auto command = CCommandMgr::GetInstance()->getCommand(L"layer")) {
            const TokenList layerTokens = {L"layer", name, tokens[4]};
            command->Execute(CommandCall{layerTokens, NHelper::joinTokens(layerTokens), false});
        }
        box->setLayer(layer);
    } else {
        box = std::make_shared<NTextbox>(NType::TEXTBOX, name, toInt(tokens[5]), toInt(tokens[6]), layer);
        state = box->getCurActiveSText();
    }
    if (!state || !state->loadFont(tokens[7])) {
        return;
    }
    state->setPosition(toFloat(tokens[2]), toFloat(tokens[3]));
    state->getFace().setCharacterSize(static_cast<unsigned>(std::max(0, toInt(tokens[8]))));
    state->setMsPerLetter(toInt(tokens[9]));
    // Style and shadow fall back to 0 when they are not numbers, while a bad position, size or
    // speed has already refused the command above.
    state->getFace().setStyle(static_cast<unsigned>(NHelper::areNumbers(tokens[10]) ? toInt(tokens[10]) : 0));
    state->setShadow(NHelper::areNumbers(tokens[11]) ? toInt(tokens[11]) : 0, sf::Color::Black);
    state->setVertical(tokens[13] == L"true");
    box->setInCamera(inCamera);
    setTemplateAlpha(*state, startsTransparent(tokens));
    // The text goes in last, once font, size, style, shadow, direction and opacity are set on the
    // state.
    box->PushNewText(tokens[14], false);
    if (!entity) {
        std::shared_ptr<NEntity> registered = box;
        InsNovelEntity(registered, layer, name);
    }
}

// After the character size (token 6) come up to three options in a fixed order: alignment, letter
// count, no camera. Each one found moves `at` on. With "right" as the keyword, `text t1 10 20 3
// f.ttf 24 right 5 "Hello world"` takes `at` from 7 to 9 and shows "Hello", aligned right.
void ExecuteText(const TokenList& tokens) {
    std::size_t at = 7;
    int alignment = -1;
    if (at < tokens.size()) {
        if (isOption(tokens[at], L"CmdOptions_left")) {
            alignment = 0;
        } else if (isOption(tokens[at], L"CmdOptions_right")) {
            alignment = 1;
        } else if (isOption(tokens[at], L"CmdOptions_middle")) {
            alignment = 2;
        }
        at += alignment >= 0 ? 1 : 0;
    }
    int maxLetters = -1;
    // The letter count is optional: the text in its place is no malformed number.
    if (at < tokens.size() && NHelper::isNumber(tokens[at])) {
        maxLetters = toInt(tokens[at++]);
    }
    bool inCamera = true;
    if (at < tokens.size() && isOption(tokens[at], L"CmdOptions_noCamera")) {
        inCamera = false;
        ++at;
    }
    if (at >= tokens.size() || tokens.size() < 7) {
        return;
    }
    const std::wstring& quoted = tokens[at];
    // The length test keeps a single quotation mark from counting as both the opening and the
    // closing one.
    if (quoted.size() < 2 || quoted.front() != L'"' || quoted.back() != L'"') {
        return;
    }
    // Variables are put in before the text is cut, so the limit counts letters of the result and
    // not of the names in braces. A negative limit means none, and 0 leaves an empty text.
    std::wstring text = VarParser::GetInstance()->ReplaceBraces(NHelper::unquote(quoted));
    if (maxLetters >= 0 && text.size() > static_cast<std::size_t>(maxLetters)) {
        text.resize(static_cast<std::size_t>(maxLetters));
    }
    // Width, height and milliseconds per letter are 0. Style 1 is the bit that ExecuteTextBold
    // sets, and the shadow is 1 as well.
    InitTextarea({tokens[0], tokens[1], tokens[2], tokens[3], tokens[4], L"0", L"0", tokens[5], tokens[6],
                  L"0", L"1", L"1", L"1", L"false", text},
                 inCamera);

    // InitTextarea returns nothing and may have refused the command, so the box is looked up
    // again. Left alignment (0) and none (-1) need no shift.
    auto entity = getEntityWithName(tokens[1]);
    if (alignment <= 0 || !entity || entity->getType() != NType::TEXTBOX) {
        return;
    }
    auto box = std::static_pointer_cast<NTextbox>(entity);
    // The width can be measured only now that the text is in the box. At a width of 200 the shift
    // is 200 for right and 100 for middle, which makes the given x the right edge or the centre.
    // The state and the letters already placed are moved by the same amount.
    const float width = box->getGlobalBounds().width;
    const float shift = alignment == 1 ? width : width / 2.f;
    if (sTextbox* state = box->getCurActiveSText()) {
        state->move(-shift, 0.f);
    }
    box->moveLetters(sf::Vector2f(-shift, 0.f));
}

void ExecuteUseTextbox(const TokenList& tokens) {
    if (tokens.size() < 2) {
        return;
    }
    const std::wstring& name = tokens[1];
    auto entity = getEntityWithName(name);
    if (entity && isTextboxType(entity->getType())) {
        LogMgr::GetInstance()->Print(L"[ExecuteUseTextbox] assigning textbox:%s \n", name);
        Core::SysVars()->curUseTextareaName.push(name);
        return;
    }
    LogMgr::GetInstance()->Print(
        L"\nERROR. (ExecuteUseTextbox) entity:'%s' does not exist or not a textbox  \n", name);
    // A failed choice also replaces the former one, so later lines do not go on into the box used
    // before.
    Core::SysVars()->curUseTextareaName.push(L"");
}

void ExecuteTextAutoWait(const TokenList& tokens) {
    if (tokens.size() < 2 || !NHelper::areNumbers(tokens[1])) {
        return;
    }
    // ExecuteLine acts on two values: 1 waits after each line without \c, and 2 waits at empty
    // lines only.
    Core::SysVars()->textAutoWait.push(toInt(tokens[1]));
}

void ExecuteTextAutoNewline(const TokenList& tokens) {
    if (tokens.size() < 2) {
        return;
    }
    Core::SysVars()->textAutoNewline.push(tokens[1] == L"true");
}

// `line` starts with its mark: one character (") for a new text, two (-") for one that continues.
// The mark is cut off here, so `-"more` leaves "more".
void ExecuteLine(const TokenList& /*tokens*/, const std::wstring& line, bool isNew) {
    const std::size_t markLength = isNew ? 1 : 2;
    std::wstring text = line.size() > markLength ? line.substr(markLength) : std::wstring();
    auto* sysVars = Core::SysVars();
    const int autoWait = sysVars->textAutoWait.getCurrent();
    // An empty line never reaches the box or the backlog; it can only serve as a waiting point.
    if (text.empty()) {
        if (Core::isGameMode() && autoWait == 2) {
            stopCurrentParser();
        }
        return;
    }
    // Dots are converted before the automatic line feed goes in front, as they would no longer be
    // leading after it.
    text = dotsToLineFeeds(text);
    if (!isNew && sysVars->textAutoNewline.getCurrent()) {
        text.insert(0, 1, L'\n');
    }
    // Both marks must be noted before they are deleted from the text below.
    const bool continues = text.find(L"\\c") != std::wstring::npos;
    const bool waits = text.find(L"\\w") != std::wstring::npos;
    // The order of the replacements matters. A script's `a\\nb` turns into a, backslash, line
    // feed, b here, and the last replacement makes the visible `a\nb` of it.
    replaceAll(text, L"\\n", L"\n");
    replaceAll(text, L"\\c", L"");
    replaceAll(text, L"\\w", L"");
    replaceAll(text, L"\r", L"");
    const auto backlog = Core::Entities()->pBacklog;
    KST_CHECK(kst::Core::Entities()->pBacklog != nullptr);
    // A written double backslash before n was broken by the escape above; it stands for the visible pair.
    replaceAll(text, L"\\\n", L"\\n");

    const std::wstring name = SysVars::CurTextareaName();
    auto entity = getEntityWithName(name);
    if (!entity || entity->getType() != NType::TEXTBOX) {
        LogMgr::GetInstance()->Print(
            L"\nERROR. (ExecuteLine) entity:'%s' does not exist or not a textbox  \n", name);
        return;
    }
    auto box = std::static_pointer_cast<NTextbox>(entity);
    const sTextbox* state = box->getCurActiveSText();
    // A continuing line that meets an empty box counts as a new text. This is decided before
    // PushText fills the box, and the backlog is given the same answer so that both split the text
    // alike.
    const bool replace = isNew || !state || state->getWrappedText().empty();
    box->PushText(text, replace, true);
    if (backlog) {
        backlog->pushNewLine(text, replace);
    }
    // \w waits whatever the setting, even beside \c; \c only holds back the wait of setting 1.
    if (Core::isGameMode() && ((!continues && autoWait == 1) || waits)) {
        stopCurrentParser();
    }
}

// Handles `~"text` and `~-"text`: the first character is dropped and the rest goes on as a new or
// a continuing line. Other forms are ignored without a message.
void ExecuteTildeLine(const std::wstring& line) {
    if (line.size() >= 2 && line[1] == L'"') {
        ExecuteLine({}, line.substr(1), true);
    } else if (line.size() >= 3 && line[1] == L'-' && line[2] == L'"') {
        ExecuteLine({}, line.substr(1), false);
    }
}

// ---- the attributes of a box's current text ----

std::shared_ptr<NTextbox> getTextboxWithName(const std::wstring& name) {
    auto entity = getEntityWithName(name);
    if (entity && isTextboxType(entity->getType())) {
        return std::static_pointer_cast<NTextbox>(entity);
    }
    LogMgr::GetInstance()->Print(
        L"WARNING. (mainline:%i,curline:%i) entity:'%s' does not exist or not a textbox  \n",
        Core::getMainParserLine(), currentParserLine(), name);
    return nullptr;
}

// The current box is tried only after the given name has failed, so that miss is logged even when
// the fallback succeeds. The result is null when neither is a textbox.
std::shared_ptr<NTextbox> getTextboxOrCurrent(const std::wstring& name) {
    auto box = getTextboxWithName(name);
    return box ? box : getTextboxWithName(SysVars::CurTextareaName());
}

// Each successful call pushes a state for the main script's line, so this is no mere lookup. `box`
// is set even when the state could not be pushed, and is null when no textbox has the name.
sTextbox* pushAndGetSTextWithName(const std::wstring& name, std::shared_ptr<NTextbox>& box) {
    box = getTextboxWithName(name);
    if (!box) {
        LogMgr::GetInstance()->Print(
            L"\nWARNING. [pushAndGetSTextWithName] Textbox does not exist. name:%s \n", name);
        return nullptr;
    }
    sTextbox* state = box->pushNewSText(Core::getMainParserLine(), false);
    if (!state) {
        LogMgr::GetInstance()->Print(
            L"\nERROR. [pushAndGetSTextWithName] could not push new text state. name:%s \n", name);
    }
    return state;
}

// `named` tells the caller what the token was: true for the name of a box, false when the current
// box was taken and the token may be the first value.
sTextbox* findTextTarget(const std::wstring& token, bool& named, std::shared_ptr<NTextbox>& box) {
    named = true;
    if (sTextbox* state = pushAndGetSTextWithName(token, box)) {
        return state;
    }
    named = false;
    return pushAndGetSTextWithName(SysVars::CurTextareaName(), box);
}

void reformatWholeString(sTextbox* state, const std::shared_ptr<NTextbox>& box) {
    KST_CHECK(state && box);
    if (!state || !box) {
        return;
    }
    // Laid out again as written, ruby included: a new colour or size must not lose the reading aids.
    box->pushNewSText(Core::getMainParserLine(), false);
    box->relayoutText();
    box->finishFlow();
}

namespace {

// An attribute command's target and its value tokens; empty when either is missing.
struct TextTarget {
    sTextbox* state = nullptr;
    std::shared_ptr<NTextbox> box;
    bool named = false;
    TokenList values;

    // A command without values counts as no target, so handlers may read values[0] once this test
    // has passed.
    explicit operator bool() const { return state && !values.empty(); }
    // A short form changes the attributes for text pushed later; a named box shows them at once.
    void relayout() const {
        if (named) {
            reformatWholeString(state, box);
        }
    }
};

// With a box called t1, `textsize t1 30` gives that box and the value "30". In `textsize 30`, if
// no box is called "30", the current box is used and the values start at token 1. The state is
// pushed before the values are looked at.
TextTarget findTarget(const TokenList& tokens) {
    TextTarget target;
    if (tokens.size() < 2) {
        return target;
    }
    target.state = findTextTarget(tokens[1], target.named, target.box);
    const std::size_t first = target.named ? 2 : 1;
    if (first < tokens.size()) {
        target.values.assign(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.end());
    }
    return target;
}

void setStyleBit(const TokenList& tokens, unsigned bit) {
    auto target = findTarget(tokens);
    if (!target) {
        return;
    }
    Face& face = target.state->getFace();
    const unsigned style = face.getStyle();
    // Only the given bit changes. Bold and underline together are 5; switching bold off leaves 4.
    // Any word but "true" switches off.
    face.setStyle(target.values[0] == L"true" ? (style | bit) : (style & ~bit));
    target.relayout();
}

} // namespace

void ExecuteTextClear(const TokenList& tokens) {
    // Works without findTarget, since clearing needs no value and the box may be left out
    // altogether. Pushing an empty text with replacement on removes the old one.
    auto box =
        tokens.size() >= 2 ? getTextboxOrCurrent(tokens[1]) : getTextboxWithName(SysVars::CurTextareaName());
    if (box) {
        box->PushText(L"", true, true);
    }
}

void ExecuteTextPop(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (!target || !NHelper::areNumbers(target.values[0])) {
        return;
    }
    // The loop also ends when the text runs out, so a count beyond its length empties the text,
    // and a negative count removes nothing.
    for (int count = toInt(target.values[0]); count > 0 && !target.state->getText().empty(); --count) {
        target.state->removeLastLetter();
    }
}

void ExecuteTextFont(const TokenList& tokens) {
    auto target = findTarget(tokens);
    // The text is laid out again only when the font could be loaded.
    if (target && target.state->loadFont(target.values[0])) {
        target.relayout();
    }
}

void ExecuteTextSize(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (!target || !NHelper::areNumbers(target.values[0]) ||
        !isAcceptedCharacterSize(target.values[0], L"ExecuteTextSize")) {
        return;
    }
    target.state->getFace().setCharacterSize(static_cast<unsigned>(std::max(0, toInt(target.values[0]))));
    target.relayout();
}

void ExecuteTextLineSize(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (!target || !NHelper::areNumbers(target.values[0])) {
        return;
    }
    target.state->setTextLineSize(toInt(target.values[0]));
    target.relayout();
}

void ExecuteTextColour(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (!target) {
        return;
    }
    // Three values are taken as they are; with any other count only the first is used, padded with
    // two empty ones to the three parseColour is given.
    const TokenList colourTokens =
        target.values.size() == 3 ? target.values : TokenList{target.values[0], L"", L""};
    const auto [red, green, blue] = NHelper::parseColour(colourTokens);
    // The opacity is set to 255, so a text that started transparent becomes visible with its new
    // colour.
    target.state->getFace().setFillColor(sf::Color(static_cast<sf::Uint8>(red), static_cast<sf::Uint8>(green),
                                                   static_cast<sf::Uint8>(blue), 255));
    target.relayout();
}

void ExecuteTextSpeed(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (target && NHelper::areNumbers(target.values[0])) {
        target.state->setMsPerLetter(toInt(target.values[0]));
    }
}

// The four style commands use the values of SFML's sf::Text styles: bold 1, italic 2, underline 4
// and strike-through 8. As separate bits they can be combined freely.
void ExecuteTextBold(const TokenList& tokens) {
    setStyleBit(tokens, 1);
}
void ExecuteTextItalic(const TokenList& tokens) {
    setStyleBit(tokens, 2);
}
void ExecuteTextUnderline(const TokenList& tokens) {
    setStyleBit(tokens, 4);
}
void ExecuteTextStrike(const TokenList& tokens) {
    setStyleBit(tokens, 8);
}

void ExecuteTextShadow(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (!target || !NHelper::areNumbers(target.values[0])) {
        return;
    }
    // Counts the values after the first. One or two make an incomplete colour and refuse the
    // command; three are red, green and blue; any other count leaves the shadow black. `textshadow
    // t1 2 255 0 0` gives a red shadow of 2.
    const std::size_t after = target.values.size() - 1;
    if (after == 1 || after == 2) {
        return;
    }
    sf::Color colour = sf::Color::Black;
    if (after == 3) {
        const TokenList rgb(target.values.begin() + 1, target.values.end());
        if (!NHelper::areNumbers(rgb)) {
            return;
        }
        colour = sf::Color(static_cast<sf::Uint8>(toInt(rgb[0])), static_cast<sf::Uint8>(toInt(rgb[1])),
                           static_cast<sf::Uint8>(toInt(rgb[2])), 255);
    }
    target.state->setShadow(toInt(target.values[0]), colour);
    target.relayout();
}

void ExecuteTextWordWrap(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (target) {
        target.state->setWordWrap(target.values[0] == L"true");
        target.relayout();
    }
}

void ExecuteTextDir(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (!target) {
        return;
    }
    const bool vertical = isOption(target.values[0], L"CmdOptions_vertical");
    const auto& font = target.state->getFont();
    // Only the vertical direction depends on the font; any other word selects the horizontal one
    // without this test.
    if (vertical && (!font || !font->hasVerticalMetrics())) {
        LogMgr::GetInstance()->Print(L"\nERROR. current font:%s doesn't support vertical layouts \n",
                                     target.state->getFontFilename());
        return;
    }
    target.state->setVertical(vertical);
    target.relayout();
}

void ExecuteTextAlignment(const TokenList& tokens) {
    auto target = findTarget(tokens);
    KST_CHECK(target.box != nullptr);
    if (!target) {
        return;
    }
    int alignment = -1;
    if (isOption(target.values[0], L"CmdOptions_left")) {
        alignment = 0;
    } else if (isOption(target.values[0], L"CmdOptions_right")) {
        alignment = 1;
    } else if (isOption(target.values[0], L"CmdOptions_middle")) {
        alignment = 2;
    }
    if (alignment < 0) {
        return;
    }
    target.state->setAlignment(alignment);
    // Laid out again even when the box was not named, unlike the commands that go through
    // relayout().
    reformatWholeString(target.state, target.box);
}

void ExecuteTextboxSkin(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (!target) {
        return;
    }
    const TokenList& values = target.values;
    if (values.size() == 1 && values[0] == L"none") {
        target.state->clearSkin();
        return;
    }
    // Needs a file and two numbers; the scale after them is optional.
    if (values.size() < 3 || !NHelper::areNumbers(TokenList{values[1], values[2]})) {
        return;
    }
    sf::Vector2f scale(1.f, 1.f);
    // "150%" gives 1.5. A token without the sign or without a number returns false and leaves the
    // target value alone.
    auto percent = [](const std::wstring& token, float& into) {
        if (token.size() >= 2 && token.back() == L'%' &&
            NHelper::areNumbers(token.substr(0, token.size() - 1))) {
            into = toFloat(token.substr(0, token.size() - 1)) / 100.f;
            return true;
        }
        return false;
    };
    if (values.size() >= 4 && percent(values[3], scale.x)) {
        // A single percentage scales both directions, and a second one then overrides the height:
        // `50% 80%` gives 0.5 and 0.8. If the second is malformed, the height keeps the first.
        scale.y = scale.x;
        if (values.size() >= 5) {
            percent(values[4], scale.y);
        }
    }
    target.state->loadSkinFromFile(NHelper::unquote(values[0]), toFloat(values[1]), toFloat(values[2]),
                                   scale);
}

void ExecuteTextWaitIcon(const TokenList& tokens) {
    auto target = findTarget(tokens);
    if (target) {
        target.state->loadTextWaitIconFromFile(NHelper::unquote(target.values[0]));
    }
}

void ExecuteTextProgress(const TokenList& tokens) {
    if (tokens.size() < 2) {
        return;
    }
    const bool forced = !tokens[1].empty() && tokens[1][0] == L'*';
    const std::wstring number = forced ? tokens[1].substr(1) : tokens[1];
    if (!NHelper::areNumbers(number)) {
        return;
    }
    const int mode = toInt(number);
    // Only these three methods exist; any other would be reported as an error at every frame.
    if (mode < 0 || mode > 2) {
        LogMgr::GetInstance()->Print(
            L"WARNING. (ExecuteTextProgress) mode:%s refused. modes are 0, 1 and 2 \n", tokens[1]);
        return;
    }
    auto* sysVars = Core::SysVars();
    // Without the star, asking for the mode already in use switches back to 0: while 2 is active,
    // "2" gives 0 but "*2" stays at 2.
    sysVars->TextReadMethod = (forced || sysVars->TextReadMethod != mode) ? mode : 0;
    LogMgr::GetInstance()->Print(L"\n[ExecuteTextProgress] mode:'%i' \n", mode);
}

void ExecuteTextSkipMode(const TokenList& tokens) {
    if (tokens.size() < 2 || !NHelper::areNumbers(tokens[1])) {
        return;
    }
    const int method = toInt(tokens[1]);
    // Takes effect in memory first, so it holds for this run even when the settings cannot be
    // loaded. Unlike the voice setting, missing nodes are created here.
    Core::SysVars()->textSkipMethod = method;
    pugi::xml_document settings;
    if (!NHelper::loadSettingsXml(settings)) {
        return;
    }
    auto game = NHelper::childOrNew(NHelper::childOrNew(settings, "Marrowind"), "GameSettings");
    const std::string name = NHelper::ws2s(QV_SYS_TEXT_SKIP_METHOD);
    auto attribute = game.attribute(name.c_str());
    if (!attribute) {
        attribute = game.append_attribute(name.c_str());
    }
    attribute.set_value(method);
    NHelper::saveSettingsXml(settings);
}

void ExecuteBacklogReset(const TokenList& /*tokens*/) {
    if (auto backlog = Core::Entities()->pBacklog) {
        backlog->clearLog();
    }
}

void ExecuteBacklogAddLines(const TokenList& tokens) {
    auto backlog = Core::Entities()->pBacklog;
    if (tokens.size() < 2 || !backlog || !Core::isGameMode()) {
        return;
    }
    // Any word but "true" switches the recording off.
    backlog->setLineRecording(tokens[1] == L"true");
}

// Turns an existing textbox into the one that shows the backlog: it is renamed, hidden and given
// another type. From then on ExecuteLine and InitTextarea refuse it, as both accept only plain
// textboxes.
void ExecuteBacklogConfig(const TokenList& tokens) {
    if (tokens.size() < 6 || !NHelper::areNumbers(TokenList{tokens[3], tokens[4], tokens[5]})) {
        return;
    }
    auto box = getTextboxWithName(tokens[1]);
    auto backlog = Core::Entities()->pBacklog;
    if (!box || !backlog) {
        return;
    }
    // The prefix is added only when absent, so configuring the same box twice does not double it.
    const std::wstring name = NHelper::startsWith(box->getName(), BACKLOG_PREFIX)
                                  ? box->getName()
                                  : BACKLOG_PREFIX + box->getName();
    box->setName(name);
    box->setTextVisible(false);
    box->setNType(NType::SYS_BACKLOG_TEXTBOX);
    if (!box->getCurActiveSText()->getFont()) {
        return;
    }
    backlog->setTextbox(box);
    auto* sysVars = Core::SysVars();
    sysVars->backlogTextbox.push(name);
    // The scrollbar lies one layer above the box. If none can be made, the backlog keeps what it
    // had.
    const int partsLayer = box->getLayer() + 1;
    if (auto scrollbar = BacklogParts::makeScrollbar(NHelper::unquote(tokens[2]), toFloat(tokens[3]),
                                                     toFloat(tokens[4]), toInt(tokens[5]), partsLayer)) {
        backlog->setScrollbar(scrollbar);
    }
    backlog->setMaxNoLinesToDisplay(tokens.size() > 6 ? tokens[6] : L"", tokens.size() > 7 ? tokens[7] : L"");
    // The box shows the backlog now; text lines must not go on into it.
    if (tokens[1] == SysVars::CurTextareaName()) {
        sysVars->curUseTextareaName.push(L"");
    }
}

} // namespace kst::CmdHandlers
