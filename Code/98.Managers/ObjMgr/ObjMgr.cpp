#include "98.Managers/ObjMgr/ObjMgr.h"

#include "Utility/Singleton.h"

#include <algorithm>
#include <memory>

#include "80.Obj/Entity/NEntity.h"
#include "Core.h"
#include "NovelState.h"

namespace kst {

CObjMgr* CObjMgr::GetInstance() {
    return Singleton<CObjMgr>::get();
}

void CObjMgr::CloseInstance() {
    Singleton<CObjMgr>::close();
}

void CObjMgr::CheckEntitiesAreSane() {}

void CObjMgr::UpdateEntities() {
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities) {
        return;
    }
    for (auto& [layer, list] : entities->entityLayers) {
        // A copy: an update may add entities to the layer.
        auto snapshot = list;
        for (auto& entity : snapshot) {
            entity->Update();
        }
    }
}

void CObjMgr::DrawEntities() {
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities || !Core::NRenderTarget()) {
        return;
    }
    int mainLine = Core::getMainParserLine();
    for (auto& [layer, list] : entities->entityLayers) {
        for (auto& entity : list) {
            entity->Draw(mainLine);
        }
    }
}

void CObjMgr::DrawScreenTransition() {}

void CObjMgr::RemoveDead() {
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities) {
        return;
    }
    for (auto& [layer, list] : entities->entityLayers) {
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& e) { return e->isDead(); }),
                   list.end());
    }
}

void CObjMgr::RemoveEntities() {
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities) {
        return;
    }
    entities->entityLayers.clear();
    entities->entityLines.clear();
}

// Entities do not yet record the line that created them, so there is nothing to remove by line.
void Core::RemoveEntitiesFromLine(int /*line*/) {}

} // namespace kst
