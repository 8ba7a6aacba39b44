#pragma once
// The engine's one log, "debug.txt": lines are handed over finished and written by a worker thread.
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "Utility/ConcurrentFuncQueue.h"
#include "Utility/TextFormat.h"

namespace kst {

class LogCaptureBuffer;
template <class T> class Singleton;

class LogMgr {
public:
    static LogMgr* GetInstance();
    static void CloseInstance();

    ~LogMgr();
    LogMgr(const LogMgr&) = delete;
    LogMgr& operator=(const LogMgr&) = delete;

    bool Open(const std::wstring& path);
    void Close();
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    void Write(const std::wstring& line);

    // Without arguments the text is written unchanged: script and Lua texts never act as formats.
    void Print(const wchar_t* text) { Write(text); }
    void Print(const std::wstring& text) { Write(text); }
    template <class... Args> void Print(const wchar_t* format, const Args&... args) {
        Write(formatWide(format, args...));
    }

    static void SystemError(const std::wstring& text);
    template <class... Args> static void SystemErrorf(const wchar_t* format, const Args&... args) {
        SystemError(formatWide(format, args...));
    }
    static void SystemErrorf(const wchar_t* text) { SystemError(text); }

private:
    friend class Singleton<LogMgr>;
    LogMgr();
    void writeLineToFile(const std::wstring& line);

    bool m_enabled = false;
    std::ofstream m_file;
    std::unique_ptr<LogCaptureBuffer> m_capture;
    std::unique_ptr<CoreUtility::ConcurrentFuncQueue> m_writer;
};

// Builds the failed-check report, shows it in a "System Error" box and logs it; execution carries on.
void ReportFailedCheck(const char* condition, const char* file, int line, const char* function);

} // namespace kst

// An internal consistency check: reports a failed condition and carries on.
#define KST_CHECK(condition)                                                                                 \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ::kst::ReportFailedCheck(#condition, __FILE__, __LINE__, __func__);                              \
        }                                                                                                    \
    } while (false)
