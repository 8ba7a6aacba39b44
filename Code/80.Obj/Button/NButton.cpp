/*
 * Draws a picture button and turns changes of its state into sounds and script lines. setState is
 * the gate: it resolves the look, swaps the texture and queues the script through
 * Core::AddLineFunction, so the script runs later, not inside the call. What the button shows and
 * runs lies in per-line sButton states, while m_state, the displayed image and the thumbnail
 * belong to the whole button. Drawing and hit testing skip a state without a texture, so
 * loadImages has to come first. Toggle, save slot and backlog replay buttons branch off by
 * m_buttonType.
 */
#include "80.Obj/Button/NButton.h"

#include <cmath>

#include "80.Obj/Button/SaveSlotThumbnails.h"
#include "80.Obj/Entity/EntityRenderStates.h"
#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "CoreVars.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "Utility/NHelper.h"

namespace kst {

namespace {

// ---- stand-in until sound entities exist: a button's sound goes through the soundEffect command, which
// plays nothing while it has no handler. The one place to wire button sounds to the audio. ----
void playButtonSound(const std::wstring& variable, const std::wstring& sound) {
    // Default sounds are "none" until btnBasicRes names some: no sound, rather than an error per hover.
    if (sound.empty() || sound == L"none") {
        return;
    }
    auto command = CCommandMgr::GetInstance()->getCommand(L"soundEffect");
    if (!command || !command->hasHandler()) {
        return;
    }
    const TokenList tokens = {L"sound", variable, sound};
    const std::wstring line = NHelper::joinTokens(tokens);
    command->Execute(CommandCall{tokens, line, false});
}

void runButtonLine(const wchar_t* kind, std::wstring line) {
    auto* log = LogMgr::GetInstance();
    log->Print(L"NButton::TRIGGER_PARSE_EXEC (%s) \n", std::wstring(kind));
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() == 0) {
        return;
    }
    if (auto parser = parsers->CurParser()) {
        TokenList tokens;
        parser->ParseTokensKeepTokens(line, tokens, true);
    }
}

// Button lines run in a later frame's line-function step, on the parser that is current then.
void triggerScript(const wchar_t* kind, const std::shared_ptr<const std::wstring>& line) {
    if (!line || line->empty()) {
        return;
    }
    // The text is copied, so a later setOnClick or the end of the button does not change what is
    // queued. kind is kept as a bare pointer, so callers must pass string literals.
    Core::AddLineFunction([kind, text = *line] { runButtonLine(kind, text); });
}

// The setting a toggle button stands for, or -1 for the types that are no toggles.
int toggleSetting(ButtonType type) {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return -1;
    }
    switch (type) {
    case BTN_TYPE_TEXT_PROGRESS:
        return sysVars->TextReadMethod;
    case BTN_TYPE_SCREEN:
        return Core::CoreVars()->windowMode;
    case BTN_TYPE_TEXT_SKIP_MODE:
        return sysVars->textSkipMethod;
    case BTN_TYPE_VOICE_PLAY_TYPE:
        return sysVars->voicePlayType;
    default:
        return -1;
    }
}

// The replay stops every voice and records nothing: the line's voice is not the next entry's.
void replayBacklogVoice(const std::wstring& voice) {
    auto command = CCommandMgr::GetInstance()->getCommand(L"voice");
    const std::wstring word = command ? command->getTokenCommand() : L"voice";
    CmdHandlers::ExecuteVoice({word, BACKLOG_REPLAY_VOICE, voice}, false);
}

} // namespace

std::wstring NButton::currentParserScriptName() {
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() == 0) {
        return L"";
    }
    auto parser = parsers->CurParser();
    return parser ? parser->getScriptName() : L"";
}

// A first state is pushed at once: on an empty map getCurActiveEntity returns null and the setters
// would do nothing. LineStateMap takes its key from Core, so line is not needed.
NButton::NButton(NType type, std::wstring name, int layer, int line, bool system)
    : NEntity(type, std::move(name), layer), m_system(system), m_scriptName(currentParserScriptName()) {
    (void)line;
    m_buttonStates.push(sButton());
}

