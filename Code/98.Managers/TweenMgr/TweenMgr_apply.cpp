// One step of a tween, and the values a loaded save restarts a looping tween from, put onto the entity.
#include <algorithm>
#include <cmath>

#include <SFML/Graphics/Transformable.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/sSprite.h"
#include "80.Obj/Text/NTextbox.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/ColourHSL.h"

namespace kst {

namespace {

constexpr const char kTweenSource[] = "Code\\98.Managers\\TweenMgr\\Tween";
constexpr float kUntouched = -2.0f;
constexpr int kReverseLoop = 2;
constexpr std::size_t kAlpha = 3;

bool skippingText() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->TextReadMethod == 2;
}

bool hasSizes(const Tween& tween, std::size_t size) {
    return tween.getInitVals(false).size() == size && tween.getDestVals().size() == size;
}

float eased(const Tween& tween, std::size_t i, double timeMs) {
    const double start = tween.getInitVals(false)[i];
    const double change = tween.getDestVals()[i] - start;
    return static_cast<float>(
        CTweenMgr::easeValue(tween.getEasing(), timeMs, start, change, tween.getDuration()));
}

// Easing curves that overshoot must not wrap a channel round to its other end: that would flash. A value
// from a hand-edited save may be anything, not a number included.
sf::Uint8 toChannel(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 255.0f ? 255 : static_cast<sf::Uint8>(value);
}

// The channels whose start value is not "untouched" take their value; the others stay as they are.
template <class ValueOf>
sf::Color withChannels(sf::Color colour, const Tween::Values& start, ValueOf valueOf) {
    sf::Uint8* channels[4] = {&colour.r, &colour.g, &colour.b, &colour.a};
    for (std::size_t i = 0; i < 4; ++i) {
        if (start[i] != kUntouched) {
            *channels[i] = toChannel(valueOf(i));
        }
    }
    return colour;
}

// The wheel's values are whole numbers that wrap round; far out of range they are nonsense either way.
int wheelNumber(float value) {
    constexpr float kFarOut = 1e6f;
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, -kFarOut, kFarOut));
}

// The wheel knows no alpha: a transparent picture or one that is fading stays as it is.
sf::Color wheelColour(NEntity& entity, float hue, float saturation, float luminance) {
    ColourHSL hsl;
    hsl.set(wheelNumber(hue), wheelNumber(saturation), wheelNumber(luminance));
    sf::Color colour = hsl.toRgb();
    colour.a = entity.getColor().a;
    return colour;
}

// The letters sit where the layout put them on whole pixels; they follow the box by whole pixels, so
// that neither fractions nor the rounding of many small steps accumulate.
void carryTextbox(NEntity& entity, sf::Vector2f from, sf::Vector2f to) {
    auto* textbox = dynamic_cast<NTextbox*>(&entity);
    if (!textbox) {
        return;
    }
    const sf::Vector2f letters(std::floor(to.x) - std::floor(from.x), std::floor(to.y) - std::floor(from.y));
    if (letters.x != 0.0f || letters.y != 0.0f) {
        textbox->moveLetters(letters);
    }
    if (const auto& skin = textbox->getCurActiveSText()->getSkin()) {
        skin->move(to - from);
    }
}

} // namespace

