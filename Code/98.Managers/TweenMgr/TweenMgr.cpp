/*
 * Advances one tween of an entity by the clock, settles what follows from its end, and finds or
 * prepares the transformable that an animation works on. In execTween the end of a run is handled
 * before the values are applied, because a loop resets the elapsed time that applyTween receives.
 * When the tween is over, its parser's wait is released, a shader transition is completed and an
 * entity faded to zero alpha may be marked dead. The transformables handed out are plain pointers
 * that stay owned by their entities.
 */
#include "98.Managers/TweenMgr/TweenMgr.h"

#include <chrono>
#include <cmath>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Transform.hpp>

#include "80.Obj/Entity/NCamera.h"
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Movie/NMovie.h"
#include "80.Obj/Sprite/sSprite.h"
#include "80.Obj/Text/NTextbox.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "MovieLayer/Movie.h"
#include "NovelState.h"
#include "Resources/ShaderMgr.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

constexpr int kNoLoop = -1;
constexpr int kRestartLoop = 1;
constexpr int kReverseLoop = 2;
constexpr std::size_t kAlpha = 3;

bool skippingText() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->TextReadMethod == 2;
}

bool isImageTransition(const std::wstring& shader) {
    return shader == L"qv_imageTransition" || shader == L"qv_imageTransition_alpha";
}

bool isTextbox(const NEntity& entity) {
    return entity.getType() == NType::TEXTBOX || entity.getType() == NType::SYS_BACKLOG_TEXTBOX;
}

// Whether the run that has just ended was the tween's last; restarts or turns the loop on the way.
bool endRun(Tween& tween, float& elapsed) {
    // A tween without length ends here whatever its loop type, or it would restart on every call.
    if (tween.getDuration() == 0.0) {
        return true;
    }
    bool finished = false;
    // One reverse loop is a count of 2: the first leg brings the counter to 1 and goes on, the
    // second brings it to 2 and finishes. A negative count never finishes this way.
    if (tween.getLoopCount() >= 0) {
        tween.incrementLoopCounter();
        finished = tween.getLoopCounter() >= tween.getLoopCount();
    }
    switch (tween.getLoopType()) {
    case kNoLoop:
        return true;
    case kRestartLoop:
        tween.setStartTime(Tween::Clock::now());
        elapsed = 0.0f;
        break;
    case kReverseLoop:
        // After a leg from 0 to 100 the values run from 100 to 0, so an elapsed time of 0 stands
        // where the leg ended and nothing jumps.
        tween.swapForReverseLeg();
        tween.setStartTime(Tween::Clock::now());
        elapsed = 0.0f;
        break;
    default:
        break;
    }
    return finished;
}

// Only the wait that the tween's own line began ends: a sub-script pushed later at the same stack index
// has a wait of its own.
void releaseSyncWait(const Tween& tween, float elapsed) {
    if (!tween.isSync()) {
        return;
    }
    // The parser may be gone, off the stack, on a later line or in another state by now; in each
    // case there is no wait of this tween left to end.
    auto parser = tween.getWaitParser().lock();
    if (!parser || parser->isRemovedFromStack() || !tween.belongsToWait(*parser, parser->getSyncSerial()) ||
        parser->getParserState() != ParserState::WAIT_CMDFIN) {
        return;
    }
    LogMgr::GetInstance()->Print(L"[AutoContScript_ifNeeded] SYNC_EXEC COMPLETE. duration:%fms \n",
                                 static_cast<double>(elapsed));
    // Only the state changes here; reading goes on when ParserMgr's release step next continues
    // the parser.
    parser->setParserState(ParserState::PARSE_CONT);
}

} // namespace

CTweenMgr* CTweenMgr::GetInstance() {
    return Singleton<CTweenMgr>::get();
}

