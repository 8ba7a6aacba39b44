/*
 * Builds the single command registry and answers lookups in it by English word, registration
 * number or type keyword. Construction fills the tables in three steps, and the lookups then only
 * read them. A command is held through a shared pointer, so a handler set by bindHandler is seen
 * by whoever reaches the same command through another table.
 */
#include "98.Managers/CommandMgr/CommandMgr.h"

#include "98.Managers/LogMgr/LogMgr.h"
#include "Utility/Singleton.h"

namespace kst {

CCommandMgr* CCommandMgr::GetInstance() {
    // The log is created first so that it outlives the registry, whose destructor writes to it.
    LogMgr::GetInstance();
    return Singleton<CCommandMgr>::get();
}

void CCommandMgr::CloseInstance() {
    Singleton<CCommandMgr>::close();
}

// The order matters: binding handlers and reading localised words both find commands by their
// English word, so the commands must be registered first. On an empty table both steps would pass
// over their entries without effect.
CCommandMgr::CCommandMgr() {
    registerCommands();
    bindCommandHandlers();
    loadLocalisation();
}

CCommandMgr::~CCommandMgr() {
    LogMgr::GetInstance()->Print(L"[~CCommandMgr] DESTRUCTION COMPLETE\n");
}

std::wstring CCommandMgr::getDisplayString(const std::wstring& key) const {
    auto found = m_strings.find(key);
    return found == m_strings.end() ? std::wstring() : found->second;
}

std::wstring CCommandMgr::getTypeKeyword(NType type) const {
    auto found = m_types.find(type);
    return found == m_types.end() ? std::wstring() : found->second;
}

NType CCommandMgr::findTypeByKeyword(const std::wstring& token) const {
    for (const auto& [type, keyword] : m_types) {
        // A kind without a keyword in the command file is never named by a token.
        if (!keyword.empty() && keyword == token) {
            return type;
        }
    }
    return NType::UNDEFINED;
}

std::shared_ptr<NovelCommand> CCommandMgr::getCommandSlot(int registration) const {
    if (registration < 0 || registration >= kCommandCount) {
        return nullptr;
    }
    return m_commandSlots[static_cast<std::size_t>(registration)];
}

std::shared_ptr<NovelCommand> CCommandMgr::getCommand(const std::wstring& englishWord) const {
    auto found = m_commands.find(englishWord);
    return found == m_commands.end() ? nullptr : found->second;
}

bool CCommandMgr::bindHandler(const std::wstring& englishWord, CommandHandler handler) {
    auto command = getCommand(englishWord);
    if (!command) {
        return false;
    }
    command->setHandler(std::move(handler));
    return true;
}

} // namespace kst
