#include "98.Managers/LogMgr/LogMgr.h"

#include "Utility/Singleton.h"

namespace kst {

class LogCaptureBuffer {};

LogMgr::LogMgr() = default;
LogMgr::~LogMgr() = default;

LogMgr* LogMgr::GetInstance() {
    return Singleton<LogMgr>::get();
}
void LogMgr::CloseInstance() {
    Singleton<LogMgr>::close();
}

bool LogMgr::Open(const std::wstring&) {
    return false;
}
void LogMgr::Close() {}
void LogMgr::SetEnabled(bool enabled) {
    m_enabled = enabled;
}
void LogMgr::Write(const std::wstring&) {}
void LogMgr::SystemError(const std::wstring&) {}

void ReportFailedCheck(const char*, const char*, int, const char*) {}

} // namespace kst
