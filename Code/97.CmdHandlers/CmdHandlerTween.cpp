// Commands that change how entities are composed and animated.
#include <algorithm>

#include "80.Obj/Entity/NEntity.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::CmdHandlers {

namespace {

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
    list.erase(found);
    entities->entityLayers[to].push_back(entity);
}

} // namespace

void ExecuteLayer(const TokenList& tokens, int registeredLayer) {
    int count = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, count);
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
        int from = registeredLayer != -1 ? registeredLayer : getEntityLayer(*entity);
        entity->setLayer(newLayer);
        moveInRegistry(entity, from, newLayer);
    }
}

} // namespace kst::CmdHandlers
