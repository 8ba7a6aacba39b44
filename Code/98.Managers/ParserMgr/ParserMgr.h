#pragma once
// The stack of parsers: the main script at the bottom, each script started by the `script` command or
// by the message-box manager above it. Only the top parser, the current one, reads.
#include <deque>
#include <memory>
#include <string>

#include "Script/Parser.h"

namespace kst {

template <class T> class Singleton;

class ParserMgr {
public:
    static ParserMgr* GetInstance();
    // Releases every parser; a read loop still running on one of them stops.
    static void CloseInstance();
    // Whether the singleton exists; lets the log ask without creating it.
    static bool HasInstance();

    ~ParserMgr();
    ParserMgr(const ParserMgr&) = delete;
    ParserMgr& operator=(const ParserMgr&) = delete;

    // The back and the front parser; on an empty stack a failed check and an empty handle.
    std::shared_ptr<Parser> CurParser() const;
    std::shared_ptr<Parser> MainParser() const;
    int getParserCount() const { return static_cast<int>(m_parserDeque.size()); }
    // The parser at that depth, 0 being the main parser; empty outside the stack.
    std::shared_ptr<Parser> parserAt(int index) const {
        return index >= 0 && index < getParserCount() ? m_parserDeque[static_cast<std::size_t>(index)] : nullptr;
    }
    // The main parser's read line; 0 without one.
    int MainParserLineNo() const;

    // The main parser is the bottom of the stack: any parsers left from before are released.
    std::shared_ptr<Parser> CreateMainParser(const std::wstring& scriptName, const std::wstring& scriptText);
    void PushNewParser(std::shared_ptr<Parser> pNewParser);
    std::shared_ptr<Parser> PushNewParser(const std::wstring& scriptName, const std::wstring& scriptText,
                                          ScriptType type);
    void PopBackParser();
    void PopToMainParser();
    // Finishes every sub-script; the release step pops them, one per frame.
    void FinishSubParsers();

    // The parser-stack report that error boxes and system messages show.
    std::wstring GetStackDump() const;
    // True while the current sub-parser has finished or the current parser reads on.
    bool NeedsAutoContinue() const;
    // The per-frame release step: continues the current parser when its wait is over and pops a finished
    // sub-script.
    void AutoContScript_ifNeeded();
    void TrimAllLineStates();

    // Queues a script line triggered outside the read loop; it runs later as one command line.
    void TriggerParseExecLines(const std::wstring& text);

private:
    friend class Singleton<ParserMgr>;
    ParserMgr() = default;

    void appendParser(std::shared_ptr<Parser> parser);
    void removeBackParser();
    bool currentSubParserFinished() const;

    std::deque<std::shared_ptr<Parser>> m_parserDeque;
};

namespace Services {
// Executes the text as one command line on the current parser, now (never as text).
void TriggerParseExec(const std::wstring& text);
} // namespace Services

} // namespace kst
