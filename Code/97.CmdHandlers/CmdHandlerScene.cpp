// Commands that change how pictures are composed: parents, frame animations, blend modes and mirroring.
#include <functional>
#include <memory>

#include <SFML/Graphics/Image.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/sSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Resources/StreamLoadMgr.h"
#include "Resources/Texture.h"

namespace kst::CmdHandlers {

namespace {

// A number without the warning of the number test: `animation` is silent about its tokens.
bool isQuietNumber(const std::wstring& token) {
    return NHelper::isNumber(token);
}

// The size test comes first, so a lone "x" is no loop count: "x3" passes because "3" is a number,
// while "x" and "xa" fail.
bool isLoopCount(const std::wstring& token) {
    return token.size() >= 2 && token[0] == L'x' && isQuietNumber(token.substr(1));
}

// The position in the table is cast straight to the SFML factor, so the names must stay in the
// order of that enum: "SrcAlpha" is found at 6 and becomes factor 6. An unknown name gives Zero
// without a warning.
sf::BlendMode::Factor blendFactor(const std::wstring& name) {
    static const wchar_t* const names[] = {L"Zero",     L"One",      L"SrcColor", L"OneMinusSrcColor",
                                           L"DstColor", L"OneMinusDstColor",      L"SrcAlpha",
                                           L"OneMinusSrcAlpha",      L"DstAlpha", L"OneMinusDstAlpha"};
    for (int i = 0; i < 10; ++i) {
        if (name == names[i]) {
            return static_cast<sf::BlendMode::Factor>(i);
        }
    }
    return sf::BlendMode::Zero;
}

sf::BlendMode::Equation blendEquation(const std::wstring& name) {
    if (name == L"Subtract") {
        return sf::BlendMode::Subtract;
    }
    if (name == L"ReverseSubtract") {
        return sf::BlendMode::ReverseSubtract;
    }
    return sf::BlendMode::Add;
}

// Needs a token at `first`, which the caller checks. The four ready-made modes are tried before
// the factor names. Otherwise two tokens give source and destination, a third gives the equation,
// and six set colour and alpha separately; with four or five, those after the third are ignored. A
// single word that is no ready-made mode ends as BlendAlpha.
sf::BlendMode readBlendMode(const TokenList& tokens, std::size_t first) {
    const std::wstring& mode = tokens[first];
    if (mode == L"BlendAlpha") {
        return sf::BlendAlpha;
    }
    if (mode == L"BlendAdd") {
        return sf::BlendAdd;
    }
    if (mode == L"BlendMultiply") {
        return sf::BlendMultiply;
    }
    if (mode == L"BlendNone") {
        return sf::BlendNone;
    }
    if (tokens.size() < first + 2) {
        return sf::BlendAlpha;
    }
    const auto source = blendFactor(tokens[first]);
    const auto destination = blendFactor(tokens[first + 1]);
    const auto equation = tokens.size() > first + 2 ? blendEquation(tokens[first + 2]) : sf::BlendMode::Add;
    if (tokens.size() >= first + 6) {
        return sf::BlendMode(source, destination, equation, blendFactor(tokens[first + 3]),
                             blendFactor(tokens[first + 4]), blendEquation(tokens[first + 5]));
    }
    return sf::BlendMode(source, destination, equation);
}

} // namespace

// Hands `change` a newly pushed state of each living target, all pushed for the same parser line.
// When `change` returns false the loop stops, but targets already handled keep their new state.
// The frame is marked as changed in either case, even for an empty list.
void forEachPictureState(const std::vector<std::shared_ptr<NEntity>>& targets,
                         const std::function<bool(NEntity&, sSprite&)>& change) {
    const int line = Core::getMainParserLine();
    for (const auto& entity : targets) {
        if (!entity || entity->isDeadOrRemoving() || !entity->getCurActiveEntity()) {
            continue;
        }
        sSprite* state = entity->pushGetNewActiveEntity(line);
        if (state && !change(*entity, *state)) {
            break;
        }
    }
    Core::markFrameChanged();
}

void ExecuteParentChild(const TokenList& tokens) {
    if (tokens.size() < 3) {
        return;
    }
    auto parent = getEntityWithName(tokens[1]);
    if (!parent || parent->getType() == NType::VARIABLE) {
        return;
    }
    // The target lookup expects a command word at index 0, as in a full line, so one is put before
    // the child names: parent "a" with children "b" and "c" gives {parentChild, b, c}.
    TokenList childList{L"parentChild"};
    childList.insert(childList.end(), tokens.begin() + 2, tokens.end());
    int count = 0;
    auto children = CTweenMgr::GetInstance()->getTweenEntitiesFull(childList, count);
    forEachPictureState(children, [&](NEntity&, sSprite& state) {
        state.setParentName(tokens[1]);
        return true;
    });
}

void ExecuteAnimation(const TokenList& tokens) {
    // A loop count at index 3 moves the first image and its duration one place on: in `animation
    // walk 1 a.png 200` the duration is token 4, in `animation walk 1 x3 a.png 200` it is token 5.
    const std::size_t firstDuration = tokens.size() > 3 && isLoopCount(tokens[3]) ? 5 : 4;
    if (tokens.size() < firstDuration + 1 || !isQuietNumber(tokens[2]) ||
        !isQuietNumber(tokens[firstDuration])) {
        return;
    }
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return;
    }
    const std::vector<std::wstring> definition(tokens.begin() + 2, tokens.end());
    const std::wstring images = NHelper::getBaseDirectory() + RES_IMAGES.first;
    for (const auto& token : definition) {
        if (!token.empty() && token[0] != L'x' && !isQuietNumber(token)) {
            CStreamLoadMgr::GetInstance()->preload(NHelper::normalizeSlashes(images + token));
        }
    }
    // The current table is copied, changed and pushed as a whole, so the table in force before is
    // not edited in place. A name that is already there gets the new definition.
    AnimationTable table = sysVars->animations.getCurrent();
    table[tokens[1]] = definition;
    sysVars->animations.push(std::move(table));
}

