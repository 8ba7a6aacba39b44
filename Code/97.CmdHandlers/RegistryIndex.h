#pragma once
// Name and identity lookups of the registry in constant time. The object manager walks the whole
// registry every frame, and each entity it updates or draws may look another one up (a child its
// parent, an editor entity its registered layer); walking the registry for each of those would make a
// frame cost the square of the entity count.
//
// The index is a cache over the entity maps, never their owner: a hit is checked against the maps (the
// entity must still stand in its layer's list, under its name), and a miss, which is rare on the
// per-frame path, is checked by walking them. When a check fails the index is rebuilt, so that a change
// made to the maps without the registry's own functions is never answered from a stale index.
#include <memory>
#include <string>

namespace kst {

class NEntity;
struct Entities;

namespace RegistryIndex {

struct Lookup {
    std::shared_ptr<NEntity> entity; // the first entity of the name in walk order; null when none
    int layer = -1;
};

Lookup find(const Entities& entities, const std::wstring& name);
// The same by identity: `entity` is null when it is not registered.
Lookup findEntity(const Entities& entities, const NEntity& entity);
// A registration: the entity stands last in its layer's list.
void noteInserted(const Entities& entities, const std::shared_ptr<NEntity>& entity, int layer);
// Entities left the registry: the index is rebuilt on the next lookup, and a walk over the registry in
// progress stops (its lists may be gone).
void noteRemoved();
// Changes whenever entities leave the registry through the object manager.
unsigned generation();

} // namespace RegistryIndex
} // namespace kst