// True means the tween is over and need not be run again, which includes a null entity. The key is
// used for the log line only.
bool CTweenMgr::execTween(NEntity* entity, Tween& tween, int key) {
    if (!entity) {
        return true;
    }
    if (tween.getDuration() < 0.0) {
        // A cancelled tween is never applied; kept, it would hold up waits and be saved as running.
        return true;
    }
    auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Tween::Clock::now() - tween.getStartTime());
    float elapsed = static_cast<float>(elapsedMs.count());
    // The order of the operands matters: endRun counts a loop and may swap the values, so it must
    // run only once the time is up. With a duration of 500, 499 ms leaves it uncalled and 516 ms
    // calls it.
    bool finished = elapsed >= tween.getDuration() && endRun(tween, elapsed);
    applyTween(entity, tween, elapsed);
    // While text is skipped, a tween without a loop finishes on its first call, however little
    // time has passed; looping ones go on.
    if (tween.getLoopType() == kNoLoop && skippingText()) {
        finished = true;
    }
    if (!finished) {
        return false;
    }
    LogMgr::GetInstance()->Print(
        L"[CTweenMgr::execTween] fin. name:%s, wanted-duration:%fms, real-duration:%fms, "
        L"tween-triggerLine:%i \n",
        entity->getName(), tween.getDuration(), static_cast<double>(elapsed), key);
    releaseSyncWait(tween, elapsed);
    if (tween.getType() == TweenType::Shader) {
        finishShaderTransition(entity);
    }
    const auto& dest = tween.getDestVals();
    // Alpha is the fourth value, so the size test keeps shorter lists, such as the two values of a
    // move, from being read past their end.
    if (tween.removesAtZeroAlpha() && dest.size() > kAlpha && dest[kAlpha] == 0.0f) {
        entity->setDead(true);
    }
    return true;
}

// The effect that ends is the newest one: an entity that already had an effect still completes a new
// image transition.
void CTweenMgr::finishShaderTransition(NEntity* entity) {
    const ShaderEffect* effect = entity->getCurrentShaderEffect();
    if (effect && skippingText()) {
        // Skipping shows every tween's end: the effect's time is up with its tween, or the old picture
        // would stay under a lingering effect, and a save would keep it.
        entity->finishShaderTimer();
    }
    // A duration of zero or less leaves before the division. At 300 of 500 ms the ratio is 0.6 and
    // the effect stays; from 1.0 on it is completed.
    if (!effect || entity->getShaderDuration() <= 0.0f ||
        entity->getShaderElapsedMs() / entity->getShaderDuration() < 1.0f) {
        return;
    }
    // Copied because the pointer need not stay valid through the texture load and the clearing of
    // the effect map below.
    const ShaderEffect finishing = *effect;
    // The first variable is taken as the file name of the new image, which becomes the entity's
    // own texture. The camera is left out of this, but its built-in effect is still cleared below.
    if (isImageTransition(finishing.shaderName) && !finishing.variables.empty() &&
        entity->getType() != NType::SYS_CAMERA) {
        if (auto* state = entity->getCurActiveEntity()) {
            state->loadTextureFromFile(finishing.variables.front(), false);
        }
    }
    if (CShaderMgr::isBuiltinShader(finishing.shaderName)) {
        // Clears the entity's whole effect map, not just the entry that has ended.
        entity->getShaderEffectMap().clear();
    }
}

// Looks up the present state without adding one. Movies and text boxes are sorted out first, as
// they do not use the active sprite state; a text box without text states gives null. Unlike the
// two methods below, this one treats the backlog text box as a text box as well.
sf::Transformable* CTweenMgr::getTransformable(NEntity* entity) {
    if (!entity) {
        return nullptr;
    }
    if (auto* movie = dynamic_cast<NMovie*>(entity)) { // movies: their player is the transformable
        return movie->getMovie();
    }
    if (isTextbox(*entity)) {
        auto* textbox = dynamic_cast<NTextbox*>(entity);
        if (!textbox || textbox->getTextStates().empty()) {
            return nullptr;
        }
        return textbox->getCurActiveSText();
    }
    return entity->getCurActiveEntity();
}