// Null when no state is recorded. In the editor getCurrent first drops the states of later lines,
// so the pointer must not be kept past a line change.
sButton* NButton::getCurActiveEntity() {
    if (m_buttonStates.empty()) {
        return nullptr;
    }
    return &m_buttonStates.getCurrent();
}

sButton* NButton::pushGetNewActiveEntity(int line) {
    if (!Core::isGameMode()) {
        m_buttonStates.eraseFrom(line + 1);
    }
    sButton copy = m_buttonStates.getCurrent();
    m_buttonStates.push(std::move(copy));
    sButton& state = m_buttonStates.getCurrent();
    // Both states share one label object, so the label needs its own state for this line;
    // otherwise a text change would reach earlier lines.
    if (state.label) {
        state.label->pushGetNewActiveEntity(line);
    }
    return &state;
}

void NButton::setColor(const sf::Color& colour) {
    if (sButton* state = getCurActiveEntity()) {
        state->setColor(colour);
    }
}

bool NButton::loadImages(const std::wstring& untouched, const std::wstring& touched,
                         const std::wstring& clicked) {
    sButton* state = getCurActiveEntity();
    if (!state || !Core::texturePool) {
        return false;
    }
    // A touched image with a file name shows that images were loaded before. The button then moves
    // to the script now being read, except a replay button.
    if (!m_buttonStates.empty() && state->images[sButton::TOUCHED] &&
        !state->images[sButton::TOUCHED]->getFilename().empty()) {
        if (m_buttonType != BTN_TYPE_BACKLOG_VOICE_REPLAY) {
            m_scriptName = currentParserScriptName();
        }
        LogMgr::GetInstance()->Print(
            L"\nWARNING: (Button:loadImages) replacing original image textures. btn-name:%s\n", getName());
    }
    const std::wstring names[3] = {untouched, touched, clicked};
    // The first image that fails ends the load before the sprite is touched, so the old picture
    // stays on show; images fetched before it remain in the state.
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<Texture> image;
        if (!Core::texturePool->getNewResource(image, RES_IMAGES.first + names[i], false) || !image) {
            return false;
        }
        state->images[i] = image;
    }
    const std::shared_ptr<Texture>& shown = state->images[sButton::UNTOUCHED];
    m_displayImage = shown.get();
    KST_CHECK(m_displayImage != nullptr);
    m_imageWidth = static_cast<int>(shown->getSize().x);
    m_imageHeight = static_cast<int>(shown->getSize().y);
    state->setTexture(shown, false);
    state->setTextureRect(sf::IntRect(0, 0, m_imageWidth, m_imageHeight));
    Core::markFrameChanged();
    return true;
}

bool NButton::loadSounds(const std::wstring& touched, const std::wstring& clicked) {
    if (sButton* state = getCurActiveEntity()) {
        state->sounds[0] = std::make_shared<const std::wstring>(NHelper::unquote(touched));
        state->sounds[1] = std::make_shared<const std::wstring>(NHelper::unquote(clicked));
    }
    return true;
}

void NButton::setOnClick(const std::wstring& line) {
    if (sButton* state = getCurActiveEntity()) {
        state->onClick = std::make_shared<const std::wstring>(line);
    }
}

void NButton::setOnTouch(const std::wstring& line) {
    if (sButton* state = getCurActiveEntity()) {
        state->onTouch = std::make_shared<const std::wstring>(line);
    }
}

void NButton::setOnNotTouch(const std::wstring& line) {
    if (sButton* state = getCurActiveEntity()) {
        state->onNotTouch = std::make_shared<const std::wstring>(line);
    }
}

void NButton::setLabel(std::shared_ptr<NTextbox> label) {
    if (sButton* state = getCurActiveEntity()) {
        state->label = std::move(label);
    }
}