void CTweenMgr::applyTween(NEntity* entity, const Tween& tween, double timeMs) {
    if (!entity) {
        return;
    }
    if (skippingText()) {
        timeMs = tween.getDuration();
    }
    switch (tween.getType()) {
    case TweenType::Move: {
        if (!hasSizes(tween, 2)) {
            ReportFailedCheck("initVals.size() == 2 && destVals.size() == 2", kTweenSource, 436,
                              "applyTween_Move");
            return;
        }
        sf::Transformable* transformable = getTransformable(entity);
        if (!transformable) {
            return;
        }
        const sf::Vector2f from = transformable->getPosition();
        sf::Vector2f to = from;
        const auto& start = tween.getInitVals(false);
        const auto& dest = tween.getDestVals();
        if (start[0] != dest[0]) {
            to.x = eased(tween, 0, timeMs);
        }
        if (start[1] != dest[1]) {
            to.y = eased(tween, 1, timeMs);
        }
        transformable->setPosition(to);
        if (entity->getType() == NType::TEXTBOX || entity->getType() == NType::SYS_BACKLOG_TEXTBOX) {
            carryTextbox(*entity, from, to);
        }
        break;
    }
    case TweenType::Colour: {
        if (!hasSizes(tween, 4)) {
            ReportFailedCheck("initVals.size() == 4 && destVals.size() == 4", kTweenSource, 469,
                              "applyTween_Colour");
            return;
        }
        const sf::Color colour = withChannels(entity->getColor(), tween.getInitVals(false),
                                              [&](std::size_t i) { return eased(tween, i, timeMs); });
        entity->setColor(colour);
        if (entity->getType() == NType::TEXTBOX && tween.removesAtZeroAlpha() &&
            tween.getDestVals()[kAlpha] == 0.0f && colour.a == 0) {
            if (auto* textbox = dynamic_cast<NTextbox*>(entity)) {
                textbox->PushNewText(L"", false);
            }
        }
        break;
    }
    case TweenType::HSL: {
        if (!hasSizes(tween, 3)) {
            ReportFailedCheck("initVals.size() == 3 && destVals.size() == 3", kTweenSource, 508,
                              "applyTween_HSL");
            return;
        }
        entity->setColor(
            wheelColour(*entity, eased(tween, 0, timeMs), eased(tween, 1, timeMs), eased(tween, 2, timeMs)));
        break;
    }
    case TweenType::Rotate: {
        if (!hasSizes(tween, 1)) {
            ReportFailedCheck("initVals.size() == 1 && destVals.size() == 1", kTweenSource, 532,
                              "applyTween_Rotate");
            return;
        }
        if (sf::Transformable* transformable = getTransformable(entity)) {
            transformable->setRotation(eased(tween, 0, timeMs));
        }
        break;
    }
    case TweenType::Zoom: {
        const auto& start = tween.getInitVals(false);
        const auto& dest = tween.getDestVals();
        if (start.size() > 2 || dest.size() > 2) {
            ReportFailedCheck("initVals.size() <= 2 && destVals.size() <= 2", kTweenSource, 550,
                              "applyTween_Zoom");
            return;
        }
        sf::Transformable* transformable = getTransformable(entity);
        if (!hasSizes(tween, 2) || !transformable) {
            return;
        }
        if (tween.getDuration() != 0.0) {
            transformable->setScale(eased(tween, 0, timeMs) / 100.0f, eased(tween, 1, timeMs) / 100.0f);
        } else {
            const auto& shown = tween.getLoopType() == kReverseLoop ? start : dest;
            transformable->setScale(shown[0] / 100.0f, shown[1] / 100.0f);
        }
        break;
    }
    case TweenType::Shader:
        return;
    default:
        LogMgr::GetInstance()->Print(L"[CTweenMgr::applyTween] WARNING. TweenType:%i is not handled \n",
                                     static_cast<int>(tween.getType()));
        return;
    }
    Core::markFrameChanged();
}

// A looping tween of a loaded save starts again from these values. Its colour channels marked untouched
// stay as the entity shows them: they are not the tween's to set.
void CTweenMgr::setEntityValues(NEntity* entity, TweenType type, const Tween::Values& values) {
    if (!entity) {
        return;
    }
    sf::Transformable* transformable = getTransformable(entity);
    switch (type) {
    case TweenType::Colour:
        if (values.size() != 4) {
            return;
        }
        entity->setColor(
            withChannels(entity->getColor(), values, [&values](std::size_t i) { return values[i]; }));
        break;
    case TweenType::HSL:
        if (values.size() != 3) {
            return;
        }
        entity->setColor(wheelColour(*entity, values[0], values[1], values[2]));
        break;
    case TweenType::Move:
        if (values.size() != 2 || !transformable) {
            return;
        }
        transformable->setPosition(values[0], values[1]);
        break;
    case TweenType::Rotate:
        if (values.size() != 1 || !transformable) {
            return;
        }
        transformable->setRotation(values[0]);
        break;
    case TweenType::Zoom:
        if (values.size() != 2 || !transformable) {
            return;
        }
        transformable->setScale(values[0] / 100.0f, values[1] / 100.0f);
        break;
    default:
        LogMgr::GetInstance()->Print(L"\nERROR. SHOULD NOT HAVE BEEN REACHED! \n\n");
        return;
    }
    Core::markFrameChanged();
}

} // namespace kst
