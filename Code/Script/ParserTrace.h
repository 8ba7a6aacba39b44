#pragma once
// The read loop writes a few log lines for every script line. Building them costs more than reading the
// line itself, so they are only built when they can reach anybody: while the log is on, or in game mode
// when the line would raise the error box (a script text that says "ERROR" does).
#include <string>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"

namespace kst::ParserTrace {

inline bool mentionsError(const std::wstring& text) {
    return text.find(L"ERROR") != std::wstring::npos;
}
template <class T> bool mentionsError(const T&) {
    return false;
}

// The format itself must not contain "ERROR": such lines are logged with LogMgr::Print directly.
template <class... Args> void line(const wchar_t* format, const Args&... args) {
    auto* log = LogMgr::GetInstance();
    if (!log->IsEnabled() && !(Core::isGameMode() && (mentionsError(args) || ...))) {
        return;
    }
    log->Print(format, args...);
}

} // namespace kst::ParserTrace