// ---- the display state ----

ButtonState NButton::resolveState(ButtonState requested) {
    sButton* state = getCurActiveEntity();
    if (!state) {
        return BTN_NONE;
    }
    const int setting = toggleSetting(m_buttonType);
    if (setting < 0) {
        return requested;
    }
    // A toggle button is matched by its click line: two tokens, the second a number. If that
    // number is 1, the button shows as selected while the setting is 1, touched or not; while it
    // is 0 or 2, the requested look passes through. onClick starts as an empty string, so it can
    // be read before it is set.
    const TokenList tokens = NHelper::splitTokens(*state->onClick, true);
    int value = 0;
    if (tokens.size() == 2 && NHelper::parseInt(tokens[1], value) && value == setting) {
        return BTN_SELECTED;
    }
    return requested;
}

// A slot's picture wins over every look, touched and clicked included; without one the three
// images are used. BTN_SELECTED shares the clicked image. BTN_RIGHT_CLICKED (3) and BTN_NONE (5)
// have no image and give null, on which the caller keeps the current picture.
std::shared_ptr<Texture> NButton::chooseImage(sButton& state, ButtonState look) {
    if ((m_buttonType == BTN_TYPE_SAVE || m_buttonType == BTN_TYPE_LOAD) && m_saveSlotNo >= 0) {
        const int slot = CmdHandlers::getSaveSlotIndex(std::to_wstring(m_saveSlotNo));
        // m_thumbnail still holds the old picture while the new one is fetched, so a slot that was
        // read again has another address and updateSaveSlotImage notices it.
        m_thumbnail = slot >= 0 ? SaveSlotThumbnails::GetInstance()->thumbnail(slot) : nullptr;
        if (m_thumbnail) {
            return m_thumbnail;
        }
    }
    if (look == BTN_SELECTED) {
        return state.images[sButton::CLICKED];
    }
    if (look <= BTN_CLICKED) {
        return state.images[look];
    }
    return nullptr;
}

// Serves every button type, not just save slots. Update leads here each frame, so an unchanged
// picture must neither touch the sprite nor mark the frame as changed.
void NButton::updateSaveSlotImage(ButtonState look) {
    sButton* state = getCurActiveEntity();
    if (!state || look == BTN_NONE) {
        return;
    }
    std::shared_ptr<Texture> chosen = chooseImage(*state, look);
    if (!chosen || chosen.get() == m_displayImage) {
        return;
    }
    CTweenMgr::setOriginKeepPosition(state, sf::Vector2f(0.0f, 0.0f));
    state->setTexture(chosen, false);
    m_displayImage = chosen.get();
    CTweenMgr::GetInstance()->centreOrigin(this);
    Core::markFrameChanged();
}

// Sounds and scripts go with a change of state only. A request for the present state, such as
// Update makes each frame, just refreshes the picture and returns false, so resting on a button
// plays its sound once.
bool NButton::setState(ButtonState requested) {
    if (isDead()) {
        return false;
    }
    // A clicked button stays clicked until it is reset to untouched, and keeps its clicked look meanwhile.
    if ((m_state == BTN_CLICKED && requested != BTN_UNTOUCHED) || requested == m_state) {
        updateSaveSlotImage(resolveState(m_state));
        return false;
    }
    // Only the picture gets the resolved look; m_state takes the request itself. A toggle that
    // shows as selected therefore still reacts to touch and click.
    updateSaveSlotImage(resolveState(requested));
    sButton* state = getCurActiveEntity();
    if (state) {
        const std::wstring prefix = L"qv_" + getName();
        if (requested == BTN_UNTOUCHED) {
            triggerScript(L"onNotTouch", state->onNotTouch);
        } else if (requested == BTN_TOUCHED) {
            playButtonSound(prefix + L"_touchedSound", *state->sounds[0]);
            triggerScript(L"onTouch", state->onTouch);
        } else if (requested == BTN_CLICKED) {
            playButtonSound(prefix + L"_clickedSound", *state->sounds[1]);
            triggerScript(L"onClick", state->onClick);
            if (m_buttonType == BTN_TYPE_BACKLOG_VOICE_REPLAY) {
                queueBacklogVoiceReplay();
            }
        }
    }
    m_state = requested;
    return true;
}

