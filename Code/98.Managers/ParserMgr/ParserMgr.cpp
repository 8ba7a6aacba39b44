#include "98.Managers/ParserMgr/ParserMgr.h"

#include "Utility/Singleton.h"

#include "Utility/TextFormat.h"

namespace kst {

ParserMgr* ParserMgr::GetInstance() {
    return Singleton<ParserMgr>::get();
}

void ParserMgr::CloseInstance() {
    Singleton<ParserMgr>::close();
}

bool ParserMgr::HasInstance() {
    return Singleton<ParserMgr>::exists();
}

std::shared_ptr<Parser> ParserMgr::CurParser() const {
    return m_parserDeque.empty() ? nullptr : m_parserDeque.back();
}

std::shared_ptr<Parser> ParserMgr::MainParser() const {
    return m_parserDeque.empty() ? nullptr : m_parserDeque.front();
}

std::shared_ptr<Parser> ParserMgr::CreateMainParser(const std::wstring& scriptName,
                                                    const std::wstring& scriptText) {
    m_parserDeque.clear();
    m_parserDeque.push_back(std::make_shared<Parser>(scriptName, scriptText, 0, ScriptType::MAIN));
    return m_parserDeque.back();
}

std::shared_ptr<Parser> ParserMgr::PushNewParser(const std::wstring& scriptName,
                                                 const std::wstring& scriptText, ScriptType type) {
    m_parserDeque.push_back(
        std::make_shared<Parser>(scriptName, scriptText, static_cast<int>(m_parserDeque.size()), type));
    return m_parserDeque.back();
}

void ParserMgr::PopBackParser() {
    if (m_parserDeque.size() > 1) {
        m_parserDeque.pop_back();
    }
}

void ParserMgr::PopToMainParser() {
    while (m_parserDeque.size() > 1) {
        m_parserDeque.pop_back();
    }
}

std::wstring ParserMgr::GetStackDump() const {
    std::wstring dump;
    for (const auto& parser : m_parserDeque) {
        dump += formatWide(L"script:%s line:%i\n", parser->getScriptName(), parser->getCurLine());
    }
    return dump;
}

bool ParserMgr::NeedsAutoContinue() const {
    auto current = CurParser();
    if (!current) {
        return false;
    }
    if (current->getParserState() == ParserState::PARSE_CONT) {
        return true;
    }
    return m_parserDeque.size() > 1 && current->getParserState() == ParserState::PARSE_SCRIPT_FIN;
}

void ParserMgr::AutoContScript_ifNeeded() {}

void ParserMgr::TrimAllLineStates() {}

} // namespace kst
