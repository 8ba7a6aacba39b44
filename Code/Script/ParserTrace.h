#pragma once
// The read loop writes a few log lines for every script line. Building them costs more than reading the
// line itself, so they are only built while the log is on. Their formats never say "ERROR", so the
// script texts they quote never raise the error box either.
#include "98.Managers/LogMgr/LogMgr.h"

namespace kst::ParserTrace {

// The format itself must not contain "ERROR": such lines are logged with LogMgr::Print directly.
template <class... Args> void line(const wchar_t* format, const Args&... args) {
    auto* log = LogMgr::GetInstance();
    if (!log->IsEnabled()) {
        return;
    }
    log->Print(format, args...);
}

} // namespace kst::ParserTrace
