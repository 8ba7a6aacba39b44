/*
 * Advances the scene by one frame and, outside game mode, checks the entity records.
 * UpdateEntities moves the registered entities, then the camera and the shown backlog, then lets
 * the pools and per-line tables tidy up, and runs the script timers last, so the lines they queue
 * follow this frame's entity updates. The state lives in Core's SysVars and Entities; without
 * SysVars both methods return early.
 */
#include "98.Managers/ObjMgr/ObjMgr.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Text/NBacklog.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/RegistryVisit.h"
#include "98.Managers/ObjMgr/ShaderTextures.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

using Clock = std::chrono::steady_clock;

void updatePools() {
    if (Core::texturePool) {
        Core::texturePool->Update();
    }
    if (Core::fontPool) {
        Core::fontPool->Update();
    }
}

void trimLineTables(SysVars& sysVars) {
    sysVars.animations.trim();
    sysVars.macros.trim();
    sysVars.variables.trim();
}

// A timer that falls due while the message-box script is being read waits for the script to end.
bool msgboxScriptIsCurrent(const SysVars& sysVars) {
    auto* parsers = ParserMgr::GetInstance();
    if (sysVars.msgboxScript.empty() || parsers->getParserCount() == 0) {
        return false;
    }
    return parsers->CurParser()->getScriptName() == sysVars.msgboxScript;
}

void fireDueTimers(SysVars& sysVars) {
    if (sysVars.scriptTimers.empty() || msgboxScriptIsCurrent(sysVars)) {
        return;
    }
    const auto now = Clock::now();
    // Firing only queues the timer's lines, so the list stays as it is while it is walked.
    for (ScriptTimer& timer : sysVars.scriptTimers) {
        // With durationMs 500, a frame at 496 ms passes the timer by and one at 512 ms fires it.
        // The next period counts from that frame, not from the 500 ms mark, so a timer several
        // periods late fires once rather than catching up.
        const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(now - timer.start).count();
        if (passed < timer.durationMs) {
            continue;
        }
        LogMgr::GetInstance()->Print(L"[UpdateEntities] exec timer func. name:%s, passedDuration:%ims \n",
                                     timer.name, static_cast<int>(passed));
        timer.fired = true;
        timer.start = now;
        ParserMgr::GetInstance()->TriggerParseExecLines(timer.command);
    }
}

void dropFinishedTimers(SysVars& sysVars) {
    auto& timers = sysVars.scriptTimers;
    // A repeating timer keeps fired set after its first run, so repeat alone decides whether it
    // stays.
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [](const ScriptTimer& timer) { return timer.fired && !timer.repeat; }),
                 timers.end());
}

void runScriptTimers(SysVars& sysVars) {
    fireDueTimers(sysVars);
    dropFinishedTimers(sysVars);
    // Outside game mode no timer outlives this pass. One with duration 0 can still fire in it,
    // because the list is emptied only after firing.
    if (!Core::isGameMode()) {
        sysVars.scriptTimers.clear();
    }
}

// What was last reported, so that a mismatch is logged when it starts rather than every frame.
struct SanityReport {
    // Starts at the expected count, so the first deviation differs from it and is logged.
    int novelStates = 1;
    bool mismatch = false;
};

template <class Map> int liveEntityCount(Map& map) {
    int count = 0;
    for (auto& [key, list] : map) {
        count += static_cast<int>(
            std::count_if(list.begin(), list.end(), [](const auto& e) { return !e->isDead(); }));
    }
    return count;
}

} // namespace

CObjMgr* CObjMgr::GetInstance() {
    return Singleton<CObjMgr>::get();
}

void CObjMgr::CloseInstance() {
    releaseShaderTextures();
    Singleton<CObjMgr>::close();
}

bool CObjMgr::CheckEntitiesAreSane() {
    // Static, so it carries over from call to call and is shared by all callers.
    static SanityReport reported;
    if (Core::isGameMode() || !Core::SysVars()) {
        return true;
    }
    auto& log = *LogMgr::GetInstance();
    const int states = Core::NovelStateCount();
    // Going from 1 to 2 logs, staying at 2 is silent, and 3 logs again. A return to 1 is stored
    // without a message, so a later 2 is reported anew.
    if (states != 1 && states != reported.novelStates) {
        log.Print(L"\nERROR. novel states:%i (non-gameplaymode) \n", states);
    }
    reported.novelStates = states;

    auto& entities = *Core::Entities();
    // Compares totals of live entries: 5 by line against 4 by layer is a mismatch. Dead entities
    // are left out on both sides.
    const bool mismatch = liveEntityCount(entities.entityLines) != liveEntityCount(entities.entityLayers);
    if (mismatch && !reported.mismatch) {
        log.Print(L"\nERROR. CObjMgr::GetInstance()->CheckEntitiesAreSane() mismatch of internal records \n");
    }
    reported.mismatch = mismatch;
    return true;
}

void CObjMgr::UpdateEntities() {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return;
    }
    auto& entities = *Core::Entities();
    visitRegistered(entities, [](NEntity& entity) { entity.Update(); });
    if (auto camera = entities.pCamera) {
        camera->Update();
    }
    if (sysVars->backlogShown.getCurrent() && entities.pBacklog) {
        // The local copy keeps the backlog alive until its Update returns, even if the shared
        // pointer in entities is reset meanwhile.
        auto backlog = entities.pBacklog;
        backlog->Update();
    }
    updatePools();
    trimLineTables(*sysVars);
    runScriptTimers(*sysVars);
}

} // namespace kst
