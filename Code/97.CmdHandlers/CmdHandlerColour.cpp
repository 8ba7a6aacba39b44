// The colour commands: alpha, rgb, hsl, fadein and fadeout, and the body alpha, rgb and the fades share.
#include <algorithm>
#include <cwctype>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Text/NBacklog.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/ColourHSL.h"

namespace kst::CmdHandlers {

namespace {

constexpr const char kTweenSource[] = "Code\\97.CmdHandlers\\CmdHandlerTween";
// Markers for channels in HandleColour's value lists: this one is replaced by the entity's present
// value. Real channel values are not negative, so the two markers cannot be mistaken for one.
constexpr float kCurrent = -1.0f;
// Passed on to the tween unchanged, for channels the command does not set. The relative branch of
// HandleColour tests for it so that it never does arithmetic on such a channel.
constexpr float kUntouched = -2.0f;
constexpr std::size_t kAlpha = 3;

bool isAudible(NType type) {
    return type == NType::SYS_BACKGROUND_MUSIC || type == NType::SOUND_EFFECT || type == NType::SOUND_VOICE ||
           type == NType::SOUND_BGVOICE;
}

// Music and sounds are faded through fadein, fadeout and volume; the camera has no colour.
std::vector<std::shared_ptr<NEntity>> colourTargets(std::vector<std::shared_ptr<NEntity>> targets) {
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [](const std::shared_ptr<NEntity>& entity) {
                                     return !entity || isAudible(entity->getType()) ||
                                            entity->getType() == NType::SYS_CAMERA;
                                 }),
                  targets.end());
    return targets;
}

// The targets of a colour line and the number of tokens their list takes after the command word.
struct ColourLineTargets {
    std::vector<std::shared_ptr<NEntity>> targets;
    // Values begin at index count + 1. In `alpha a b 128 500` with targets a and b, count is 2,
    // the alpha is token 3 and the duration is token 4.
    std::size_t count = 0;
};

ColourLineTargets colourLineTargets(const TokenList& tokens) {
    int n = 0;
    auto targets = colourTargets(CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, n));
    return {std::move(targets), static_cast<std::size_t>(n)};
}

// Gives 0 outside game mode and when the token is missing or not a number. HandleColour applies a
// change of duration 0 at once instead of storing a tween.
int readGameDuration(const TokenList& tokens, std::size_t index) {
    int duration = 0;
    if (Core::isGameMode() && index < tokens.size() && NHelper::areNumbers(tokens[index])) {
        NHelper::parseInt(tokens[index], duration);
    }
    return duration;
}

// Exactly six hex digits after the sign: #ff8000 passes, the short form #fff does not.
bool isHexColour(const std::wstring& token) {
    return token.size() == 7 && token[0] == L'#' &&
           std::all_of(token.begin() + 1, token.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; });
}

bool isBacklogKeyword(const TokenList& tokens) {
    const std::wstring keyword = CCommandMgr::GetInstance()->getTypeKeyword(NType::SYS_BACKLOG);
    // An empty keyword is ruled out first, as it would otherwise match an empty token.
    return tokens.size() > 1 && !keyword.empty() && tokens[1] == keyword;
}

// A trailing easing token is never a mask picture.
bool hasMask(const TokenList& tokens, std::size_t index) {
    return index < tokens.size() && !(index + 1 == tokens.size() && isEasingToken(tokens[index]));
}

// Builds one shader line for each target and runs it through the command. With `skipFading` set,
// entities that are dead or being removed are left out.
void runMaskShader(const std::vector<std::shared_ptr<NEntity>>& targets, const std::wstring& shader,
                   int duration, const std::wstring& mask, bool skipFading) {
    auto command = CCommandMgr::GetInstance()->getCommand(L"shaderEffect");
    if (!command) {
        return;
    }
    for (const auto& entity : targets) {
        if (!entity || (skipFading && entity->isDeadOrRemoving())) {
            continue;
        }
        const TokenList tokens = {L"shader", entity->getName(), shader, NHelper::formatFixed(duration), mask};
        command->Execute(CommandCall{tokens, NHelper::joinTokens(tokens), false});
    }
}

} // namespace

