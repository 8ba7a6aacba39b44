#include "97.CmdHandlers/RegistryIndex.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "80.Obj/Entity/NEntity.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::RegistryIndex {

namespace {

// Where an entity stood when it was indexed. The pointer is only compared, never followed: the
// layer's list proves that the entity is alive.
struct Place {
    const NEntity* entity = nullptr;
    int layer = -1;
    std::size_t position = 0;
};

struct Index {
    const Entities* entities = nullptr;
    bool built = false;
    std::unordered_map<std::wstring, Place> byName;
    std::unordered_map<const NEntity*, Place> byIdentity;
    unsigned generation = 0;
};

Index& index() {
    static Index shared;
    return shared;
}

void forget(Index& idx) {
    idx.built = false;
    idx.byName.clear();
    idx.byIdentity.clear();
}

void add(Index& idx, const NEntity& entity, int layer, std::size_t position) {
    const Place place{&entity, layer, position};
    idx.byName.try_emplace(entity.getName(), place);
    idx.byIdentity.try_emplace(&entity, place);
}

void build(Index& idx, const Entities& entities) {
    forget(idx);
    idx.entities = &entities;
    for (const auto& [layer, list] : entities.entityLayers) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            add(idx, *list[i], layer, i);
        }
    }
    idx.built = true;
}

// The entity's handle when it still stands in the layer it was indexed under; the place learns its
// new position when entities before it have gone.
std::shared_ptr<NEntity> confirm(const Entities& entities, Place& place) {
    auto layer = entities.entityLayers.find(place.layer);
    if (layer == entities.entityLayers.end()) {
        return nullptr;
    }
    const auto& list = layer->second;
    if (place.position < list.size() && list[place.position].get() == place.entity) {
        return list[place.position];
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == place.entity) {
            place.position = i;
            return list[i];
        }
    }
    return nullptr;
}

// The first entity in walk order that the test accepts.
template <class Accept> Lookup walkFor(const Entities& entities, Accept accept) {
    for (const auto& [layer, list] : entities.entityLayers) {
        for (const auto& entity : list) {
            if (accept(*entity)) {
                return {entity, layer};
            }
        }
    }
    return {};
}

// A hit is confirmed against the maps; a miss, rare on the per-frame path, is confirmed by walking them.
template <class Map, class Key, class Accept>
Lookup lookUp(const Entities& entities, Map Index::*map, const Key& key, Accept accept) {
    Index& idx = index();
    if (!idx.built || idx.entities != &entities) {
        build(idx, entities);
    }
    auto found = (idx.*map).find(key);
    if (found != (idx.*map).end()) {
        auto entity = confirm(entities, found->second);
        if (entity && accept(*entity)) {
            return {entity, found->second.layer};
        }
    }
    Lookup walked = walkFor(entities, accept);
    if (walked.entity || found != (idx.*map).end()) {
        idx.built = false; // the maps changed behind the index
    }
    return walked;
}

} // namespace

Lookup find(const Entities& entities, const std::wstring& name) {
    return lookUp(entities, &Index::byName, name,
                  [&](const NEntity& entity) { return entity.getName() == name; });
}

Lookup findEntity(const Entities& entities, const NEntity& entity) {
    return lookUp(entities, &Index::byIdentity, &entity,
                  [&](const NEntity& candidate) { return &candidate == &entity; });
}

void noteInserted(const Entities& entities, const std::shared_ptr<NEntity>& entity, int layer) {
    Core::markFrameChanged();
    Index& idx = index();
    if (!idx.built || idx.entities != &entities) {
        return; // the next lookup builds the index with it
    }
    auto list = entities.entityLayers.find(layer);
    if (list == entities.entityLayers.end() || list->second.empty() || list->second.back() != entity) {
        idx.built = false;
        return;
    }
    add(idx, *entity, layer, list->second.size() - 1);
}

void noteRemoved() {
    Core::markFrameChanged();
    Index& idx = index();
    forget(idx);
    ++idx.generation;
}

unsigned generation() {
    return index().generation;
}

} // namespace kst::RegistryIndex
