// Commands that draw entities or the whole scene through fragment shaders: shader effects, image
// transitions and the screen transitions.
#include <SFML/Graphics/Shader.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/sSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/ShaderMgr.h"

namespace kst::CmdHandlers {

namespace {

// Without system variables the answer is the default of a freshly built EditorSwitches, so callers
// need no null test.
bool tweenDisplayOn() {
    auto* sysVars = Core::SysVars();
    return sysVars ? sysVars->editorSwitches.tweenDisplay : EditorSwitches{}.tweenDisplay;
}

bool isImageTransition(const ShaderEffect* effect) {
    return effect &&
           (effect->shaderName == L"qv_imageTransition" || effect->shaderName == L"qv_imageTransition_alpha");
}

// A built-in shader never changes, so it compiles once per process; a game's own shader is compiled
// again with every line, as the author may have just edited its file.
void ensureShaderLoaded(const std::wstring& name) {
    auto* shaders = CShaderMgr::GetInstance();
    const bool held = shaders->getShader(name) != nullptr;
    if (held && CShaderMgr::isBuiltinShader(name)) {
        return;
    }
    if (held) {
        LogMgr::GetInstance()->Print(L"[ExecuteShaderEffect] reloading shader:%s \n", name);
    }
    shaders->loadShader(name);
}

// An image set at once ends the entity's running image transition: when that ended later it would put
// its own picture back.
void endImageTransition(NEntity& entity) {
    if (!isImageTransition(entity.getCurrentShaderEffect())) {
        return;
    }
    auto& tweens = entity.getTweens();
    for (auto it = tweens.begin(); it != tweens.end();) {
        it = it->second.getType() == TweenType::Shader ? tweens.erase(it) : std::next(it);
    }
    entity.getShaderEffectMap().clear();
}

// Builds the words of a shader command and runs them through ExecuteShaderEffect, then gives the
// entity a shader tween of its own. `maskToken` is an index, not a text: when it lies beyond the
// last token the plain transition is used, otherwise the one with a mask.
void startImageTransition(NEntity& entity, const std::wstring& picture, double duration,
                          const TokenList& tokens, std::size_t maskToken, bool sync) {
    TokenList shaderTokens{L"shader", entity.getName()};
    if (maskToken < tokens.size()) {
        shaderTokens.insert(shaderTokens.end(),
                            {L"qv_imageTransition_alpha", NHelper::formatFixed(duration), picture, tokens[maskToken]});
    } else {
        shaderTokens.insert(shaderTokens.end(), {L"qv_imageTransition", NHelper::formatFixed(duration), picture});
    }
    // Passed without sync and with its result dropped, because ExecuteImage works out the wait
    // from its own duration; only the tween below carries the caller's flag.
    ExecuteShaderEffect(shaderTokens, false);
    Tween tween(TweenType::Shader, 1, Tween::Clock::now(), duration, sync, false);
    CTweenMgr::GetInstance()->applyLoopSettings(tween);
    entity.addTween(tween);
}

} // namespace

int ExecuteShaderEffect(const TokenList& tokens, bool sync) {
    if (!sf::Shader::isAvailable()) {
        LogMgr::GetInstance()->Print(L"ERROR. [ExecuteShaderEffect] shaders cannot be used on this system \n");
        return -1;
    }
    const int line = Core::getMainParserLine();
    int n = 0;
    // All that follows the targets is read relative to n: with n = 2, token 3 is the shader, token
    // 4 the duration, and the tokens from 5 on are the shader's variables.
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, n);
    const auto count = static_cast<std::size_t>(n);
    if (tokens.size() < count + 2 || tokens[count + 1].empty()) {
        return -1;
    }
    const std::wstring& shader = tokens[count + 1];
    if (shader == L"none") {
        for (const auto& entity : targets) {
            if (entity) {
                entity->pushShaderEffect(L"", 0.0f, {});
            }
        }
        Core::markFrameChanged();
        return -1;
    }
    // A missing duration counts as 1, and outside game mode it is 1 whatever the script says.
    int duration = 1;
    if (tokens.size() > count + 2 && NHelper::isNumber(tokens[count + 2])) {
        NHelper::parseInt(tokens[count + 2], duration);
    }
    if (!Core::isGameMode()) {
        duration = 1;
    }
    ensureShaderLoaded(shader);
    // The minimum keeps the start inside the list when the duration is left out: with count 1 and
    // three tokens it is min(3, 4) = 3, which gives an empty range instead of one that begins past
    // the end.
    const std::vector<std::wstring> variables(
        tokens.begin() + static_cast<std::ptrdiff_t>(std::min(tokens.size(), count + 3)), tokens.end());
    auto* tweens = CTweenMgr::GetInstance();
    for (const auto& entity : targets) {
        if (!entity) {
            continue; // dead and fading entities too: a fade-out through a mask runs on a fading entity
        }
        entity->pushShaderEffect(shader, static_cast<float>(duration), variables);
        Tween tween(TweenType::Shader, 1, Tween::Clock::now(), duration, sync, false);
        tweens->applyLoopSettings(tween);
        recordOrApply(*entity, tween, line);
    }
    Core::markFrameChanged();
    return syncDuration(targets, duration, sync);
}

