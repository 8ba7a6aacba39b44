#pragma once
// The object manager's walk over the registry, safe against what the visited entities do: an update
// may register new entities (they are visited in the same walk), each entity is kept alive through its
// own visit, and a walk whose registry lost entities on the way stops, since its lists may be gone.
#include <cstddef>
#include <memory>

#include "80.Obj/Entity/NEntity.h"
#include "97.CmdHandlers/RegistryIndex.h"
#include "NovelState.h"

namespace kst {

template <class Visit> void visitRegistered(Entities& entities, Visit visit) {
    const unsigned generation = RegistryIndex::generation();
    for (auto& [layer, list] : entities.entityLayers) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::shared_ptr<NEntity> entity = list[i];
            visit(*entity);
            if (RegistryIndex::generation() != generation) {
                return;
            }
        }
    }
}

} // namespace kst