// Writes m_state directly, so it also releases a clicked button, and it plays no sound and runs no
// onNotTouch line.
void NButton::refreshState() {
    m_state = resolveState(BTN_UNTOUCHED);
    updateSaveSlotImage(m_state);
}

// ---- beside a backlog line ----

std::pair<int, std::wstring> NButton::backlogVoice() const {
    auto backlog = NBacklog::current();
    if (m_buttonType != BTN_TYPE_BACKLOG_VOICE_REPLAY || !backlog || !NBacklog::isShown()) {
        return {-1, L""};
    }
    return backlog->getVoiceForWindowLine(m_backlogLineIndex);
}

bool NButton::hiddenWithBacklog() const {
    // The type is tested first because backlogVoice gives -1 for all other types too, which would
    // hide every ordinary button.
    return m_buttonType == BTN_TYPE_BACKLOG_VOICE_REPLAY && backlogVoice().first < 0;
}

// The button's bottom sits on the foot of its row, one and a half widths left of the box. Its top-left
// corner is placed, whatever its origin: a hover that centres the origin must not move it away from the
// pointer.
void NButton::placeBesideBacklogLine() {
    const int row = backlogVoice().first;
    auto box = row >= 0 ? NBacklog::current()->getTextbox() : nullptr;
    sTextbox* area = box ? box->getCurActiveSText() : nullptr;
    sButton* state = getCurActiveEntity();
    if (!area || !state) {
        return;
    }
    const sf::FloatRect bounds = state->getGlobalBounds();
    const sf::Vector2f origin = state->getOrigin();
    const auto pitch = static_cast<float>(area->getTextLineSize());
    // With the box at (400, 100), a pitch of 30, a 40 by 24 button and origin (0, 0), row 2 gives
    // x = 400 - 60 = 340 and y = 90 + 100 - 24 = 166. The bottom is then at 190, the foot of the
    // third row. The origin is added because a position places the origin, not the corner.
    const sf::Vector2f placed(area->getPosition().x - 1.5f * bounds.width + origin.x,
                              static_cast<float>(row + 1) * pitch + area->getPosition().y - bounds.height +
                                  origin.y);
    if (placed != state->getPosition()) {
        state->setPosition(placed);
        Core::markFrameChanged();
    }
}

// The voice is the one the player sees beside the line now; it plays in a later frame, as every button
// action does.
void NButton::queueBacklogVoiceReplay() {
    const std::wstring voice = backlogVoice().second;
    if (!voice.empty()) {
        Core::AddLineFunction([voice] { replayBacklogVoice(voice); });
    }
}

// ---- every frame ----

void NButton::Update() {
    auto* sysVars = Core::SysVars();
    if (Core::isGameMode() && sysVars) {
        // With the prefix "menu_", a button named "menu_load" is left alone while one named
        // "start" is put back to untouched every frame. An empty prefix restricts nothing.
        const std::wstring& prefix = sysVars->activeButtons.getCurrent();
        if (!prefix.empty() && getName().compare(0, prefix.size(), prefix) != 0) {
            setState(BTN_UNTOUCHED);
        }
    }
    m_buttonStates.trim();
    // Asking for the state it already has runs no script, but lets the picture follow a changed
    // setting or save slot.
    setState(m_state);
    if (m_buttonType == BTN_TYPE_BACKLOG_VOICE_REPLAY) {
        placeBesideBacklogLine();
    }
    NEntity::Update();
}

