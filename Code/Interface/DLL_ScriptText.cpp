// The editor shows its script at a line: the scene is rebuilt only from the first line the edit changed.
#include <chrono>
#include <string_view>

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "Interface/DLL.h"

namespace kst {

namespace {

// The next line of the text from `position` on, as a stream reads it: a final line feed ends the last
// line and starts no other.
bool nextLine(std::wstring_view text, std::size_t& position, std::wstring_view& line) {
    if (position >= text.size()) {
        return false;
    }
    std::size_t end = text.find(L'\n', position);
    if (end == std::wstring_view::npos) {
        end = text.size();
    }
    line = text.substr(position, end - position);
    position = end + 1;
    return true;
}

const wchar_t* trueOrFalse(bool value) {
    return value ? L"true" : L"false";
}

bool isRefusedLine(int line) {
    return line != -1 && line < 1;
}

} // namespace

int DLL::agreeingLineCount(const std::wstring& oldText, const std::wstring& newText, int limit) {
    std::size_t oldPosition = 0;
    std::size_t newPosition = 0;
    std::wstring_view oldLine;
    std::wstring_view newLine;
    int pairs = 0;
    while (oldLine == newLine && pairs <= limit && nextLine(oldText, oldPosition, oldLine) &&
           nextLine(newText, newPosition, newLine)) {
        ++pairs;
    }
    return pairs - 1;
}

void DLL::setNovelScriptText(const std::wstring& name, const std::wstring& text, int line, bool resetScript) {
    auto& log = *LogMgr::GetInstance();
    auto* parsers = ParserMgr::GetInstance();
    auto main = parsers->MainParser();
    auto current = parsers->CurParser();
    if (!main || !current) {
        return;
    }
    if (name == current->getScriptName() && line == current->getCurLine() && !resetScript) {
        log.Print(
            L"[Engine:setNovelScriptText:invalid] filename: %s (same), lineno: %d (same), resetScript: %s "
            L"[return] \n",
            name, line, std::wstring(trueOrFalse(resetScript)));
        return;
    }
    if (isRefusedLine(line)) {
        log.Print(L"[Engine:setNovelScriptText:invalid] Invalid lineno argument: %d [return]\n", line);
        return;
    }

    // An error box may have ended test play and queued the return to the editor's scene; emptying the
    // queue below would leave the editor on the test play's copy.
    if (Core::CoreVars()->engineState == EngineState::ENGINE_TESTPLAY_EXIT) {
        setGameMode(false);
    }
    parsers->PopToMainParser();
    Core::ClearLineFunctions();
    const auto started = std::chrono::steady_clock::now();

    const int count = agreeingLineCount(main->getScriptText(), text, main->getCurLine());
    NHelper::CalcTimePassed(started, L"[DLL::setNovelScriptText]");
    log.Print(L"[DLL::setNovelScriptText:reset-script] oldNewScriptSameUntilLine:%i \n", count);

    if (resetScript) {
        log.Print(
            L"[DLL::setNovelScriptText:reset-script] filename:%s, lineno:%d, CurParser.readlineno:%d \n",
            name, line, main->getCurLine());
        // Nothing agrees (a changed first line, or an empty old or new text): the scene starts afresh.
        if (count <= 0) {
            log.Print(L"[DLL::setNovelScriptText:reset-script] COMPLETE RESET \n");
            main->setScriptText(name, text, true);
        } else {
            log.Print(L"[DLL::setNovelScriptText:reset-script] AMEND CURLINE ONWARDS \n");
            main->setScriptText(name, text, false);
            main->JumpToLine(count);
        }
    } else {
        log.Print(L"[DLL::setNovelScriptText:same-script] filename:%s, lineno:%d \n", name, line);
        if (line != -1 && line < main->getCurLine()) {
            log.Print(L"[DLL::setNovelScriptText:same-script] destination line:%d < parser curline:%d. amend "
                      L"entity list\n",
                      line, main->getCurLine());
            main->JumpToLine(line);
        }
    }

    main->ReadScript(line);
    NHelper::CalcTimePassed(started, L"\n[DLL::setNovelScriptText] COMPLETE");
    Core::markFrameChanged();
}

} // namespace kst
