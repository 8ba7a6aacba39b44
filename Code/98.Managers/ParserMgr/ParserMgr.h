#pragma once
// The stack of parsers: the main script at the bottom, sub-scripts above it.
#include <deque>
#include <memory>
#include <string>

#include "Script/Parser.h"

namespace kst {

template <class T> class Singleton;

class ParserMgr {
public:
    static ParserMgr* GetInstance();
    static void CloseInstance();
    // Whether the singleton exists; lets the log ask without creating it.
    static bool HasInstance();

    std::shared_ptr<Parser> CurParser() const;
    std::shared_ptr<Parser> MainParser() const;
    int getParserCount() const { return static_cast<int>(m_parserDeque.size()); }

    std::shared_ptr<Parser> CreateMainParser(const std::wstring& scriptName, const std::wstring& scriptText);
    std::shared_ptr<Parser> PushNewParser(const std::wstring& scriptName, const std::wstring& scriptText,
                                          ScriptType type);
    void PopBackParser();
    void PopToMainParser();

    std::wstring GetStackDump() const;
    // True while the current sub-parser has finished or the current parser reads on.
    bool NeedsAutoContinue() const;
    void AutoContScript_ifNeeded();
    void TrimAllLineStates();

private:
    friend class Singleton<ParserMgr>;
    ParserMgr() = default;
    std::deque<std::shared_ptr<Parser>> m_parserDeque;
};

} // namespace kst