void ExecuteBlendMode(const TokenList& tokens) {
    int count = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, count);
    // `count` is the number of tokens the targets take up, and the command word adds one: with two
    // targets the mode starts at index 3.
    const std::size_t first = static_cast<std::size_t>(count) + 1;
    if (tokens.size() <= first) {
        return;
    }
    const sf::BlendMode mode = readBlendMode(tokens, first);
    forEachPictureState(targets, [&](NEntity&, sSprite& state) {
        state.setBlendMode(mode);
        return true;
    });
}

void ExecuteInverse(const TokenList& tokens) {
    int count = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, count);
    const std::size_t option = static_cast<std::size_t>(count) + 1;
    if (tokens.size() < option + 1) {
        return;
    }
    auto* commands = CCommandMgr::GetInstance();
    const std::wstring upDown = commands->getDisplayString(L"CmdOptions_up.down");
    const std::wstring leftRight = commands->getDisplayString(L"CmdOptions_left.right");
    forEachPictureState(targets, [&](NEntity&, sSprite& state) {
        if (!state.getTexture()) {
            return true; // nothing drawn, nothing to mirror
        }
        // All changes go to a copy that is assigned back at the end, so a failed texture leaves
        // the state untouched.
        sSprite copy = state;
        // The pixels come from the texture now in use, which may be mirrored already. Mirroring
        // the same way twice therefore restores the picture, in step with the toggled flag.
        sf::Image image = copy.getTexture()->copyToImage();
        if (!upDown.empty() && tokens[option] == upDown) {
            image.flipVertically();
            copy.toggleInverseUpDown();
        } else if (!leftRight.empty() && tokens[option] == leftRight) {
            image.flipHorizontally();
            copy.toggleInverseLeftRight();
        }
        // A texture of its own: the pooled one is shared with every other user of the picture.
        auto mirrored = std::make_shared<Texture>();
        if (!mirrored->loadFromImage(image)) {
            return false;
        }
        // The image carries only pixels, so smoothing and file name must be taken over by hand.
        mirrored->setSmooth(copy.getTexture()->isSmooth());
        mirrored->setFilename(copy.getFilename());
        // Read before the texture is swapped and set again afterwards, so the visible part stays
        // the same whatever the swap does to it.
        const sf::IntRect rect = copy.getTextureRect();
        copy.setTexture(mirrored);
        copy.setTextureRect(rect);
        state = copy;
        return true;
    });
}

} // namespace kst::CmdHandlers
