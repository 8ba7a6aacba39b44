#pragma once
// The command registry: every command of the script language with its words, localised by the command
// file, the localised display strings and keywords, and the type keyword of each entity kind.
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "80.Obj/Entity/NType.h"
#include "98.Managers/CommandMgr/NovelCommand.h"

namespace pugi {
class xml_node;
}

namespace kst {

template <class T> class Singleton;

class CCommandMgr {
public:
    static constexpr int kCommandCount = 114;

    // Built on first use from the settings file and the command file as they are then.
    static CCommandMgr* GetInstance();
    static void CloseInstance();

    ~CCommandMgr();
    CCommandMgr(const CCommandMgr&) = delete;
    CCommandMgr& operator=(const CCommandMgr&) = delete;

    // Display strings, "Types_" + name and "CmdOptions_" + name; a missing key reads as an empty text.
    std::wstring getDisplayString(const std::wstring& key) const;

    // The localised type keyword of a kind (empty when it has none).
    std::wstring getTypeKeyword(NType type) const;
    // The kind whose localised keyword is exactly this token; NType::UNDEFINED when none is.
    NType findTypeByKeyword(const std::wstring& token) const;

    // By registration number (0..113); null outside that range.
    std::shared_ptr<NovelCommand> getCommandSlot(int registration) const;
    // By English word; null for a word that is no command.
    std::shared_ptr<NovelCommand> getCommand(const std::wstring& englishWord) const;
    // Every command in the order in which the dispatcher asks the matchers; the first match wins.
    const std::vector<std::shared_ptr<NovelCommand>>& getDispatchOrder() const { return m_dispatchOrder; }

    // Binds the handler of a command; false for a word that is no command. The registry binds every
    // handler that exists when it is built, so a rebuilt registry has them again.
    bool bindHandler(const std::wstring& englishWord, CommandHandler handler);

private:
    friend class Singleton<CCommandMgr>;
    CCommandMgr();

    void registerCommands();
    void registerCommand(int registration, std::shared_ptr<NovelCommand> command);
    void bindCommandHandlers();
    void loadLocalisation();
    void readDisplayStrings(const pugi::xml_node& root);
    void readCommandWords(const pugi::xml_node& root, const std::string& language);
    void readKeywords(const pugi::xml_node& root);
    void fillTypeKeywords();

    std::unordered_map<std::wstring, std::wstring> m_strings;
    std::unordered_map<std::wstring, std::shared_ptr<NovelCommand>> m_commands;
    std::unordered_map<NType, std::wstring> m_types;
    std::array<std::shared_ptr<NovelCommand>, kCommandCount> m_commandSlots;
    std::vector<std::shared_ptr<NovelCommand>> m_dispatchOrder;
};

} // namespace kst