void NButton::Draw(int mainLine) {
    if (hiddenWithBacklog()) {
        return;
    }
    if (m_buttonType == BTN_TYPE_BACKLOG_VOICE_REPLAY) {
        placeBesideBacklogLine();
    }
    sButton* state = getCurActiveEntity();
    if (!state || !state->getTexture()) {
        return;
    }
    CObjMgr::GetInstance()->DrawSprite(*state, *this);
    if (state->label) {
        drawLabel(*state, mainLine);
    }
}

void NButton::drawLabel(sButton& state, int mainLine) {
    const bool hasText = state.label->getCurActiveSText() != nullptr;
    KST_CHECK(hasText);
    if (hasText) {
        sf::Color colour = state.label->getColor();
        colour.a = state.getColor().a;
        state.label->setColor(colour);
    }
    state.label->Draw(mainLine);
}

void NButton::alignText() {
    sButton* state = getCurActiveEntity();
    if (!state || !state->label) {
        return;
    }
    const sf::FloatRect button = state->getGlobalBounds();
    const sf::FloatRect label = state->label->getGlobalBounds();
    // floor keeps the offset in whole pixels: a 200 wide button at 100 and a 91 wide label at 0
    // give 54.5 + 100 = 154.5, so 154.
    state->label->moveLettersTo(
        sf::Vector2f(std::floor((button.width - label.width) * 0.5f + button.left - label.left),
                     std::floor((button.height - label.height) * 0.5f + button.top - label.top)));
}

// ---- hit testing ----

namespace {

// The point in the picture's own pixels (0, 0 at the top-left of its texture rectangle).
sf::Vector2f toLocal(NEntity& entity, const sSprite& state, sf::Vector2f point) {
    // A drawn point goes through the state's own transform first, then the parent's, then the
    // camera's; the inverse takes the pointer back through them in the opposite order.
    const sf::Transform drawn = entityTransform(entity) * state.getTransform();
    return drawn.getInverse().transformPoint(point);
}

bool insideRect(sf::Vector2f local, const sf::IntRect& rect) {
    // The far edges are outside: a width of 100 takes 0 up to just under 100. A mirrored picture
    // has a negative size, hence the absolute value.
    return local.x >= 0.0f && local.y >= 0.0f && local.x < static_cast<float>(std::abs(rect.width)) &&
           local.y < static_cast<float>(std::abs(rect.height));
}

} // namespace

bool NButton::isUnder(sf::Vector2f point) {
    if (hiddenWithBacklog()) {
        return false;
    }
    sButton* state = getCurActiveEntity();
    if (!state || !state->getTexture()) {
        return false;
    }
    return insideRect(toLocal(*this, *state, point), state->getTextureRect());
}

// The texture must be the current state's, since that state's handle is stored beside the pixels.
// The handle keeps the texture alive, so its address, the map key, cannot pass to another picture.
const sf::Image& NButton::alphaCopyOf(const Texture& texture) {
    auto found = m_alphaCopies.find(&texture);
    if (found == m_alphaCopies.end()) {
        sButton* state = getCurActiveEntity();
        found = m_alphaCopies.emplace(&texture, std::make_pair(state->getTexture(), texture.copyToImage())).first;
    }
    return found->second.second;
}

bool NButton::isTransparentAt(sf::Vector2f point) {
    sButton* state = getCurActiveEntity();
    if (!state || !state->getTexture()) {
        return false;
    }
    const sf::IntRect rect = state->getTextureRect();
    const sf::Vector2f local = toLocal(*this, *state, point);
    if (!insideRect(local, rect)) {
        return false;
    }
    const sf::Image& image = alphaCopyOf(*state->getTexture());
    // The rectangle's offset turns a picture pixel into a texture pixel: with left 64, a local.x
    // of 3.7 reads column 67.
    const int x = rect.left + static_cast<int>(local.x);
    const int y = rect.top + static_cast<int>(local.y);
    if (x < 0 || y < 0 || x >= static_cast<int>(image.getSize().x) || y >= static_cast<int>(image.getSize().y)) {
        return false;
    }
    return image.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)).a == 0;
}

} // namespace kst
