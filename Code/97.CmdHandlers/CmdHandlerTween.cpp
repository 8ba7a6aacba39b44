// Commands that change how entities are composed and animated: layers, moves, rotations, zooms and the
// loops around them.
#include <algorithm>
#include <cmath>
#include <functional>

#include <SFML/Graphics/Transformable.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::CmdHandlers {

namespace {

constexpr const char kTweenSource[] = "Code\\97.CmdHandlers\\CmdHandlerTween";
// The loop type that runs back and forth. ExecuteLoop tests for it because a finite run of this
// type may be dropped while skipping.
constexpr int kReverseLoop = 2;

// Moves the entity to the end of the new layer's list, so that it is drawn on top there. An entity that
// the registry does not hold under `from` stays where it is; the editor's update brings the two together.
void moveInRegistry(const std::shared_ptr<NEntity>& entity, int from, int to) {
    auto* entities = Core::Entities();
    if (!entities) {
        return;
    }
    auto layer = entities->entityLayers.find(from);
    if (layer == entities->entityLayers.end()) {
        return;
    }
    auto& list = layer->second;
    auto found = std::find(list.begin(), list.end(), entity); // by identity: unnamed entities are legal
    if (found == list.end()) {
        return;
    }
    // The erase comes first because the lookup of the new layer may insert a list that does not
    // exist yet, and neither iterator is used after it. The entity reference must not point into
    // this list, or the erase would destroy what is pushed next; ExecuteLayer passes an element of
    // its own target vector. If both layers are equal, the entity just goes to the end of its
    // list.
    list.erase(found);
    entities->entityLayers[to].push_back(entity);
}

bool tweenDisplayOn() {
    auto* sysVars = Core::SysVars();
    // Without system variables the switch takes the default written in EditorSwitches, so callers
    // need no null test.
    return sysVars ? sysVars->editorSwitches.tweenDisplay : EditorSwitches{}.tweenDisplay;
}

// A whole-number token with a trailing "%": "150%".
bool readPercent(const std::wstring& token, int& percent) {
    // A lone "%" is refused. The return here leaves percent untouched, and ExecuteZoom relies on
    // that to keep its vertical value equal to the horizontal one.
    if (token.size() < 2 || token.back() != L'%') {
        return false;
    }
    const std::wstring number = token.substr(0, token.size() - 1);
    return NHelper::areNumbers(number) && NHelper::parseInt(number, percent);
}

double readDuration(const TokenList& tokens, std::size_t index) {
    // A missing token or one that is not a number gives 0, which recordOrApply treats as a change
    // to make at once.
    double duration = 0.0;
    if (index < tokens.size() && NHelper::areNumbers(tokens[index])) {
        NHelper::parseDouble(tokens[index], duration);
    }
    return duration;
}

// What differs between the three transform commands. The last three fields serve only the report
// made when the number of start values is not the expected one.
struct TransformCommand {
    TweenType type;
    std::size_t values; // how many start values the type keeps
    const char* check;
    int checkLine;
    const char* function;
};

using Destination = std::function<Tween::Values(const Tween::Values& start, const sf::Transformable& pushed)>;

// The common body of move, rotate and zoom: a new state and one tween for every live target.
int runTransformTweens(const TokenList& tokens, const std::vector<std::shared_ptr<NEntity>>& targets,
                       const TransformCommand& command, double duration, bool sync,
                       const Destination& destinationOf) {
    auto* tweens = CTweenMgr::GetInstance();
    const int line = Core::getMainParserLine();
    // Read once from the end of the line, so all targets of one command share the same easing.
    const int easing = easingFromLastToken(tokens);
    for (const auto& entity : targets) {
        if (!entity || entity->isDeadOrRemoving()) {
            continue;
        }
        sf::Transformable* pushed = tweens->pushGetTransformable(entity.get());
        if (!pushed) {
            continue; // sounds, particles and the backlog have nothing to move
        }
        Tween::Values start = tweens->getInitVals(entity.get(), command.type);
        // The destination functions index the start values without a bounds check, up to start[1]
        // for moves and zooms, so a wrong count must stop here. Only this entity is passed over;
        // the others still get their tween.
        if (start.size() != command.values) {
            ReportFailedCheck(command.check, kTweenSource, command.checkLine, command.function);
            continue;
        }
        // Rotations and zooms start from whole numbers, cut toward zero: 99.9 becomes 99 and -12.7
        // becomes -12. A relative command then adds to the cut value. Moves keep their fractions.
        if (command.type != TweenType::Move) {
            for (float& value : start) {
                value = std::trunc(value);
            }
        }
        Tween tween(command.type, easing, Tween::Clock::now(), duration, sync, false);
        tween.setInitVals(start, true);
        tween.setDestVals(destinationOf(start, *pushed));
        // This picks up what ExecuteLoop stored in the manager around the nested command, so it
        // has to happen before the tween is handed on.
        tweens->applyLoopSettings(tween);
        recordOrApply(*entity, tween, line);
    }
    return syncDuration(targets, duration, sync);
}

} // namespace