// Shared by alpha, rgb and both fades. `start` and `destination` hold red, green, blue and alpha
// in that order, and each may hold the markers above. For each living target the markers are
// resolved against its present colour, then the tween is stored or, without a duration, applied
// directly. `removeAtZeroAlpha` is handed to the tween, and only fadeout sets it.
void HandleColour(const TokenList& tokens, bool relative,
                  const std::vector<std::shared_ptr<NEntity>>& targets, const Tween::Values& start,
                  const Tween::Values& destination, double duration, bool sync, bool removeAtZeroAlpha) {
    if (start.size() != 4 || destination.size() != 4) {
        ReportFailedCheck("initVal.size() == 4 && destVal.size() == 4", kTweenSource, 901, "HandleColour");
        return;
    }
    auto* tweens = CTweenMgr::GetInstance();
    const int line = Core::getMainParserLine();
    const int easing = easingFromLastToken(tokens);
    for (const auto& entity : targets) {
        if (!entity || entity->isDeadOrRemoving()) {
            continue;
        }
        // Running tweens are brought up to now before the new state is pushed and read, so the
        // change starts from where the entity stands at this moment.
        entity->execTweens(line);
        entity->pushGetNewActiveEntity(line);
        const Tween::Values current = tweens->getInitVals(entity.get(), TweenType::Colour);
        if (current.size() != 4) {
            ReportFailedCheck("curVals.size() == 4", kTweenSource, 928, "HandleColour");
            continue;
        }
        Tween::Values from(4);
        Tween::Values to(4);
        for (std::size_t i = 0; i < 4; ++i) {
            from[i] = start[i] == kCurrent ? current[i] : start[i];
            // Since the marker is compared as a plain number, an absolute alpha of -1 leaves the
            // alpha where it is.
            to[i] = destination[i] == kCurrent ? current[i] : destination[i];
        }
        if (isAudible(entity->getType())) {
            // Sounds read alpha as their volume, 0-100.
            if (to[kAlpha] == 255.0f) {
                to[kAlpha] = 100.0f;
            }
            // A start of 255 has no place on the volume scale, so the sound starts from its
            // present volume instead.
            if (from[kAlpha] == 255.0f) {
                from[kAlpha] = current[kAlpha];
            }
        }
        if (relative) {
            // The number is a change as written: -1 takes one away instead of standing for "current".
            for (std::size_t i = 0; i < 4; ++i) {
                if (from[i] != kUntouched) {
                    // With a present alpha of 200, a change of -50 ends at 150 and a change of 100
                    // stops at 255.
                    to[i] = std::clamp(from[i] + destination[i], 0.0f, 255.0f);
                }
            }
        }
        Tween tween(TweenType::Colour, easing, Tween::Clock::now(), duration, sync, removeAtZeroAlpha);
        tween.setInitVals(from, true);
        tween.setDestVals(to);
        tweens->applyLoopSettings(tween);
        // A timed tween is stored on the entity and run once right away, so its start values take
        // hold now. One without duration is executed without being stored.
        if (duration != 0.0) {
            entity->addTween(tween);
            entity->execTweens(line);
        } else {
            tweens->execTween(entity.get(), tween, line);
        }
    }
}

// Only alpha is given; the other three channels are marked untouched. Returns -1 for a line that
// cannot be read, otherwise what syncDuration makes of the duration.
int ExecuteAlpha(const TokenList& tokens, bool sync) {
    auto [targets, count] = colourLineTargets(tokens);
    int alpha = 0;
    if (tokens.size() < count + 2 || !NHelper::areNumbers(tokens[count + 1]) ||
        !NHelper::parseInt(tokens[count + 1], alpha)) {
        return -1;
    }
    const int duration = readGameDuration(tokens, count + 2);
    HandleColour(tokens, isRelativeWord(tokens), targets, {kUntouched, kUntouched, kUntouched, kCurrent},
                 {kUntouched, kUntouched, kUntouched, static_cast<float>(alpha)}, duration, sync, false);
    return syncDuration(targets, duration, sync);
}

// Takes the colour as one hex token or as three numbers, which moves the duration from count + 2
// to count + 4. Alpha stays untouched, so a picture that is partly transparent remains so.
int ExecuteRgb(const TokenList& tokens, bool sync) {
    auto [targets, count] = colourLineTargets(tokens);
    if (tokens.size() < count + 2) {
        return -1;
    }
    TokenList colour;
    std::size_t durationToken = count + 2;
    // An empty token is sent down the hex branch too, where isHexColour rejects it.
    if (tokens[count + 1].empty() || tokens[count + 1][0] == L'#') {
        if (!isHexColour(tokens[count + 1])) {
            return -1;
        }
        colour = {tokens[count + 1]};
    } else {
        if (tokens.size() < count + 4) {
            return -1;
        }
        colour.assign(tokens.begin() + static_cast<std::ptrdiff_t>(count + 1),
                      tokens.begin() + static_cast<std::ptrdiff_t>(count + 4));
        if (!NHelper::areNumbers(colour)) {
            return -1; // not black: a colour that cannot be read changes nothing
        }
        durationToken = count + 4;
    }
    const auto [red, green, blue] = NHelper::parseColour(colour);
    const int duration = readGameDuration(tokens, durationToken);
    HandleColour(tokens, isRelativeWord(tokens), targets, {kCurrent, kCurrent, kCurrent, kUntouched},
                 {static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), kUntouched},
                 duration, sync, false);
    return syncDuration(targets, duration, sync);
}

