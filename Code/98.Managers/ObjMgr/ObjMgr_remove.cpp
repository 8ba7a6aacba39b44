// Entities leave the registry only here: burial of the dead, removal of everything, and the editor's
// removal of what a line and the lines after it created. Entities are told apart by identity, so that
// any number of unnamed entities may come and go.
#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <vector>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Movie/NMovie.h"
#include "80.Obj/Sound/NMusic.h"
#include "97.CmdHandlers/RegistryIndex.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ObjMgr/ShaderTextures.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"

namespace kst {

namespace {

using EntityList = std::vector<std::shared_ptr<NEntity>>;

const wchar_t kBacklogPrefix[] = L"_*backlog_";

struct Buried {
    std::wstring name;
    NType type;
};

// The backlog's own buttons die with the backlog's page and live again with the next one.
bool goesWhenDead(NEntity& entity) {
    return entity.isDead() && !NHelper::startsWith(entity.getName(), kBacklogPrefix);
}

// Buried music and movies stop at once instead of whenever the last handle to them goes.
void silence(NEntity& entity) {
    if (auto* music = dynamic_cast<NMusic*>(&entity)) {
        music->setPlayState(sf::SoundSource::Stopped);
    } else if (auto* movie = dynamic_cast<NMovie*>(&entity)) {
        movie->stop();
    }
}

void stopMusic(Entities& entities) {
    for (auto& [layer, list] : entities.entityLayers) {
        for (auto& entity : list) {
            if (auto* music = dynamic_cast<NMusic*>(entity.get())) {
                music->stop();
            }
        }
    }
}

// Moves the entities that go out of the list, keeping the order of those that stay.
void takeDeadOut(EntityList& list, std::vector<Buried>& buried) {
    auto firstGoing = std::find_if(list.begin(), list.end(), [](const auto& e) { return goesWhenDead(*e); });
    if (firstGoing == list.end()) {
        return;
    }
    auto staying =
        std::stable_partition(firstGoing, list.end(), [](const auto& e) { return !goesWhenDead(*e); });
    for (auto it = staying; it != list.end(); ++it) {
        buried.push_back(Buried{(*it)->getName(), (*it)->getType()});
        silence(**it);
    }
    list.erase(staying, list.end());
}

// Names are unique among registered entities, so a name buried twice in one pass means the registry
// held it twice; unnamed entities are exempt.
void checkNamesBuriedOnce(const std::vector<Buried>& buried) {
    for (std::size_t i = 1; i < buried.size(); ++i) {
        if (!buried[i].name.empty() && buried[i].name == buried[i - 1].name) {
            ReportFailedCheck("vecNamesToRemove.find( entityName ) == vecNamesToRemove.end()", __FILE__,
                              __LINE__, "RemoveDead");
        }
    }
}

void logBurial(const std::vector<Buried>& buried) {
    auto& log = *LogMgr::GetInstance();
    log.Print(L"\nBuryEntities\n");
    for (const auto& entity : buried) {
        log.Print(L"removed:'%s' (ntype:%i) \n", entity.name, static_cast<int>(entity.type));
    }
    log.Print(L"\n");
}

template <class Pool> int poolSize(const Pool& pool) {
    return pool ? static_cast<int>(pool->size()) : 0;
}

// Removes every listed entity from the layer that holds it; false for one that no layer held.
bool removeFromLayers(Entities& entities, const EntityList& leaving) {
    std::unordered_map<const NEntity*, bool> found;
    for (const auto& entity : leaving) {
        found.emplace(entity.get(), false);
    }
    for (auto& [layer, list] : entities.entityLayers) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const auto& entity) {
                                      auto leavingEntity = found.find(entity.get());
                                      if (leavingEntity == found.end()) {
                                          return false;
                                      }
                                      leavingEntity->second = true;
                                      return true;
                                  }),
                   list.end());
    }
    return std::all_of(found.begin(), found.end(), [](const auto& entry) { return entry.second; });
}

void setMainParserLine(int line) {
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() > 0) {
        parsers->MainParser()->setCurLine(line);
    }
}

} // namespace

void CObjMgr::RemoveDead() {
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities) {
        return;
    }
    std::vector<Buried> buried;
    for (auto& [layer, list] : entities->entityLayers) {
        takeDeadOut(list, buried);
    }
    if (buried.empty()) {
        return;
    }
    RegistryIndex::noteRemoved();
    std::stable_sort(buried.begin(), buried.end(),
                     [](const Buried& a, const Buried& b) { return a.name < b.name; });
    checkNamesBuriedOnce(buried);
    Core::ActivateRenderWindow();
    logBurial(buried);
}

void CObjMgr::RemoveEntities() {
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities) {
        return;
    }
    stopMusic(*entities);
    entities->entityLayers.clear();
    entities->entityLines.clear();
    RegistryIndex::noteRemoved();
    forgetShaderImages();
    if (Core::pRenderWindow) {
        Core::ActivateRenderWindow();
    }
    auto& log = *LogMgr::GetInstance();
    log.Print(L"[RemoveEntities] entity removal complete. entityLayers[]:%d, entityLines[]:%d, tex-pool:%d, "
              L"font-pool:%d\n",
              static_cast<int>(entities->entityLayers.size()), static_cast<int>(entities->entityLines.size()),
              poolSize(Core::texturePool), poolSize(Core::fontPool));
    if (Core::texturePool) {
        Core::texturePool->releaseAllResources();
    }
    if (Core::fontPool) {
        Core::fontPool->releaseAllResources();
    }
    log.Print(L"[RemoveEntities] COMPLETE \n");
}

void Core::RemoveEntitiesFromLine(int line) {
    if (CoreVars()->engineState != EngineState::ENGINE_NORMAL || !SysVars()) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    if (pRenderWindow) {
        ActivateRenderWindow();
    }
    auto* objects = CObjMgr::GetInstance();
    objects->CheckEntitiesAreSane();

    auto& entities = *Entities();
    auto from = entities.entityLines.lower_bound(line);
    EntityList leaving;
    for (auto it = from; it != entities.entityLines.end(); ++it) {
        leaving.insert(leaving.end(), it->second.begin(), it->second.end());
    }
    if (!leaving.empty()) {
        if (!removeFromLayers(entities, leaving)) {
            LogMgr::GetInstance()->Print(
                L"\nERROR. RemoveEntitiesFromLine: entity deletion may be incomplete\n");
        }
        RegistryIndex::noteRemoved();
    }
    entities.entityLines.erase(from, entities.entityLines.end());
    objects->CheckEntitiesAreSane();

    // One update at the line before shows the scene as it was there.
    setMainParserLine(line - 1);
    UpdateEngine(false, false);
    setMainParserLine(line);

    if (auto* sysVars = SysVars()) {
        sysVars->ResetLineSettings();
    }
    CalcTimePassed(start, L"RemoveEntitiesFromLine");
    LogMgr::GetInstance()->Print(L"(Core::RemoveEntitiesFromLine) complete. line:%i \n", line);
}

} // namespace kst