// A line without an easing token gets 1, which differs from the 20 that getTweenMethodFromToken
// returns for a malformed token.
int easingFromLastToken(const TokenList& tokens) {
    if (tokens.empty() || !isEasingToken(tokens.back())) {
        return 1;
    }
    return getTweenMethodFromToken(tokens.back());
}

// A command word ending in 2 selects the relative form. With a start rotation of 30 and a written
// 45, the relative form ends at 75 and the plain form at 45.
bool isRelativeWord(const TokenList& tokens) {
    return !tokens.empty() && !tokens[0].empty() && tokens[0].back() == L'2';
}

// The letter must be followed by a number, as in "a3". The length test refuses a lone "a" before
// its empty rest is examined.
bool isEasingToken(const std::wstring& token) {
    return token.size() >= 2 && token[0] == L'a' && NHelper::areNumbers(token.substr(1));
}

int getTweenMethodFromToken(const std::wstring& token) {
    int kind = 0;
    if (token.size() < 2 || token[0] != L'a' || !NHelper::parseInt(token.substr(1), kind)) {
        LogMgr::GetInstance()->Print(L"ERROR. [getTweenMethodFromToken] not a proper tween token:%s \n",
                                     token);
        return 20;
    }
    // Only the low eight bits count, read as a signed value: "a3" gives 3, "a200" gives -56 and
    // "a300" gives 44.
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(kind & 0xff));
}

void recordOrApply(NEntity& entity, Tween& tween, int line) {
    // Exactly 0 means that the end state is applied now, and only that path uses the line number.
    // Any other duration stores the tween on the entity.
    if (tween.getDuration() != 0.0) {
        entity.addTween(tween);
    } else {
        CTweenMgr::GetInstance()->execTween(&entity, tween, line);
    }
}

// The result is the duration in whole units, so 250.9 gives 250, or -1 if the command is not
// synchronous or has no target. It looks at the target list and not at the tweens made, so an
// entity that was passed over as dead still counts.
int syncDuration(const std::vector<std::shared_ptr<NEntity>>& targets, double duration, bool sync) {
    const bool anyTarget =
        std::any_of(targets.begin(), targets.end(), [](const auto& e) { return e != nullptr; });
    return sync && anyTarget ? static_cast<int>(duration) : -1;
}

void ExecuteLayer(const TokenList& tokens, int registeredLayer) {
    int count = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, count);
    // The target search sets count to the number of tokens it used after the command word. With
    // two of them, at indexes 1 and 2, the layer is expected at index 3.
    std::size_t layerToken = static_cast<std::size_t>(count) + 1;
    int newLayer = 0;
    if (tokens.size() < layerToken + 1 || !NHelper::areNumbers(tokens[layerToken]) ||
        !NHelper::parseInt(tokens[layerToken], newLayer)) {
        return;
    }
    for (const auto& entity : targets) {
        if (!entity || entity->isDeadOrRemoving()) {
            continue;
        }
        // A registered layer of -1 means that the caller knows none and the entity is asked. This
        // must precede setLayer, because moveInRegistry needs the layer whose list still holds the
        // entity.
        int from = registeredLayer != -1 ? registeredLayer : getEntityLayer(*entity);
        entity->setLayer(newLayer);
        moveInRegistry(entity, from, newLayer);
    }
}