// Adds a new state for the main parser's current line on each successful call, so code that only
// wants to look uses getTransformable. A movie gets an entity state here, not its player.
sf::Transformable* CTweenMgr::pushGetTransformable(NEntity* entity) {
    if (!entity) {
        return nullptr;
    }
    int line = Core::getMainParserLine();
    if (auto* camera = dynamic_cast<NCamera*>(entity)) {
        return &camera->pushNewState(line);
    }
    if (entity->getType() == NType::TEXTBOX) {
        auto* textbox = dynamic_cast<NTextbox*>(entity);
        if (!textbox) {
            return nullptr;
        }
        sTextbox* state = textbox->pushNewSText(line, false);
        if (const auto& skin = state->getSkin()) {
            // States of different lines must not move one shared skin.
            state->setSkin(std::make_shared<sSprite>(*skin));
        }
        return state;
    }
    return entity->pushGetNewActiveEntity(line);
}

void CTweenMgr::setOriginKeepPosition(sf::Transformable* transformable, sf::Vector2f point) {
    if (!transformable) {
        return;
    }
    // The old origin must be read before it is replaced. Moving it from (0, 0) to (50, 50) at
    // scale 2 without rotation moves the position by (100, 100); at 90 degrees the move is (-100,
    // 100).
    const sf::Vector2f shift = point - transformable->getOrigin();
    const sf::Vector2f scale = transformable->getScale();
    // The origin's local shift lands on screen scaled and rotated; the position follows it there.
    sf::Transform rotation;
    rotation.rotate(transformable->getRotation());
    const sf::Vector2f onScreen = rotation.transformPoint(shift.x * scale.x, shift.y * scale.y);
    transformable->setOrigin(point);
    transformable->move(onScreen);
}

// Returns the transformables whose origin was set, so that the caller can animate the same ones.
// The list is empty when there is nothing to centre.
std::vector<sf::Transformable*> CTweenMgr::centreOrigin(NEntity* entity) {
    std::vector<sf::Transformable*> changed;
    if (!entity) {
        return changed;
    }
    sf::Vector2f size;
    if (entity->getType() == NType::SYS_CAMERA) {
        if (!Core::pRenderWindow) {
            return changed;
        }
        size = Core::pRenderWindow->getView().getSize();
        changed.push_back(entity->getCurActiveEntity());
    } else if (entity->getType() == NType::TEXTBOX) {
        auto* textbox = dynamic_cast<NTextbox*>(entity);
        if (!textbox || textbox->getTextStates().empty()) {
            return changed;
        }
        sTextbox* state = textbox->getCurActiveSText();
        changed.push_back(state);
        if (const auto& skin = state->getSkin()) {
            sf::IntRect rect = skin->getTextureRect();
            size = sf::Vector2f(static_cast<float>(rect.width), static_cast<float>(rect.height));
            // The skin gets the same centre as its text state, so both turn and scale about one
            // point.
            changed.push_back(skin.get());
        } else {
            sf::FloatRect bounds = textbox->getGlobalBounds();
            size = sf::Vector2f(bounds.width, bounds.height);
        }
    } else if (sSprite* state = entity->getCurActiveEntity()) {
        sf::IntRect rect = state->getTextureRect();
        size = sf::Vector2f(static_cast<float>(rect.width), static_cast<float>(rect.height));
        changed.push_back(state);
    }
    // The size is cut to whole pixels before halving: a width of 101.6 becomes 101 and the centre
    // 50.5.
    const sf::Vector2f centre(static_cast<float>(static_cast<int>(size.x)) / 2.0f,
                              static_cast<float>(static_cast<int>(size.y)) / 2.0f);
    for (auto* transformable : changed) {
        setOriginKeepPosition(transformable, centre);
    }
    return changed;
}

} // namespace kst
