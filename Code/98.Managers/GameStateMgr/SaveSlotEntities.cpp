// The `Entities` element of a save slot: one `layer` per layer in ascending order, one `entity` per entity
// of the layer with the attributes every entity has, its transform and colour when it has a picture, its
// looping tweens, and the attributes of its kind.
#include <string>

#include <SFML/Graphics/Transformable.hpp>

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Movie/NMovie.h"
#include "80.Obj/Sound/NBGVoice.h"
#include "80.Obj/Sound/NMusic.h"
#include "80.Obj/Sound/NSound.h"
#include "80.Obj/Sprite/NSprite.h"
#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "80.Obj/Trackbar/NTrackbar.h"
#include "98.Managers/GameStateMgr/SaveSlotAttributes.h"
#include "98.Managers/GameStateMgr/SaveSlotWriter.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/Texture.h"

namespace kst {

using namespace SaveSlotAttributes;

namespace {

// Called at two points of appendEntity: before the node exists, when the entity is left out
// entirely, and after the common attributes are written, when only the part of its kind is absent.
// A name in the log therefore does not prove that the slot has no element for it.
void warnSkipped(const NEntity& entity) {
    LogMgr::GetInstance()->Print(L"\nWARNING: SKIPPED ENTITIY THAT NEEDS SAVING. name:%s \n", entity.getName());
}

// A letter or label may have no font. The empty name keeps the attribute present instead of
// dereferencing null.
std::wstring fontFileOf(const std::shared_ptr<Font>& font) {
    return font ? font->getFilename() : L"";
}

// The newest shader effect; its variables follow the timer's duration.
void appendShader(pugi::xml_node node, NEntity& entity) {
    const auto& effects = entity.getShaderEffectMap();
    if (effects.empty()) {
        // Without an effect both attributes are still written, as empty text, so an entity node
        // carries the pair either way.
        putText(node, "shader-frag", L"");
        putText(node, "shader-frag-vars", L"");
        return;
    }
    // Taking the last element is valid only because the empty map has already returned above.
    const ShaderEffect& newest = effects.rbegin()->second;
    // The duration has to be the first token, since nothing else marks it off from the variables.
    // A duration of 1.5 with the variables a and b gives the three tokens 1.500000, a, b.
    TokenList tokens{NHelper::formatFixed(entity.getShaderDuration())};
    tokens.insert(tokens.end(), newest.variables.begin(), newest.variables.end());
    putText(node, "shader-frag", newest.shaderName);
    putText(node, "shader-frag-vars", NHelper::joinTokens(tokens));
}

// Writes to the entity's own node, so the plain names such as "xPos" and "r" are taken from here
// on. pugixml appends a second attribute of the same name without complaint, which is why the kind
// writers that run later use other names for their own positions and colours.
void appendTransform(pugi::xml_node node, NEntity& entity, const sf::Transformable& transformable) {
    // The origin is reduced to a flag: one other than (0, 0) counts as centred, and its
    // coordinates are not stored.
    putBool(node, "centerOrigin", transformable.getOrigin() != sf::Vector2f(0.f, 0.f));
    putReal(node, "xPos", transformable.getPosition().x);
    putReal(node, "yPos", transformable.getPosition().y);
    putReal(node, "rotation", transformable.getRotation());
    putReal(node, "scale.x", transformable.getScale().x);
    putReal(node, "scale.y", transformable.getScale().y);
    putColour(node, entity.getColor());
}

// ---- by kind: each returns false when the entity cannot be described ----

bool appendPicture(pugi::xml_node node, NEntity& entity) {
    // appendEntity has already turned away pictures without a state through describable, so this
    // check guards the dereferences below if the writer is reached another way.
    auto* state = entity.getCurActiveEntity();
    if (!state) {
        return false;
    }
    putText(node, "imageFileName", state->getFilename());
    putBool(node, "invertedVer", state->isInverseUpDown());
    putBool(node, "invertedHor", state->isInverseLeftRight());
    putText(node, "parent", state->getParentName());
    return true;
}

// Shared by the two kinds of letters: those of the main text carry a base position as well as the
// current one, ruby letters only the current one. Font, size, style and colour are repeated on
// each letter, so a line may mix them.
void appendLetter(pugi::xml_node parent, const Face& face, bool withBase) {
    auto letter = parent.append_child("letter");
    // The count-and-character constructor makes a string of exactly one character, which putText
    // then turns into UTF-8.
    putText(letter, "char", std::wstring(1, face.getCharacter()));
    putText(letter, "fontFilename", fontFileOf(face.getFont()));
    if (withBase) {
        putReal(letter, "base_xPos", face.getBasePosition().x);
        putReal(letter, "base_yPos", face.getBasePosition().y);
    }
    putReal(letter, "xPos", face.getPosition().x);
    putReal(letter, "yPos", face.getPosition().y);
    putUnsigned(letter, "fontSize", face.getCharacterSize());
    putInt(letter, "textStyle", face.getStyle());
    putColour(letter, face.getFillColor());
}

void appendLaidOutLetters(pugi::xml_node node, const sTextbox& state) {
    auto text = node.append_child("text");
    // A line without letters still gets its "line" element, so the position of an element among
    // its siblings matches the line's index in the text box.
    for (const auto& line : state.getLines()) {
        auto lineNode = text.append_child("line");
        for (const auto& face : line) {
            if (face) {
                appendLetter(lineNode, *face, true);
            }
        }
    }
    auto ruby = node.append_child("ruby");
    // Ruby is keyed by the index stored as wordFinalIdx, which ties each box to its place in the
    // main text.
    for (const auto& [wordFinalIndex, box] : state.getRubyBoxes()) {
        auto info = ruby.append_child("rubyInfo");
        putInt(info, "wordFinalIdx", wordFinalIndex);
        auto rubyText = info.append_child("rubyText");
        // The check comes after the elements are appended: a missing or stateless ruby box leaves
        // its index and an empty "rubyText", and getCurActiveSText is not dereferenced for it.
        if (!box || box->getTextStates().empty()) {
            continue;
        }
        // The lines of a ruby box are flattened into one "rubyText"; unlike the main text, no line
        // elements separate them.
        for (const auto& line : box->getCurActiveSText()->getLines()) {
            for (const auto& face : line) {
                if (face) {
                    appendLetter(rubyText, *face, false);
                }
            }
        }
    }
}

// Takes the scrollbar from the global entity list, not from the text box being written. When a
// link of that chain is missing, the scroll attributes are simply absent and the text box is still
// saved.
void appendBacklogScrollbar(pugi::xml_node node) {
    auto* entities = Core::Entities();
    if (!entities || !entities->pBacklog || !entities->pBacklog->getScrollbar()) {
        return;
    }
    auto* trackbar = dynamic_cast<NTrackbar*>(entities->pBacklog->getScrollbar().get());
    if (!trackbar) {
        return;
    }
    auto& ball = trackbar->getBallStates().getCurrent();
    const auto range = trackbar->getBallRange();
    putText(node, "scroll_imagename", ball.getFilename());
    putReal(node, "scroll_x", ball.getPosition().x);
    // The range holds two end positions, but the slot stores start and length: a range of 40 to
    // 540 becomes scroll_y 40 and scroll_height 500.
    putInt(node, "scroll_y", range.first);
    putInt(node, "scroll_height", range.second - range.first);
}

bool appendTextbox(pugi::xml_node node, NEntity& entity) {
    auto* textbox = dynamic_cast<NTextbox*>(&entity);
    // The test for text states must come before the current state is dereferenced below.
    // describable makes the same test earlier, so that no node is created for such a text box.
    if (!textbox || textbox->getTextStates().empty()) {
        return false;
    }
    sTextbox& state = *textbox->getCurActiveSText();
    const Face& face = state.getFace();
    putInt(node, "width", state.getWidth());
    putInt(node, "height", state.getHeight());
    putText(node, "fontName", state.getFontFilename());
    putUnsigned(node, "fontSize", face.getCharacterSize());
    putInt(node, "textSpeed", state.getMsPerLetter());
    putInt(node, "textStyle", face.getStyle());
    putInt(node, "textShadow", state.getTextShadow());
    // The prefixed names keep the outline colour apart from the "r", "g", "b" of the entity's own
    // colour on the same node. The null last name makes putColour leave out the alpha.
    putColour(node, face.getOutlineColor(), "textShadow:r", "textShadow:g", "textShadow:b", nullptr);
    putBool(node, "textVertical", state.isVertical());
    putInt(node, "textLineSize", state.getTextLineSize());
    putInt(node, "textAlignment", state.getAlignment());
    putText(node, "text", state.getText());
    if (const auto& skin = state.getSkin()) {
        putText(node, "skinFilename", skin->getFilename());
        putReal(node, "skin_xPos", skin->getPosition().x);
        putReal(node, "skin_yPos", skin->getPosition().y);
        // The skin's scale is stored in percent, so a factor of 0.5 is written as 50, while
        // "scale.x" of the entity itself is written as the plain factor.
        putReal(node, "skin_scale.x", skin->getScale().x * 100.0);
        putReal(node, "skin_scale.y", skin->getScale().y * 100.0);
    }
    if (!state.getWaitIconFilename().empty()) {
        putText(node, "waitIconFilename", state.getWaitIconFilename());
    }
    // The backlog's text box gets the scrollbar's geometry in place of its letters; other text
    // boxes get each laid-out letter and the ruby.
    if (entity.getType() == NType::SYS_BACKLOG_TEXTBOX) {
        appendBacklogScrollbar(node);
    } else {
        appendLaidOutLetters(node, state);
    }
    return true;
}

// A missing texture and a texture with an empty file name both come out as "none", so the image
// attributes of a button are not empty.
std::wstring imageNameOrNone(const std::shared_ptr<Texture>& texture) {
    const std::wstring name = texture ? texture->getFilename() : L"";
    return name.empty() ? L"none" : name;
}

std::wstring textOf(const std::shared_ptr<const std::wstring>& text) {
    return text ? *text : L"";
}

// Unlike textOf, which yields an empty value for a missing text, this leaves the attribute out
// altogether when the line is null or empty.
void putLineIfSet(pugi::xml_node node, const char* name, const std::shared_ptr<const std::wstring>& line) {
    if (line && !line->empty()) {
        putText(node, name, *line);
    }
}

bool appendButton(pugi::xml_node node, NEntity& entity) {
    auto* button = dynamic_cast<NButton*>(&entity);
    // A failed cast also ends as a null state, so the one check below covers both a wrong class
    // and a button without a state.
    sButton* state = button ? button->getCurActiveEntity() : nullptr;
    if (!state) {
        return false;
    }
    const ButtonType type = button->getButtonType();
    putText(node, "srcScriptName", button->getScriptName());
    putInt(node, "triggerType", type);
    putText(node, "untouched_img", imageNameOrNone(state->images[sButton::UNTOUCHED]));
    putText(node, "touched_img", imageNameOrNone(state->images[sButton::TOUCHED]));
    putText(node, "clicked_img", imageNameOrNone(state->images[sButton::CLICKED]));
    // Index 0 of the sounds belongs to touching and index 1 to clicking. A button without such a
    // sound gets an empty attribute, not "none" as for the images.
    putText(node, "touched_sfx", textOf(state->sounds[0]));
    putText(node, "clicked_sfx", textOf(state->sounds[1]));
    putReal(node, "touchArea:top", state->touchArea.top);
    putReal(node, "touchArea:left", state->touchArea.left);
    putReal(node, "touchArea:width", state->touchArea.width);
    putReal(node, "touchArea:height", state->touchArea.height);
    // The slot number is written only for the two types that act on a slot; other types have no
    // such attribute.
    if (type == BTN_TYPE_SAVE || type == BTN_TYPE_LOAD) {
        putInt(node, "slotNumber", button->getSaveSlotNo());
    }
    // Any button may carry script lines (a save button that also plays a line), not only the script and
    // text-progress types: what it runs is written whenever it has it.
    putLineIfSet(node, "exec_line", state->onClick);
    putLineIfSet(node, "exec_line_touch", state->onTouch);
    putLineIfSet(node, "exec_line_notouch", state->onNotTouch);
    // The label is a text box of its own, so its states must be checked before the current one is
    // dereferenced. Without a label none of the btnText attributes appear.
    if (state->label && !state->label->getTextStates().empty()) {
        const sTextbox& label = *state->label->getCurActiveSText();
        putText(node, "btnText", label.getText());
        putText(node, "btnTextFont", label.getFontFilename());
        putUnsigned(node, "btnTextFontSize", label.getFace().getCharacterSize());
        putInt(node, "btnTextStyle", label.getFace().getStyle());
    }
    return true;
}

bool appendTrackbar(pugi::xml_node node, NEntity& entity) {
    auto* trackbar = dynamic_cast<NTrackbar*>(&entity);
    // The backlog's scrollbar is refused here because its geometry is written with the backlog
    // text box, by appendBacklogScrollbar.
    if (!trackbar || trackbar->isBacklogScrollbar()) {
        return false;
    }
    const auto range = trackbar->getBallRange();
    const auto values = trackbar->getValueRange();
    putText(node, "imageFileName", trackbar->getBallStates().getCurrent().getFilename());
    // Only the length of the ball's travel is kept: a range of 100 to 400 gives a width of 300.
    // Where the travel starts is not written here.
    putInt(node, "width", range.second - range.first);
    putText(node, "varName", trackbar->getTrackVarName());
    putInt(node, "varMin", values.first);
    putInt(node, "varMax", values.second);
    return true;
}

// The stored volume, not the playing one: that one is scaled by the system volumes of the moment.
void appendVolume(pugi::xml_node node, int volume) {
    if (volume > 0) {
        putInt(node, "volume", volume);
    }
}

bool appendMusic(pugi::xml_node node, NEntity& entity) {
    auto* music = dynamic_cast<NMusic*>(&entity);
    if (!music) {
        return false;
    }
    const auto& fileName = music->getCurActiveState().fileName;
    putText(node, "playFilename", fileName ? *fileName : L"");
    putBool(node, "repeat", music->getLoop());
    appendVolume(node, music->getVolume(false));
    return true;
}

bool appendSound(pugi::xml_node node, NEntity& entity) {
    auto* sound = dynamic_cast<NSound*>(&entity);
    if (!sound) {
        return false;
    }
    putText(node, "playFilename", sound->getFilename());
    // The sound object may be absent; the test before getLoop then yields "false" instead of
    // dereferencing null.
    putBool(node, "repeat", sound->getSound() && sound->getSound()->getLoop());
    // Sound effects and background voices share this writer. The cast picks out the voices, which
    // alone get the two extra attributes.
    if (auto* voice = dynamic_cast<NBGVoice*>(sound)) {
        putText(node, "volume-var", voice->getVolumeVariable());
        putText(node, "taboo-voice-prefix", voice->getVoiceFilter());
    }
    appendVolume(node, sound->getVolume(false));
    return true;
}

bool appendMovie(pugi::xml_node node, NEntity& entity) {
    auto* movie = dynamic_cast<NMovie*>(&entity);
    if (!movie) {
        return false;
    }
    putText(node, "playFilename", movie->getStreamFilename());
    putReal(node, "width", movie->getSize().x);
    putReal(node, "height", movie->getSize().y);
    putBool(node, "repeat", movie->isRepeating());
    return true;
}

using KindWriter = bool (*)(pugi::xml_node, NEntity&);

// Kinds without a writer keep only the common attributes (voices, particles and the like).
KindWriter writerOf(NType type) {
    // The choice goes by the type tag, while the writers for text boxes, buttons, trackbars,
    // sounds and movies check the class again by a cast. A new case needs a writer whose cast fits
    // the class that carries the tag.
    switch (type) {
    case NType::CHARACTER:
    case NType::BACKGROUND:
        return appendPicture;
    case NType::TEXTBOX:
    case NType::SYS_BACKLOG_TEXTBOX:
        return appendTextbox;
    case NType::BUTTON:
    case NType::SYS_BUTTON:
        return appendButton;
    case NType::SYS_TRACKBAR:
        return appendTrackbar;
    case NType::SYS_BACKGROUND_MUSIC:
        return appendMusic;
    case NType::SOUND_EFFECT:
    case NType::SOUND_BGVOICE:
        return appendSound;
    case NType::MOVIE:
        return appendMovie;
    default:
        return nullptr;
    }
}

// A picture without an image or a text box without a state cannot be described at all: it is left out
// rather than written half, which the loader would turn into an entity of another look.
bool describable(NEntity& entity) {
    // Runs before the node is created, since appendEntity does not remove a node once it is
    // appended. Only pictures and text boxes are tested; for other kinds a failing writer leaves
    // the common attributes in the slot.
    switch (entity.getType()) {
    case NType::CHARACTER:
    case NType::BACKGROUND:
        return entity.getCurActiveEntity() != nullptr;
    case NType::TEXTBOX:
    case NType::SYS_BACKLOG_TEXTBOX: {
        auto* textbox = dynamic_cast<NTextbox*>(&entity);
        return textbox && !textbox->getTextStates().empty();
    }
    default:
        return true;
    }
}

void appendEntity(pugi::xml_node layer, NEntity& entity) {
    if (!describable(entity)) {
        warnSkipped(entity);
        return;
    }
    auto node = layer.append_child("entity");
    putInt(node, "nType", static_cast<int>(entity.getType()));
    putText(node, "name", entity.getName());
    putBool(node, "incamera", entity.isInCamera());
    appendShader(node, entity);
    // An entity without a transformable gets neither transform and colour nor looping tweens, as
    // both are written inside this branch.
    if (auto* transformable = CTweenMgr::GetInstance()->getTransformable(&entity)) {
        appendTransform(node, entity, *transformable);
        addTweenRelInfo(node, &entity);
    }
    KindWriter writer = writerOf(entity.getType());
    // The null test must come first, because kinds without a writer return a null pointer. In
    // either case the node stays, with what has been appended so far.
    if (!writer || !writer(node, entity)) {
        warnSkipped(entity);
    }
}

} // namespace

void SaveSlotWriter::appendEntities(pugi::xml_node document) {
    // The element is appended before the entity list is checked, so the document has "Entities"
    // even when there is nothing to put in it.
    auto element = document.append_child("Entities");
    auto* entities = Core::Entities();
    if (!entities) {
        return;
    }
    for (const auto& [number, layerEntities] : entities->entityLayers) {
        // The layer element is made before its entities are filtered, so a layer whose entities
        // are all skipped still appears, empty, with its number.
        auto layer = element.append_child("layer");
        putInt(layer, "number", number);
        for (const auto& entity : layerEntities) {
            if (!entity) {
                continue;
            }
            // Entities created by a message box script are left out with a log line, and names
            // starting with "~" below are left out silently.
            if (entity->getCreatorScriptType() == ScriptType::MSGBOX) {
                LogMgr::GetInstance()->Print(L"SKIPPING ENTITIY SAVE. name:%s \n", entity->getName());
                continue;
            }
            if (NHelper::startsWith(entity->getName(), L"~")) {
                continue;
            }
            appendEntity(layer, *entity);
        }
    }
}

void addTweenRelInfo(pugi::xml_node node, NEntity* entity) {
    if (!entity) {
        ReportFailedCheck("pNEntity != nullptr", __FILE__, __LINE__, __func__);
        return;
    }
    // Starts as a null node, which tests as false. The "tweens-looping" element is created at the
    // first looping tween, so an entity without one gets no such element.
    pugi::xml_node looping;
    for (const auto& [line, tween] : entity->getTweens()) {
        // Tweens with a loop type of zero or less are not stored, so a tween that is running once
        // is absent from the slot.
        if (tween.getLoopType() <= 0) {
            continue;
        }
        if (!looping) {
            looping = node.append_child("tweens-looping");
        }
        auto element = looping.append_child("tween");
        // The command is put together as text: loop type 2 and a script name of fade give "loop 2
        // fade".
        putText(element, "cmd", L"loop " + std::to_wstring(tween.getLoopType()) + L" " + tween.getScriptName());
        putInt(element, "tweenType", static_cast<int>(tween.getType()));
        // The values become one attribute separated by single spaces: 0 and 1.5 give "0.000000
        // 1.500000". No values give an empty attribute.
        putText(element, "tweenInitVals", fixedList(tween.getInitVals(true)));
    }
}

} // namespace kst
