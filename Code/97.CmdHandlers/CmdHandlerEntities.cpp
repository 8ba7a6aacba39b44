/*
 * Looks up, registers and clears the entities that the script commands work on. They are held in
 * lists by layer: searches by type or pattern walk these lists, while a search for one name or one
 * object goes through RegistryIndex. An insertion therefore has to update the lists and the index
 * together, and it refuses a name already registered. Lookups by a single name also see script
 * variables, which are answered with one shared placeholder entity. Before the system variables
 * exist there is no registry, and the lookups then come back empty.
 */
#include <boost/regex.hpp>

#include "80.Obj/Entity/NCamera.h"
#include "80.Obj/Entity/NEntity.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "97.CmdHandlers/RegistryIndex.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::CmdHandlers {

namespace {

const wchar_t kBacklogPrefix[] = L"_*backlog_";

// The entities are asked for only once the system variables exist. Null means that nothing can be
// looked up yet, and callers have to test for it.
kst::Entities* registry() {
    return Core::SysVars() ? Core::Entities() : nullptr;
}

// Calls `visit(entity, layer)` in walk order until it returns true.
template <class Visit> void walk(kst::Entities& entities, Visit visit) {
    // The loops run over the live lists, so `visit` may change an entity but must not add to or
    // remove from the registry. The return leaves both loops at once.
    for (auto& [layer, list] : entities.entityLayers) {
        for (auto& entity : list) {
            if (visit(entity, layer)) {
                return;
            }
        }
    }
}

RegistryIndex::Lookup findRegistered(const kst::Entities& entities, const std::wstring& name) {
    return RegistryIndex::find(entities, name);
}

bool isVariable(const std::wstring& name) {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return false;
    }
    const VariableTable& variables = sysVars->variables.getCurrent();
    return variables.find(name) != variables.end();
}

int currentParserLine() {
    auto* parsers = ParserMgr::GetInstance();
    return parsers->getParserCount() > 0 ? parsers->CurParser()->getCurLine() : 0;
}

// The backlog's scrollbar ball and voice-replay buttons belong to the backlog, never to a script's
// target list.
bool belongsToBacklog(const NEntity& entity) {
    return NHelper::startsWith(entity.getName(), kBacklogPrefix);
}

// Trackbars count as buttons, so a search for SYS_BUTTON finds both. ALL leaves them out, so a
// command aimed at everything does not touch them.
bool matchesType(NType wanted, NType type) {
    switch (wanted) {
    case NType::ALL:
        return type != NType::SYS_TRACKBAR;
    case NType::SYS_BUTTON:
        return type == NType::SYS_BUTTON || type == NType::SYS_TRACKBAR;
    default:
        return type == wanted;
    }
}

bool nameMatches(const boost::wregex* expression, const std::wstring& pattern, const std::wstring& name) {
    // Plain equality comes first, so a name such as "a(1", which is no valid expression, still
    // finds its entity. The expression must cover the whole name: "btn" does not match "btn2", but
    // "btn.*" does.
    if (name == pattern) {
        return true;
    }
    return expression && boost::regex_match(name, *expression);
}

// Null for a pattern that does not compile; nameMatches then goes by equality alone.
std::unique_ptr<boost::wregex> compilePattern(const std::wstring& pattern) {
    try {
        return std::make_unique<boost::wregex>(pattern, boost::regex_constants::ECMAScript);
    } catch (const std::exception& error) {
        LogMgr::GetInstance()->Print(
            L"WARNING. (getEntitiesWithNameRegex) pattern:%s is no regular expression (%s) \n", pattern,
            NHelper::s2ws(error.what()));
        return nullptr;
    }
}

void fadeOutEverything() {
    auto fadeout = CCommandMgr::GetInstance()->getCommand(L"fadeout");
    if (!fadeout) {
        return;
    }
    const TokenList tokens = {L"fadeout", CCommandMgr::GetInstance()->getTypeKeyword(NType::ALL), L"0"};
    const std::wstring line = NHelper::joinTokens(tokens);
    fadeout->Execute(CommandCall{tokens, line, false});
}

void hideEverythingAtCurrentLine(kst::Entities& entities) {
    const int line = Core::getMainParserLine();
    walk(entities, [line](const std::shared_ptr<NEntity>& entity, int) {
        // The colour is read before the new state is pushed, so the state of this line keeps the
        // earlier tint and changes only alpha: (255, 200, 0, 255) becomes (255, 200, 0, 0).
        sf::Color colour = entity->getColor();
        entity->pushGetNewActiveEntity(line);
        colour.a = 0;
        entity->setColor(colour);
        return false;
    });
}

} // namespace

// One object stands for every variable. It has no name and tells a caller only the type VARIABLE,
// and a change made to it would show wherever a variable is looked up.
const std::shared_ptr<NEntity>& variablePlaceholder() {
    static const std::shared_ptr<NEntity> placeholder = std::make_shared<NEntity>(NType::VARIABLE, L"", 0);
    return placeholder;
}

// A variable hides an entity of the same name, because the variables are asked first.
std::shared_ptr<NEntity> getEntityWithName(const std::wstring& name) {
    auto* entities = registry();
    if (!entities || name.empty()) {
        return nullptr;
    }
    if (isVariable(name)) {
        return variablePlaceholder();
    }
    return findRegistered(*entities, name).entity;
}