int ExecuteMove(const TokenList& lineTokens, bool sync) {
    TokenList tokens = lineTokens; // the editor's frame below may run other lines on the parser
    if (!Core::isGameMode()) {
        // The size is kept to detect whether the engine update replaced the parser's tokens. A
        // difference is only reported; the command goes on with its own copy.
        const std::size_t size = tokens.size();
        Core::UpdateEngine(false, false);
        auto* parsers = ParserMgr::GetInstance();
        if (parsers->getParserCount() > 0 && size != parsers->CurParser()->getParseTokens().size()) {
            ReportFailedCheck("size == parseTokens.size()", kTweenSource, 818, "ExecuteMove");
        }
    }
    int n = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, n);
    const auto count = static_cast<std::size_t>(n);
    // Both coordinates are required. If exactly one token follows them it must be a number, or the
    // whole command is dropped; in a longer line a non-number in that place merely leaves the
    // duration at 0.
    if (tokens.size() < count + 3 || !NHelper::areNumbers(tokens[count + 1]) ||
        !NHelper::areNumbers(tokens[count + 2]) ||
        (tokens.size() == count + 4 && !NHelper::areNumbers(tokens[count + 3]))) {
        return -1;
    }
    double x = 0.0;
    double y = 0.0;
    NHelper::parseDouble(tokens[count + 1], x);
    NHelper::parseDouble(tokens[count + 2], y);
    // Outside game mode this stays 0, so the editor shows the entity at its destination at once.
    // Unlike rotations and zooms, moves do not consult the tween display switch.
    int duration = 0;
    if (Core::isGameMode() && tokens.size() > count + 3 && NHelper::areNumbers(tokens[count + 3])) {
        NHelper::parseInt(tokens[count + 3], duration);
    }
    const bool relative = isRelativeWord(tokens);
    const TransformCommand command{TweenType::Move, 2, "initVals.size() == 2", 838, "ExecuteMove"};
    return runTransformTweens(
        tokens, targets, command, duration, sync,
        [&](const Tween::Values& start, const sf::Transformable& pushed) {
            if (relative) {
                return Tween::Values{start[0] + static_cast<float>(x), start[1] + static_cast<float>(y)};
            }
            // SFML places an object by its origin, so the origin is added to let the script's
            // coordinates mean the untransformed top left corner. With an origin of (50, 20), a
            // move to 100 100 ends at (150, 120). The relative form adds to the start position
            // alone.
            return Tween::Values{static_cast<float>(x) + pushed.getOrigin().x,
                                 static_cast<float>(y) + pushed.getOrigin().y};
        });
}

int ExecuteRotate(const TokenList& tokens, bool sync) {
    int n = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, n);
    const auto count = static_cast<std::size_t>(n);
    int degrees = 0;
    if (tokens.size() < count + 2 || !NHelper::areNumbers(tokens[count + 1]) ||
        !NHelper::parseInt(tokens[count + 1], degrees)) {
        return -1;
    }
    double duration = 0.0;
    if (Core::isGameMode() || tweenDisplayOn()) {
        // A negative duration is raised to 0 and so takes the immediate path.
        duration = std::max(0.0, readDuration(tokens, count + 2));
    }
    const bool relative = isRelativeWord(tokens);
    const TransformCommand command{TweenType::Rotate, 1, "initVals.size() == 1", 622, "ExecuteRotate"};
    return runTransformTweens(tokens, targets, command, duration, sync,
                              [&](const Tween::Values& start, const sf::Transformable&) {
                                  // The angle is not wrapped at a full turn: a start of 350 with a
                                  // relative 20 ends at 370, which keeps the direction of the
                                  // turn.
                                  return Tween::Values{relative ? start[0] + static_cast<float>(degrees)
                                                                : static_cast<float>(degrees)};
                              });
}

