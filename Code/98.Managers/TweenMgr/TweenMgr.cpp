#include "98.Managers/TweenMgr/TweenMgr.h"

#include <chrono>

#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Entity/NCamera.h"
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Movie/NMovie.h"
#include "80.Obj/Sprite/sSprite.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/TweenMgr/Tween.h"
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

// Whether the run that has just ended was the tween's last; restarts or turns the loop on the way.
bool endRun(Tween& tween, float& elapsed) {
    if (tween.getDuration() == 0.0) {
        return true;
    }
    bool finished = false;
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
        tween.swapForReverseLeg();
        tween.setStartTime(Tween::Clock::now());
        elapsed = 0.0f;
        break;
    default:
        break;
    }
    return finished;
}

} // namespace

CTweenMgr* CTweenMgr::GetInstance() {
    return Singleton<CTweenMgr>::get();
}

bool CTweenMgr::execTween(NEntity* entity, Tween& tween, int key) {
    if (!entity) {
        return true;
    }
    auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Tween::Clock::now() - tween.getStartTime());
    float elapsed = static_cast<float>(elapsedMs.count());
    if (tween.getDuration() < 0.0) {
        return false; // cancelled: never applied, never finished
    }
    bool finished = elapsed >= tween.getDuration() && endRun(tween, elapsed);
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
    if (tween.getType() == TweenType::Shader) {
        finishShaderTransition(entity);
    }
    const auto& dest = tween.getDestVals();
    if (tween.removesAtZeroAlpha() && dest.size() > kAlpha && dest[kAlpha] == 0.0f) {
        entity->setDead(true);
    }
    return true;
}

// The effect that ends is the newest one: an entity that already had an effect still completes a new
// image transition.
void CTweenMgr::finishShaderTransition(NEntity* entity) {
    const ShaderEffect* effect = entity->getCurrentShaderEffect();
    if (!effect || entity->getShaderDuration() <= 0.0f ||
        entity->getShaderElapsedMs() / entity->getShaderDuration() < 1.0f) {
        return;
    }
    const ShaderEffect finishing = *effect;
    if (isImageTransition(finishing.shaderName) && !finishing.variables.empty() &&
        entity->getType() != NType::SYS_CAMERA) {
        if (auto* state = entity->getCurActiveEntity()) {
            state->loadTextureFromFile(finishing.variables.front(), false);
        }
    }
    if (CShaderMgr::isBuiltinShader(finishing.shaderName)) {
        entity->getShaderEffectMap().clear();
    }
}

sf::Transformable* CTweenMgr::getTransformable(NEntity* entity) {
    if (auto* movie = dynamic_cast<NMovie*>(entity)) { // movies: their player is the transformable
        return movie->getMovie();
    }
    return entity ? entity->getCurActiveEntity() : nullptr;
}

sf::Transformable* CTweenMgr::pushGetTransformable(NEntity* entity) {
    if (!entity) {
        return nullptr;
    }
    int line = Core::getMainParserLine();
    if (auto* camera = dynamic_cast<NCamera*>(entity)) {
        return &camera->pushNewState(line);
    }
    return entity->pushGetNewActiveEntity(line);
}

void CTweenMgr::setOriginKeepPosition(sf::Transformable* transformable, sf::Vector2f point) {
    if (!transformable) {
        return;
    }
    sf::Vector2f shift = point - transformable->getOrigin();
    sf::Vector2f scale = transformable->getScale();
    transformable->setOrigin(point);
    transformable->move(shift.x * scale.x, shift.y * scale.y);
}

std::vector<sf::Transformable*> CTweenMgr::centreOrigin(NEntity* entity) {
    std::vector<sf::Transformable*> changed;
    sSprite* state = entity ? entity->getCurActiveEntity() : nullptr;
    if (!state) {
        return changed;
    }
    sf::Vector2f size;
    if (entity->getType() == NType::SYS_CAMERA) {
        if (!Core::pRenderWindow) {
            return changed;
        }
        size = Core::pRenderWindow->getView().getSize();
    } else {
        sf::IntRect rect = state->getTextureRect();
        size = sf::Vector2f(static_cast<float>(rect.width), static_cast<float>(rect.height));
    }
    float width = static_cast<float>(static_cast<int>(size.x));
    float height = static_cast<float>(static_cast<int>(size.y));
    setOriginKeepPosition(state, sf::Vector2f(width / 2.0f, height / 2.0f));
    changed.push_back(state);
    return changed;
}

} // namespace kst
