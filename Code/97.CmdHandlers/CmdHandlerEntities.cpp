#include "97.CmdHandlers/CmdHandlers.h"

#include "80.Obj/Entity/NCamera.h"
#include "80.Obj/Entity/NEntity.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::CmdHandlers {

std::shared_ptr<NEntity> getEntityWithName(const std::wstring& name) {
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities || name.empty()) {
        return nullptr;
    }
    for (auto& [layer, list] : entities->entityLayers) {
        for (auto& entity : list) {
            if (entity->getName() == name) {
                return entity;
            }
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<NEntity>> getEntitiesWithType(NType type) {
    std::vector<std::shared_ptr<NEntity>> found;
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities) {
        return found;
    }
    for (auto& [layer, list] : entities->entityLayers) {
        for (auto& entity : list) {
            if (entity->getType() == type) {
                found.push_back(entity);
            }
        }
    }
    return found;
}

// Sounds are not scene objects yet: nothing plays.
bool isAnySoundPlaying(const std::vector<std::shared_ptr<NEntity>>& /*entities*/) {
    return false;
}

void ExecuteCameraReset(const TokenList& /*tokens*/) {
    auto* entities = Core::Entities();
    if (entities) {
        entities->pCamera = std::make_shared<NCamera>();
        CTweenMgr::GetInstance()->centreOrigin(entities->pCamera.get());
    }
}

} // namespace kst::CmdHandlers