int ExecuteZoom(const TokenList& tokens, bool sync) {
    int n = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, n);
    const auto count = static_cast<std::size_t>(n);
    int x = 0;
    if (tokens.size() < count + 2 || !readPercent(tokens[count + 1], x)) {
        return -1;
    }
    // One percentage scales both axes. "150% 500" gives 150 for both with the duration in the next
    // token, while "150% 80% 500" gives 150 and 80 and moves the duration one token further.
    int y = x;
    std::size_t durationToken = count + 2;
    if (tokens.size() > count + 2 && readPercent(tokens[count + 2], y)) {
        durationToken = count + 3;
    }
    double duration = 0.0;
    if (Core::isGameMode() || tweenDisplayOn()) {
        duration = readDuration(tokens, durationToken);
    }
    const bool relative = isRelativeWord(tokens);
    const TransformCommand command{TweenType::Zoom, 2, "initVals.size() == 2", 731, "ExecuteZoom"};
    return runTransformTweens(tokens, targets, command, duration, sync,
                              [&](const Tween::Values& start, const sf::Transformable&) {
                                  // The values remain percentages here, so a start of 100 with a
                                  // relative 20% ends at 120.
                                  const Tween::Values change{static_cast<float>(x), static_cast<float>(y)};
                                  if (relative) {
                                      return Tween::Values{start[0] + change[0], start[1] + change[1]};
                                  }
                                  return change;
                              });
}

void ExecuteLoop(const TokenList& tokens) {
    int loopType = 0;
    if (tokens.size() < 2 || !NHelper::areNumbers(tokens[1]) || !NHelper::parseInt(tokens[1], loopType)) {
        return;
    }
    // A written 0 becomes -1, the same type that the reset at the end of this function stores.
    if (loopType == 0) {
        loopType = -1;
    }
    // The count is optional and stays -1 if left out. "x3" sets it to 3 and moves the start of the
    // nested command from token 2 to token 3.
    int loopCount = -1;
    std::size_t commandStart = 2;
    int written = 0;
    if (tokens.size() > 2 && tokens[2].size() >= 2 && tokens[2][0] == L'x' &&
        NHelper::areNumbers(tokens[2].substr(1)) && NHelper::parseInt(tokens[2].substr(1), written)) {
        loopCount = written;
        commandStart = 3;
    }
    auto* sysVars = Core::SysVars();
    if (loopType == kReverseLoop && loopCount != -1 && sysVars && sysVars->TextReadMethod == 2) {
        return; // skipping: a counted back-and-forth would only end where it began
    }
    if (commandStart >= tokens.size() || !ParserMgr::HasInstance() ||
        ParserMgr::GetInstance()->getParserCount() == 0) {
        return;
    }
    auto* tweens = CTweenMgr::GetInstance();
    // The settings are shared state in the tween manager. They must be in place while the nested
    // command runs, since runTransformTweens reads them for each tween, and must be reset
    // afterwards, or tweens of later lines would loop too.
    tweens->setLoopSettings(loopType, loopCount);
    TokenList command(tokens.begin() + static_cast<std::ptrdiff_t>(commandStart), tokens.end());
    std::wstring line = NHelper::joinTokens(command);
    ParserMgr::GetInstance()->CurParser()->ParseTokens(line, command, true);
    tweens->setLoopSettings(-1, -1);
}

void ExecuteLoopEnd(const TokenList& tokens) {
    int count = 0;
    // The tweens are cleared whether or not they loop, and dead entities are not left out. Tokens
    // after the targets are ignored.
    for (const auto& entity : CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, count)) {
        if (entity) {
            entity->clearTweens();
        }
    }
}

} // namespace kst::CmdHandlers