int ExecuteHSL(const TokenList& tokens, bool sync) {
    auto [targets, count] = colourLineTargets(tokens);
    if (tokens.size() < count + 4) {
        return -1;
    }
    // A closing easing word is left out of the number check. Everything else after the targets,
    // the duration included, has to be a number or the whole line is refused.
    const std::size_t valuesEnd = isEasingToken(tokens.back()) ? tokens.size() - 1 : tokens.size();
    for (std::size_t i = count + 1; i < valuesEnd; ++i) {
        if (!NHelper::areNumbers(tokens[i])) {
            return -1;
        }
    }
    int hue = 0;
    int saturation = 0;
    int luminance = 0;
    NHelper::parseInt(tokens[count + 1], hue);
    NHelper::parseInt(tokens[count + 2], saturation);
    NHelper::parseInt(tokens[count + 3], luminance);
    ColourHSL written;
    written.set(hue, saturation, luminance);
    const Tween::Values change{static_cast<float>(written.h), static_cast<float>(written.s),
                               static_cast<float>(written.l)};
    const int duration = readGameDuration(tokens, count + 4);
    const bool relative = isRelativeWord(tokens);
    auto* tweens = CTweenMgr::GetInstance();
    const int line = Core::getMainParserLine();
    const int easing = easingFromLastToken(tokens);
    // The list has already lost its null pointers in colourTargets, so they are not tested again
    // here.
    for (const auto& entity : targets) {
        if (entity->isDead()) {
            continue; // a fading entity still turns: the hue does not touch its alpha
        }
        entity->pushGetNewActiveEntity(line);
        const Tween::Values start = tweens->getInitVals(entity.get(), TweenType::HSL);
        if (start.size() != 3) {
            ReportFailedCheck("initVals.size() == 3", kTweenSource, 1250, "ExecuteHSL");
            continue;
        }
        Tween::Values destination = change;
        if (relative) {
            for (std::size_t i = 0; i < 3; ++i) {
                // The written values count as changes: a start of 10, 20, 30 with 5, 0, 10 gives
                // 15, 20, 40.
                destination[i] += start[i];
            }
        }
        Tween tween(TweenType::HSL, easing, Tween::Clock::now(), duration, sync, false);
        tween.setInitVals(start, true);
        tween.setDestVals(destination);
        tweens->applyLoopSettings(tween);
        recordOrApply(*entity, tween, line);
    }
    return syncDuration(targets, duration, sync);
}

// For the backlog it opens the backlog view by scrolling up and returns -1, as there is no fade to
// wait for. Otherwise it raises alpha to full, and sounds are included because the targets are not
// filtered by colourTargets.
int ExecuteFadein(const TokenList& tokens, bool sync) {
    if (isBacklogKeyword(tokens)) {
        LogMgr::GetInstance()->Print(L"display backlog \n");
        if (auto* entities = Core::Entities(); entities && entities->pBacklog) {
            entities->pBacklog->scroll(L"up", false);
        }
        return -1;
    }
    int n = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, n);
    const auto count = static_cast<std::size_t>(n);
    if (tokens.size() < count + 1) {
        return -1;
    }
    const int duration = readGameDuration(tokens, count + 1);
    // The fade starts from alpha 1 whatever the present alpha is. For a sound HandleColour turns
    // the goal of 255 into volume 100.
    HandleColour(tokens, false, targets, {kUntouched, kUntouched, kUntouched, 1.0f},
                 {kUntouched, kUntouched, kUntouched, 255.0f}, duration, sync, false);
    if (hasMask(tokens, count + 2)) {
        runMaskShader(targets, L"qv_fadein_alpha", duration, tokens[count + 2], true);
    }
    return syncDuration(targets, duration, sync);
}

// Closes the backlog by pushing false onto its shown history, or fades the targets to alpha 0 with
// a tween marked to remove them there. The fade starts from the present alpha, so a
// half-transparent picture does not jump.
int ExecuteFadeout(const TokenList& tokens, bool sync) {
    if (isBacklogKeyword(tokens)) {
        LogMgr::GetInstance()->Print(L"dismiss backlog \n");
        if (auto* sysVars = Core::SysVars()) {
            sysVars->backlogShown.push(false);
        }
        Core::markFrameChanged();
        return -1;
    }
    int n = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, n);
    const auto count = static_cast<std::size_t>(n);
    if (tokens.size() < count + 1) {
        return -1;
    }
    const std::size_t maskToken = tokens.back() == L"here" ? count + 3 : count + 2;
    const int duration = readGameDuration(tokens, count + 1);
    // Without a duration, tweens and shader effects still attached are dropped before the alpha is
    // set to 0, so none of them goes on working on the entity.
    if (duration == 0) {
        for (const auto& entity : targets) {
            if (entity) {
                entity->clearTweens();
                entity->getShaderEffectMap().clear();
            }
        }
    }
    HandleColour(tokens, false, targets, {kUntouched, kUntouched, kUntouched, kCurrent},
                 {kUntouched, kUntouched, kUntouched, 0.0f}, duration, sync, true);
    if (hasMask(tokens, maskToken)) {
        // Passes false, unlike fadein: the targets may already count as being removed through the
        // fade just started, and they still need their mask.
        runMaskShader(targets, L"qv_fadeout_alpha", duration, tokens[maskToken], false);
    }
    return syncDuration(targets, duration, sync);
}

} // namespace kst::CmdHandlers
