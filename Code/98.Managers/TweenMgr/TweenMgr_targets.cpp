// The target list of a command: names, name patterns and type keywords from token 1 on.
#include "98.Managers/TweenMgr/TweenMgr.h"

#include <algorithm>

#include "80.Obj/Entity/NEntity.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Resources/HeaderConstants.h"

namespace kst {

namespace {

// A token that ends with "," or the ideographic comma continues the list; the mark is not part of the name.
bool continuesList(std::wstring& token) {
    // Changes the token in place: "a," becomes "a" and the list goes on. An empty token ends it.
    if (token.empty() || (token.back() != L',' && token.back() != L'\u3001')) {
        return false;
    }
    token.pop_back();
    return true;
}

// Type keywords are tried before names, so an entity named like a keyword is not looked up by that
// name here.
void appendTargets(const std::wstring& target, std::vector<std::shared_ptr<NEntity>>& into) {
    NType type = CCommandMgr::GetInstance()->findTypeByKeyword(target);
    if (type != NType::UNDEFINED) {
        auto ofType = CmdHandlers::getEntitiesWithNType(type);
        into.insert(into.end(), ofType.begin(), ofType.end());
        return;
    }
    auto named = CmdHandlers::getEntitiesWithNameRegex(target);
    if (named.empty()) {
        into.push_back(nullptr); // the command skips it
        return;
    }
    into.insert(into.end(), named.begin(), named.end());
}

// Null placeholders are not backlog parts, so they survive the filter.
bool isBacklogPart(const std::shared_ptr<NEntity>& entity) {
    return entity && NHelper::startsWith(entity->getName(), BACKLOG_PREFIX);
}

} // namespace

// Moves the previous override into this object before setting its own, so overrides nest; they
// must end in reverse order for each to restore the right one.
CTweenMgr::TargetOverride::TargetOverride(std::shared_ptr<NEntity> entity)
    : m_previous(std::move(CTweenMgr::GetInstance()->m_targetOverride)) {
    CTweenMgr::GetInstance()->m_targetOverride = std::move(entity);
}

CTweenMgr::TargetOverride::~TargetOverride() {
    CTweenMgr::GetInstance()->m_targetOverride = std::move(m_previous);
}

// The count is of tokens read, not of entities found: for the tokens "cmd", "a,", "b", "500" it is
// 2, however many entities match. An entity matched by two tokens is listed twice.
std::vector<std::shared_ptr<NEntity>> CTweenMgr::getTweenEntitiesFull(const TokenList& tokens, int& count) {
    std::vector<std::shared_ptr<NEntity>> targets;
    count = 0;
    if (tokens.size() < 2) {
        return targets;
    }
    bool more = true;
    for (std::size_t i = 1; i < tokens.size() && more; ++i) {
        std::wstring target = tokens[i];
        more = continuesList(target);
        ++count;
        // Under an override the loop still runs, for the count alone; nothing is looked up.
        if (!m_targetOverride) {
            appendTargets(target, targets);
        }
    }
    if (m_targetOverride) {
        return {m_targetOverride};
    }

    const std::wstring& first = tokens[1];
    auto* commands = CCommandMgr::GetInstance();
    // A name without a match has added a null, so it does not make the list empty; a keyword
    // without entities does. The ALL keyword gets no warning.
    if (targets.empty() && first != commands->getTypeKeyword(NType::ALL)) {
        auto* log = LogMgr::GetInstance();
        if (commands->findTypeByKeyword(first) != NType::UNDEFINED) {
            log->Print(L"\nWARNING. [CTweenMgr::getTweenEntitiesFull] no entities of type:%s exist \n",
                       first);
        } else {
            log->Print(L"\nWARNING. [CTweenMgr::getTweenEntitiesFull] entity:%s does not exist \n", first);
        }
        return targets;
    }
    // Backlog parts are dropped however they were matched, by keyword or by name. An override has
    // returned above and is not filtered.
    targets.erase(std::remove_if(targets.begin(), targets.end(), isBacklogPart), targets.end());
    return targets;
}

} // namespace kst
