#pragma once
// The engine's one log, "debug.txt": lines are handed over finished and written by a worker thread.
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

#include "98.Managers/LogMgr/SfmlAudioErrorFilter.h"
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

    // Truncates the file and writes its header; false (and the log stays off) when it cannot be opened.
    bool Open(const std::wstring& path);
    // Writes every line queued so far, ends the writer and closes the file.
    void Close();
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    // Safe from any thread. On the engine thread in game mode an error line also raises the error box,
    // and while text is skipped only error lines are kept. A line is an error line when the engine's
    // own text says "ERROR": for a whole line that is the line, for a formatted line only its format,
    // so a script text, a name or a value that happens to say "ERROR" never raises a box.
    void Write(const std::wstring& line) { Write(line, mentionsError(line)); }
    void Write(const std::wstring& line, bool errorLine);
    static bool mentionsError(const std::wstring& text) { return text.find(L"ERROR") != std::wstring::npos; }

    // Without arguments the text is written unchanged: script and Lua texts never act as formats.
    void Print(const wchar_t* text) { Write(text ? text : L""); }
    void Print(const std::wstring& text) { Write(text); }
    template <class... Args> void Print(const wchar_t* format, const Args&... args) {
        Write(formatWide(format, args...), mentionsError(format));
    }
    template <class... Args> void Print(const std::wstring& format, const Args&... args) {
        Write(formatWide(format.c_str(), args...), mentionsError(format));
    }

    // A modal "System Error" box with the text, then the text as a log line.
    static void SystemError(const std::wstring& text);
    template <class... Args> static void SystemErrorf(const wchar_t* format, const Args&... args) {
        SystemError(formatWide(format, args...));
    }
    static void SystemErrorf(const wchar_t* text) { SystemError(text ? text : L""); }

private:
    friend class Singleton<LogMgr>;
    LogMgr();

    static void registerExitHook();
    static void closeAtProcessExit();
    void writeCloseLineAndClose();

    void showErrorBox(const std::wstring& line) const;
    static bool skippingText();
    void queueLine(const std::wstring& line);
    void writeHeader();
    void redirectSfmlErrors();
    void restoreSfmlErrors();

    // The writer's side, on its worker thread only.
    void drainPendingLines();
    void writeLineToFile(const std::wstring& line, bool debuggerAttached);
    void writeCapturedSfmlText(bool debuggerAttached);
    void writeToFile(const std::string& utf8);

    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_processExiting{false};
    std::ofstream m_file;
    std::unique_ptr<LogCaptureBuffer> m_capture;
    SfmlAudioErrorFilter m_audioErrors; // the writer's thread only
    std::streambuf* m_previousSfmlBuffer = nullptr;
    bool m_sfmlRedirected = false;

    // Lines wait here until the writer's next turn, which writes all of them at once: a burst drains at
    // far more than one line per turn, in the order the lines came. m_pendingLock also orders the
    // enabled test against Close, so that a line accepted before Close is always written.
    std::mutex m_pendingLock;
    std::condition_variable m_pendingDrained; // a producer waits here while the batch is full
    std::vector<std::wstring> m_pendingLines;
    bool m_drainQueued = false;
    bool m_writerStopped = false;
    std::vector<std::wstring> m_drainingLines; // the writer's batch, reused from turn to turn

    std::unique_ptr<CoreUtility::ConcurrentFuncQueue> m_writer; // last: its thread uses the members above
};

// Builds the failed-check report, shows it in a "System Error" box and logs it, breaks into an attached
// debugger, and returns: execution carries on after the check.
void ReportFailedCheck(const char* condition, const char* file, int line, const char* function);

} // namespace kst

// An internal consistency check: reports a failed condition and carries on.
#define KST_CHECK(condition)                                                                                 \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ::kst::ReportFailedCheck(#condition, __FILE__, __LINE__, __func__);                              \
        }                                                                                                    \
    } while (false)
