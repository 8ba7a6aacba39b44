/*
 * Puts a background or character picture on screen from one script line. ExecuteBg and ExecuteCg
 * check the tokens, turn them into a position and layer, and pass them to HandleCG_InsRm, which
 * looks the name up. A picture already there gets a fresh state for the current script line, with
 * the old state held back in case the load fails, while an unknown name gets a new sprite. The
 * texture must load before the picture is placed, and a new sprite is registered last of all. A
 * line that does not fit is dropped without changing an entity.
 */
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/NSprite.h"
#include "80.Obj/Sprite/sSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"

namespace kst::CmdHandlers {

namespace {

bool isPictureType(NType type) {
    return type == NType::BACKGROUND || type == NType::CHARACTER;
}

// The "0" form of the command word: the picture starts transparent, ready for a fade-in.
bool startsTransparent(const TokenList& tokens) {
    return !tokens.empty() && !tokens[0].empty() && tokens[0].back() == L'0';
}

// An empty option returns early, so it cannot match a display string that is itself empty.
bool isNoCameraOption(const std::wstring& option) {
    if (option.empty()) {
        return false;
    }
    return option == CCommandMgr::GetInstance()->getDisplayString(L"CmdOptions_noCamera");
}

// Swaps the whole per-line history for a new one, not just the newest entry, so no tween of the
// earlier picture is left to act on the new one.
void clearTweenHistory(NEntity& entity) {
    entity.getTweens() = LineStateMap<Tween>{Tween()};
}

// Goes through the registered layer command, with a line built as a script would write it, such as
// layer, hero, 3. Without that command nothing happens here, and renewPicture still sets the layer
// itself.
void runLayerCommand(const std::wstring& name, int layer) {
    auto command = CCommandMgr::GetInstance()->getCommand(L"layer");
    if (!command) {
        return;
    }
    const TokenList tokens = {L"layer", name, std::to_wstring(layer)};
    const std::wstring line = NHelper::joinTokens(tokens);
    command->Execute(CommandCall{tokens, line, false});
}

// A new state for the line that starts empty, so nothing of the previous picture leaks into it. The
// previous state is kept in `previous` to be put back when the new picture cannot be loaded.
sSprite* renewPicture(NEntity& entity, int line, int layer, sSprite& previous) {
    // Update comes before the copy, so `previous` holds the state as Update leaves it.
    entity.Update();
    if (sSprite* current = entity.getCurActiveEntity()) {
        previous = *current;
    }
    sSprite* state = entity.pushGetNewActiveEntity(line);
    if (!state) {
        return nullptr;
    }
    *state = sSprite();
    // An entity fading out for its removal is wanted again.
    entity.setDead(false);
    entity.getShaderEffectMap().clear();
    clearTweenHistory(entity);
    runLayerCommand(entity.getName(), layer);
    entity.setLayer(layer);
    return state;
}

void placePicture(NEntity& entity, double x, double y, bool transparent, const std::wstring& option) {
    sSprite* state = entity.getCurActiveEntity();
    if (!state) {
        return;
    }
    // Set both ways: a reused picture that was taken out of the camera by an earlier line goes
    // back in when the option is absent.
    entity.setInCamera(!isNoCameraOption(option));
    state->setPosition(static_cast<float>(x), static_cast<float>(y));
    entity.setColor(sf::Color(255, 255, 255, 255));
    if (transparent) {
        clearTweenHistory(entity);
        // Only alpha drops to 0; the colour stays white, so raising alpha alone brings the picture
        // up in its own colours.
        entity.setColor(sf::Color(255, 255, 255, 0));
    }
    // Placed by its top-left corner first: centring the origin keeps the position, which is what tweens
    // that move the picture rely on.
    CTweenMgr::GetInstance()->centreOrigin(&entity);
}

} // namespace

void HandleCG_InsRm(const TokenList& tokens, NType type, const std::wstring& name, const std::wstring& file,
                    double x, double y, int layer, const std::wstring& option) {
    Core::ActivateRenderWindow();
    const int line = Core::getMainParserLine();
    std::shared_ptr<NEntity> entity = getEntityWithName(name);
    const bool transparent = startsTransparent(tokens);
    if (file.empty()) {
        return;
    }
    if (entity && !isPictureType(entity->getType())) {
        LogMgr::GetInstance()->Print(L"ERROR. (HandleCG_InsRm) name:'%s' is being used by a %s \n", name,
                                     entity->getNTypeString());
        return;
    }

    const bool reused = entity != nullptr;
    const bool fitToWindow = type == NType::BACKGROUND;
    const std::wstring picture = NHelper::unquote(file);
    sSprite previous;
    sSprite* state = nullptr;
    if (reused) {
        state = renewPicture(*entity, line, layer, previous);
    } else {
        auto sprite = std::make_shared<NSprite>(type, name, layer);
        // A new sprite already has a current state to load into, so nothing is pushed for it.
        state = &sprite->getSpriteStates().getCurrent();
        entity = sprite;
    }
    if (!state) {
        return;
    }
    if (!state->loadTextureFromFile(picture, fitToWindow)) {
        // A new sprite needs no undoing: it is not registered yet and goes away with its last
        // pointer.
        if (reused) {
            *state = previous;
        }
        return;
    }

    placePicture(*entity, x, y, transparent, option);
    if (!reused) {
        InsNovelEntity(entity, layer, name);
    }
}

void ExecuteBg(const TokenList& tokens) {
    if (tokens.size() < 3) {
        return;
    }
    // The option counts only when it is exactly the fourth token; with five or more tokens it is
    // ignored.
    const std::wstring option = tokens.size() == 4 ? tokens[3] : L"";
    HandleCG_InsRm(tokens, NType::BACKGROUND, tokens[1], tokens[2], 0.0, 0.0, 0, option);
}

void ExecuteCg(const TokenList& tokens) {
    if (tokens.size() < 6) {
        return;
    }
    // The end of the range is exclusive: tokens 3, 4 and 5 are x, y and layer, so 100 50 2 places
    // the picture at (100, 50) on layer 2.
    if (!NHelper::areNumbers(TokenList(tokens.begin() + 3, tokens.begin() + 6))) {
        return;
    }
    double x = 0.0;
    double y = 0.0;
    int layer = 0;
    NHelper::parseDouble(tokens[3], x);
    NHelper::parseDouble(tokens[4], y);
    NHelper::parseInt(tokens[5], layer);
    const std::wstring option = tokens.size() == 7 ? tokens[6] : L"";
    HandleCG_InsRm(tokens, NType::CHARACTER, tokens[1], tokens[2], x, y, layer, option);
}

} // namespace kst::CmdHandlers