// Changes the picture at once or through a transition, depending on the duration. It stays at -1
// when no number is given, or outside game mode while tweens are not displayed; any value not
// above zero means at once.
int ExecuteImage(const TokenList& tokens, bool sync) {
    int n = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, n);
    const auto count = static_cast<std::size_t>(n);
    if (tokens.size() < count + 2) {
        return -1;
    }
    const std::wstring& picture = tokens[count + 1];
    double duration = -1.0;
    if ((Core::isGameMode() || tweenDisplayOn()) && tokens.size() > count + 2 &&
        NHelper::areNumbers(tokens[count + 2])) {
        NHelper::parseDouble(tokens[count + 2], duration);
    }
    bool failed = false;
    forEachPictureState(targets, [&](NEntity& entity, sSprite& state) {
        if (duration > 0.0) {
            startImageTransition(entity, picture, duration, tokens, count + 3, sync);
            return true;
        }
        // The picture is loaded into a copy, so a file that cannot be loaded leaves the target's
        // state, and a transition running on it, as they were.
        sSprite changed = state;
        if (!changed.loadTextureFromFile(picture, false)) {
            failed = true; // the targets already done keep their picture
            return false;
        }
        endImageTransition(entity);
        state = changed;
        CTweenMgr::GetInstance()->centreOrigin(&entity);
        return true;
    });
    return failed ? -1 : syncDuration(targets, duration, sync);
}

// The duration is read only in game mode, so elsewhere it stays 0 and a mask is ignored: the
// command is then a plain fade over all entities.
int ExecuteScreenInOut(const TokenList& tokens, bool sync, bool fadeIn) {
    int duration = 0;
    if (Core::isGameMode() && tokens.size() > 1 && NHelper::areNumbers(tokens[1])) {
        NHelper::parseInt(tokens[1], duration);
    }
    const bool masked = duration > 0 && tokens.size() > 2;
    const TokenList fade{fadeIn ? L"fadein" : L"fadeout",
                         CCommandMgr::GetInstance()->getTypeKeyword(NType::ALL), std::to_wstring(duration)};
    if (!masked) {
        return fadeIn ? ExecuteFadein(fade, sync) : ExecuteFadeout(fade, sync);
    }
    // With a mask the fade is started without sync, since the script is held back by stopping the
    // main parser further down, not by the fade's result.
    fadeIn ? ExecuteFadein(fade, false) : ExecuteFadeout(fade, false);
    auto* sysVars = Core::SysVars();
    auto* parsers = ParserMgr::GetInstance();
    // The fade has already begun here; without system variables or a parser only the masked
    // transition is left out.
    if (!sysVars || parsers->getParserCount() == 0) {
        return -1;
    }
    ScreenTransition& transition = sysVars->screenTransition;
    transition.maskImage = tokens[2];
    transition.durationMs = duration;
    transition.restart = true;
    transition.fadeIn = fadeIn;
    auto main = parsers->MainParser();
    // The transition keeps hold of the very parser that is stopped here. The main parser is the
    // one halted, even when a sub parser gave the command.
    transition.stoppedParser = main;
    main->setParserState(ParserState::PARSE_STOP);
    ensureShaderLoaded(fadeIn ? L"qv_fadein_alpha" : L"qv_fadeout_alpha");
    Core::markFrameChanged();
    return -1;
}

} // namespace kst::CmdHandlers
