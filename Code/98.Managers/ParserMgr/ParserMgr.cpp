/*
 * Runs the parser stack, a deque with the main parser at the front and the reading one at the
 * back. Parsers enter through appendParser, which marks them and gives them their depth as index,
 * and leave through removeBackParser or the destructor, which tell them they are off the stack.
 * That mark matters because others may still hold a shared handle to a removed parser. The
 * per-frame step lets the top parser read, then looks the singleton up again before it pops
 * anything.
 */
#include "98.Managers/ParserMgr/ParserMgr.h"

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {
constexpr const char kStackNotEmpty[] = "!m_parserDeque.empty()";
}

ParserMgr* ParserMgr::GetInstance() {
    // Parsers log when they are destroyed, so the log must outlive the stack: making sure it exists first
    // makes it the later one to go when the process ends.
    LogMgr::GetInstance();
    return Singleton<ParserMgr>::get();
}

void ParserMgr::CloseInstance() {
    Singleton<ParserMgr>::close();
}

bool ParserMgr::HasInstance() {
    return Singleton<ParserMgr>::exists();
}

// A handle held elsewhere, such as the one in a running AutoContScript_ifNeeded, can outlive the
// stack, so the parsers are marked before the deque lets go of them.
ParserMgr::~ParserMgr() {
    for (auto& parser : m_parserDeque) {
        parser->markRemovedFromStack();
    }
}

// An empty stack is reported as a failed check, so callers for whom it is normal test
// getParserCount first, as Services::TriggerParseExec does.
std::shared_ptr<Parser> ParserMgr::CurParser() const {
    if (m_parserDeque.empty()) {
        ReportFailedCheck(kStackNotEmpty, __FILE__, __LINE__, "CurParser");
        return nullptr;
    }
    return m_parserDeque.back();
}

std::shared_ptr<Parser> ParserMgr::MainParser() const {
    if (m_parserDeque.empty()) {
        ReportFailedCheck(kStackNotEmpty, __FILE__, __LINE__, "MainParser");
        return nullptr;
    }
    return m_parserDeque.front();
}

int ParserMgr::MainParserLineNo() const {
    return m_parserDeque.empty() ? 0 : m_parserDeque.front()->getCurLine();
}

std::shared_ptr<Parser> ParserMgr::CreateMainParser(const std::wstring& scriptName,
                                                    const std::wstring& scriptText) {
    // Old parsers go from the top down, each marked as removed, so the new main parser gets index
    // 0.
    while (!m_parserDeque.empty()) {
        removeBackParser();
    }
    appendParser(std::make_shared<Parser>(scriptName, scriptText, ScriptType::MAIN));
    return m_parserDeque.back();
}

void ParserMgr::PushNewParser(std::shared_ptr<Parser> pNewParser) {
    // A null handle must not get onto the stack, since the other methods dereference its entries
    // without a test.
    if (!pNewParser) {
        ReportFailedCheck("pNewParser", __FILE__, __LINE__, "PushNewParser");
        return;
    }
    appendParser(std::move(pNewParser));
}

std::shared_ptr<Parser> ParserMgr::PushNewParser(const std::wstring& scriptName,
                                                 const std::wstring& scriptText, ScriptType type) {
    auto parser = std::make_shared<Parser>(scriptName, scriptText, type);
    appendParser(parser);
    return parser;
}

void ParserMgr::appendParser(std::shared_ptr<Parser> parser) {
    m_parserDeque.push_back(std::move(parser));
    m_parserDeque.back()->markBackOnStack();
    // The count already includes the new parser: pushed onto a stack of two, it gets index 2.
    m_parserDeque.back()->SetParserIndex(getParserCount() - 1);
}

void ParserMgr::removeBackParser() {
    // Held until it is off the stack: a parser that learns it was removed must still be alive to learn it.
    auto leaving = m_parserDeque.back();
    m_parserDeque.pop_back();
    leaving->markRemovedFromStack();
}

