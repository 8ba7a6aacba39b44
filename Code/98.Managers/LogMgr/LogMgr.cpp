#include "98.Managers/LogMgr/LogMgr.h"

#include <cstdlib>
#include <ctime>

#include <SFML/System/Err.hpp>

#include <kestrin/platform/Platform.h>

#include "98.Managers/LogMgr/LogCaptureBuffer.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/NHelper.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

constexpr wchar_t kCloseLine[] = L"__CLOSE_LOG__";

// A script that logs faster than the disk takes the lines (a loop without a wait) must not fill the
// memory with them: past this many waiting lines the producer waits for the writer's next turn.
constexpr std::size_t kMaxPendingLines = 20000;

std::string localTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof(text), "%d-%m-%Y %H:%M:%S", &local);
    return text;
}

} // namespace

LogMgr::LogMgr()
    : m_capture(std::make_unique<LogCaptureBuffer>()),
      m_writer(std::make_unique<CoreUtility::ConcurrentFuncQueue>()) {
    registerExitHook();
}

LogMgr::~LogMgr() {
    writeCloseLineAndClose();
}

LogMgr* LogMgr::GetInstance() {
    return Singleton<LogMgr>::get();
}

void LogMgr::CloseInstance() {
    Singleton<LogMgr>::close();
}

// A process that ends through exit() or main's return without CloseInstance still gets its queued lines
// and the closing line written. The hook is registered after the singleton's slot and SFML's error
// stream exist, so it runs before either of them is destroyed.
void LogMgr::registerExitHook() {
    static const bool registered = [] {
        sf::err();
        return std::atexit(&LogMgr::closeAtProcessExit) == 0;
    }();
    (void)registered;
}

void LogMgr::closeAtProcessExit() {
    if (!Singleton<LogMgr>::exists()) {
        return;
    }
    LogMgr* log = Singleton<LogMgr>::get();
    // Lines from destructors of other statics would read engine state that may be gone already.
    log->m_processExiting = true;
    log->writeCloseLineAndClose();
}

void LogMgr::writeCloseLineAndClose() {
    // Queued directly: the closing line is never an error line, and the skip filter must not drop it.
    queueLine(kCloseLine);
    Close();
}

bool LogMgr::Open(const std::wstring& path) {
    if (m_file.is_open()) {
        Close();
    }
    m_file.open(NHelper::ws2s(path), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!m_file.is_open()) {
        m_enabled = false;
        return false;
    }
    writeHeader();
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        if (m_writerStopped) {
            // A queue never restarts: a log opened again after Close needs a writer of its own.
            m_writer = std::make_unique<CoreUtility::ConcurrentFuncQueue>();
            m_writerStopped = false;
            m_drainQueued = false;
        }
        m_enabled = true;
    }
    redirectSfmlErrors();
    return true;
}

void LogMgr::writeHeader() {
    writeToFile("log created (d-m-y): " + localTimeText() + "\n\n");
}

void LogMgr::redirectSfmlErrors() {
    m_capture->clear();
    if (!m_sfmlRedirected) {
        m_previousSfmlBuffer = sf::err().rdbuf();
        m_sfmlRedirected = true;
    }
    sf::err().rdbuf(m_capture.get());
}

void LogMgr::restoreSfmlErrors() {
    if (m_sfmlRedirected) {
        sf::err().rdbuf(m_previousSfmlBuffer);
        m_sfmlRedirected = false;
        m_previousSfmlBuffer = nullptr;
    }
}

void LogMgr::Close() {
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_enabled = false;
        m_writerStopped = true;
    }
    m_pendingDrained.notify_all();
    m_writer->stop();
    restoreSfmlErrors();
    if (m_file.is_open()) {
        m_file.close();
    }
}

void LogMgr::SetEnabled(bool enabled) {
    m_enabled = enabled;
}