// Gives the first entity in walk order whose type is exactly the one asked for; the trackbar and
// backlog rules of getEntitiesWithNType do not apply here.
std::shared_ptr<NEntity> getEntityWithNType(NType type) {
    auto* entities = registry();
    std::shared_ptr<NEntity> found;
    if (!entities) {
        return found;
    }
    walk(*entities, [&](const std::shared_ptr<NEntity>& entity, int) {
        if (entity->getType() != type) {
            return false;
        }
        found = entity;
        return true;
    });
    if (found) {
        LogMgr::GetInstance()->Print(L"[Execute] same NType reference found. name:%s, current-line:%d, "
                                     L"original(mainscript)-line:%d \n",
                                     found->getName(), currentParserLine(), found->getCreatedLineNo());
    }
    return found;
}

std::vector<std::shared_ptr<NEntity>> getEntitiesWithNameRegex(const std::wstring& pattern) {
    std::vector<std::shared_ptr<NEntity>> found;
    auto* entities = registry();
    if (!entities || pattern.empty()) {
        return found;
    }
    const auto expression = compilePattern(pattern);
    try {
        walk(*entities, [&](const std::shared_ptr<NEntity>& entity, int) {
            // Unnamed entities are passed over, or a pattern such as ".*" would collect them too.
            if (!entity->getName().empty() && nameMatches(expression.get(), pattern, entity->getName())) {
                found.push_back(entity);
            }
            return false;
        });
    } catch (const std::exception& error) {
        // Matching may give up on a pattern too complex for a name: what was found so far stands.
        LogMgr::GetInstance()->Print(
            L"WARNING. (getEntitiesWithNameRegex) pattern:%s stopped matching (%s) \n", pattern,
            NHelper::s2ws(error.what()));
    }
    return found;
}

std::vector<std::shared_ptr<NEntity>> getEntitiesWithNType(NType type) {
    std::vector<std::shared_ptr<NEntity>> found;
    auto* entities = registry();
    if (!entities) {
        return found;
    }
    // The camera is held outside the layer lists, so a walk would not find it.
    if (type == NType::SYS_CAMERA) {
        found.push_back(entities->pCamera);
        return found;
    }
    walk(*entities, [&](const std::shared_ptr<NEntity>& entity, int) {
        if (!belongsToBacklog(*entity) && matchesType(type, entity->getType())) {
            found.push_back(entity);
        }
        return false;
    });
    return found;
}

void InsNovelEntity(std::shared_ptr<NEntity>& entity, int layer, const std::wstring& name) {
    auto* entities = registry();
    if (!entities || !entity) {
        return;
    }
    // Unnamed entities may be registered in any number. The test asks the index directly, so a
    // variable of the same name does not stop the insertion. On a refusal the caller gets no
    // result, only the log line.
    if (!name.empty()) {
        if (auto existing = findRegistered(*entities, name).entity) {
            LogMgr::GetInstance()->Print(L"\nERROR. (InsNovelEntity) name:%s already exists at line:%i \n",
                                         name, existing->getCreatedLineNo());
            return;
        }
    }
    const int line = Core::getMainParserLine();
    entities->entityLayers[layer].push_back(entity);
    entity->setLayer(layer);
    if (!Core::CoreVars()->isApplication) {
        entities->entityLines[line].push_back(entity);
    }
    RegistryIndex::noteInserted(*entities, entity, layer);
}

int getEntityLayer(const std::wstring& name) {
    auto* entities = registry();
    if (name.empty()) {
        return -1; // unnamed entities are legal: asking by their name is no failed check
    }
    if (entities) {
        if (auto found = findRegistered(*entities, name); found.entity) {
            return found.layer;
        }
    }
    ReportFailedCheck("false", "CmdHandlerMain", __LINE__, "getEntityLayer");
    return -1;
}

// Searches for the object itself, so it also works for an unnamed entity. The layer comes from the
// registry's answer, and -1 means not registered.
int getEntityLayer(const NEntity& entity) {
    auto* entities = registry();
    RegistryIndex::Lookup found;
    if (entities) {
        found = RegistryIndex::findEntity(*entities, entity);
    }
    if (!found.entity) {
        ReportFailedCheck("false", "CmdHandlerMain", __LINE__, "getEntityLayer");
        return -1;
    }
    return found.layer;
}

void ExecuteClear(const TokenList& /*tokens*/) {
    auto* entities = registry();
    if (!entities) {
        return;
    }
    // In game mode the fadeout command does the clearing, with a duration of 0. Otherwise the
    // entities stay and only become transparent from the current line on.
    if (Core::isGameMode()) {
        LogMgr::GetInstance()->Print(L"\n[ExecuteClear] RemoveEntities - START \n");
        fadeOutEverything();
        return;
    }
    hideEverythingAtCurrentLine(*entities);
}

void ExecuteRemove(const TokenList& /*tokens*/) {}

void ExecuteCameraReset(const TokenList& /*tokens*/) {
    auto* entities = Core::Entities();
    if (entities) {
        entities->pCamera = std::make_shared<NCamera>();
        CTweenMgr::GetInstance()->centreOrigin(entities->pCamera.get());
        // A new camera goes through no entity setter, and a load or a new novel state runs no command.
        Core::markFrameChanged();
    }
}

} // namespace kst::CmdHandlers
