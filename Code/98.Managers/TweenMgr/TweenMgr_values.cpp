// Where a new tween starts from, and the loop settings the `loop` command hands on.
#include <SFML/Graphics/Transformable.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "Utility/ColourHSL.h"

namespace kst {

namespace {

constexpr std::size_t kAlpha = 3;

void logUnreachable() {
    LogMgr::GetInstance()->Print(
        L"\nERROR. (CmdHandlerTween:getInitVals) SHOULD NOT HAVE BEEN REACHED! \n\n");
}

// The size is checked before the alpha is read, so a tween with fewer than four end values does
// not count as a fade.
bool fadesToTransparent(const Tween& tween) {
    const auto& dest = tween.getDestVals();
    return tween.getType() == TweenType::Colour && dest.size() > kAlpha && dest[kAlpha] == 0.0f;
}

} // namespace

// Goes through the history first, since that may remove fades or already supply the answer, and
// only then reads the entity's present state. An empty result means that there is no entity, no
// transformable to read or no case for the type.
Tween::Values CTweenMgr::getInitVals(NEntity* entity, TweenType type) {
    if (!entity) {
        logUnreachable();
        return {};
    }
    auto& history = entity->getTweens();
    for (auto it = history.begin(); it != history.end();) {
        if (it->second.getType() != type) {
            ++it;
            continue;
        }
        if (fadesToTransparent(it->second)) {
            // The fade stops where it is. A cancelled tween kept in the history would hold up waits and
            // be saved as running, so it goes now.
            it = history.erase(it);
            continue;
        }
        // Outside game mode the first remaining tween of the type decides. In game mode the walk
        // goes on, so that fades further along are removed too.
        if (!Core::isGameMode()) {
            return it->second.getInitVals(true);
        }
        ++it;
    }

    sf::Transformable* transformable = nullptr;
    // Colour types are read from the entity itself and work without a transformable.
    if (type == TweenType::Move || type == TweenType::Rotate || type == TweenType::Zoom) {
        transformable = getTransformable(entity);
        if (!transformable) {
            return {};
        }
    }
    switch (type) {
    case TweenType::Colour: {
        const sf::Color colour = entity->getColor();
        return {static_cast<float>(colour.r), static_cast<float>(colour.g), static_cast<float>(colour.b),
                static_cast<float>(colour.a)};
    }
    case TweenType::HSL: {
        const ColourHSL hsl = ColourHSL::fromRgb(entity->getColor());
        return {static_cast<float>(hsl.h), static_cast<float>(hsl.s), static_cast<float>(hsl.l)};
    }
    case TweenType::Move:
        return {transformable->getPosition().x, transformable->getPosition().y};
    case TweenType::Rotate:
        return {transformable->getRotation()};
    case TweenType::Zoom:
        // Zoom values are percentages: a scale of 1.5 becomes 150, and applyTween divides by 100
        // again.
        return {transformable->getScale().x * 100.0f, transformable->getScale().y * 100.0f};
    default:
        logUnreachable();
        return {};
    }
}

// The settings stay until the next call; applying them to a tween does not reset them.
void CTweenMgr::setLoopSettings(int loopType, int loopCount) {
    m_loopType = loopType;
    m_loopCount = loopCount;
}

// The settings are copied as they stand, including the initial -1 for both. With no parser active
// the tween keeps the script name it has.
void CTweenMgr::applyLoopSettings(Tween& tween) {
    tween.setLoopType(m_loopType);
    tween.setLoopCount(m_loopCount);
    if (ParserMgr::HasInstance() && ParserMgr::GetInstance()->getParserCount() > 0) {
        tween.setScriptName(NHelper::joinTokens(ParserMgr::GetInstance()->CurParser()->getParseTokens()));
    }
}

} // namespace kst