void LogMgr::Write(const std::wstring& line, bool errorLine) {
    if (m_processExiting) {
        return;
    }
    // The error box and the skip filter read main-thread state; other threads only queue.
    if (Core::onEngineThread()) {
        if (errorLine && Core::isGameMode()) {
            showErrorBox(line);
        }
        if (!errorLine && skippingText()) {
            return;
        }
    }
    queueLine(line);
}

void LogMgr::showErrorBox(const std::wstring& line) const {
    std::wstring text = L"[Kestrin] " + line + L"\n\n";
    // Asked without GetInstance: the log must not create the parser stack.
    if (ParserMgr::HasInstance() && ParserMgr::GetInstance()->getParserCount() > 0) {
        text += ParserMgr::GetInstance()->GetStackDump();
    }
    NHelper::EngineErrorBox(NHelper::ws2s(text));
}

bool LogMgr::skippingText() {
    const SysVars* sysVars = Core::SysVars();
    return Core::isGameMode() && sysVars && sysVars->TextReadMethod == 2;
}

void LogMgr::queueLine(const std::wstring& line) {
    std::unique_lock<std::mutex> lock(m_pendingLock);
    m_pendingDrained.wait(lock,
                          [this] { return m_pendingLines.size() < kMaxPendingLines || m_writerStopped; });
    if (!m_enabled || m_writerStopped) {
        return;
    }
    m_pendingLines.push_back(line);
    if (!m_drainQueued) {
        m_drainQueued = true;
        m_writer->push([this] { drainPendingLines(); });
    }
}

void LogMgr::drainPendingLines() {
    m_drainingLines.clear();
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_drainingLines.swap(m_pendingLines);
        m_drainQueued = false;
    }
    m_pendingDrained.notify_all();
    // Asked once per turn: the answer reads a file, and a burst of lines must not pay it per line.
    const bool debuggerAttached = platform::debuggerAttached();
    for (const std::wstring& line : m_drainingLines) {
        writeLineToFile(line, debuggerAttached);
    }
}

void LogMgr::writeLineToFile(const std::wstring& line, bool debuggerAttached) {
    const std::string utf8 = NHelper::ws2s(line);
    if (debuggerAttached) {
        platform::debuggerOutput(utf8);
    }
    writeToFile(utf8);
    writeCapturedSfmlText(debuggerAttached);
}

void LogMgr::writeCapturedSfmlText(bool debuggerAttached) {
    const std::string captured = m_audioErrors.filter(m_capture->take());
    if (captured.empty()) {
        return;
    }
    const std::string text = "\n<<SFML>>" + captured + "\n";
    // Through the codec and back, so that broken UTF-8 from SFML never makes the file invalid UTF-8.
    writeToFile(NHelper::ws2s(NHelper::s2ws(text)));
    if (debuggerAttached) {
        platform::debuggerOutput(text);
    }
}

void LogMgr::writeToFile(const std::string& utf8) {
    if (!m_file.is_open()) {
        return;
    }
    m_file.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    m_file.flush();
    // Write errors are ignored; clearing them lets the next line try again (a disk that filled up).
    m_file.clear();
}

void LogMgr::SystemError(const std::wstring& text) {
    platform::MessageBoxRequest request;
    request.caption = "System Error";
    request.text = NHelper::ws2s(text);
    request.buttons = platform::MessageBoxButtons::Ok;
    platform::messageBox(request);
    GetInstance()->Write(text);
}

void ReportFailedCheck(const char* condition, const char* file, int line, const char* function) {
    const std::string report = std::string("FAILED CHECK: ") + (condition ? condition : "") +
                               "\n\nFILE: " + (file ? file : "") + "\nLINE: " + std::to_string(line) +
                               "\nFUNCTION: " + (function ? function : "");
    // Handed over as text, never as a format: a "%" in the condition stays as it is.
    LogMgr::SystemError(NHelper::s2ws(report));
    platform::breakIntoDebugger();
}

} // namespace kst