// Popping an empty stack does nothing. Popping the last parser is carried out and then reported as
// a failed check.
void ParserMgr::PopBackParser() {
    if (m_parserDeque.empty()) {
        return;
    }
    removeBackParser();
    if (m_parserDeque.empty()) {
        ReportFailedCheck(kStackNotEmpty, __FILE__, __LINE__, "PopBackParser");
    }
}

void ParserMgr::PopToMainParser() {
    while (m_parserDeque.size() > 1) {
        removeBackParser();
    }
}

void ParserMgr::FinishSubParsers() {
    // Starting at 1 spares the main parser. Only states change here, so the stack keeps its depth
    // until the pops.
    for (std::size_t index = 1; index < m_parserDeque.size(); ++index) {
        m_parserDeque[index]->setParserState(ParserState::PARSE_SCRIPT_FIN);
    }
}

std::wstring ParserMgr::GetStackDump() const {
    std::wstring dump = L"[Stack]\n";
    // Counts down so that the current parser comes first; with three parsers the main script is
    // printed last, as Script1.
    for (auto number = m_parserDeque.size(); number > 0; --number) {
        const auto& parser = m_parserDeque[number - 1];
        dump += L"Script" + std::to_wstring(number) + L": " + parser->getScriptName() + L" line: " +
                std::to_wstring(parser->getCurLine()) + L"\n" + L"cmd: " +
                NHelper::joinTokens(parser->getParseTokens()) + L"\n\n";
    }
    return dump;
}

bool ParserMgr::currentSubParserFinished() const {
    // The main parser is never finished in this sense, so the release step does not pop it.
    if (m_parserDeque.size() < 2) {
        return false;
    }
    auto& current = *m_parserDeque.back();
    return current.getParserState() == ParserState::PARSE_SCRIPT_FIN || current.isTextAtEnd();
}

bool ParserMgr::NeedsAutoContinue() const {
    if (m_parserDeque.empty()) {
        return false;
    }
    const auto& current = m_parserDeque.back();
    // A parser that yielded to the next frame is in PARSE_CONT too, but must not be continued
    // within this one.
    return currentSubParserFinished() ||
           (current->getParserState() == ParserState::PARSE_CONT && !current->yieldedToNextFrame());
}

void ParserMgr::AutoContScript_ifNeeded() {
    if (m_parserDeque.empty()) {
        return;
    }
    // This handle keeps the parser alive through its own read, even if a command pops it.
    auto current = m_parserDeque.back();
    current->AutoContScript_ifNeeded();
    // Reading may have pushed or popped parsers, or even closed and rebuilt the stack (a load): from here
    // on only the stack as it is now counts, never this object.
    if (!HasInstance()) {
        return;
    }
    auto* stack = GetInstance();
    if (!stack->currentSubParserFinished()) {
        return;
    }
    auto& log = *LogMgr::GetInstance();
    log.Print(L"AutoContScript_ifNeeded(start): CurParser(not main) finished normally: pop\n");
    // Pops the parser that is on top now, which need not be the one that has just read; at most
    // one goes per call.
    stack->PopBackParser();
    log.Print(L"AutoContScript_ifNeeded(fin): cur pushed parser count:%i \n", stack->getParserCount());
}

void ParserMgr::TrimAllLineStates() {
    for (auto& parser : m_parserDeque) {
        parser->TrimLineStates();
    }
}

void ParserMgr::TriggerParseExecLines(const std::wstring& text) {
    // The text is captured by value because the line runs later, and this object is not captured,
    // so the queued call does not depend on it.
    Core::AddLineFunction([text] { Services::TriggerParseExec(text); });
}

namespace Services {

void TriggerParseExec(const std::wstring& text) {
    LogMgr::GetInstance()->Print(L"\nServices::TriggerParseExec:%s \n\n", text);
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() == 0) {
        return;
    }
    auto current = parsers->CurParser();
    std::wstring line = text;
    TokenList tokens;
    current->ParseTokens(line, tokens, true);
}

} // namespace Services

} // namespace kst
