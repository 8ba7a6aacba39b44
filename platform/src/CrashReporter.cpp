// The crash reporter: on a fatal signal a short report goes next to the log, so that a player who sends
// us "debug.txt" finds the report beside it. Everything the handler needs is prepared when it is
// installed; the handler itself only formats numbers into a stack buffer and calls write().
#include <kestrin/platform/Platform.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace kst::platform {
namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Large enough for the handler and backtrace() after the main stack has overflowed.
constexpr std::size_t ALTERNATE_STACK_SIZE = 256 * 1024;
constexpr int MAX_FRAMES = 64;

// Everything the signal handler reads, fixed before the handlers are installed.
struct CrashReportRecord {
    std::string reportPath;
    std::string header;  // application name
    std::string details; // log file, support e-mail and page
    std::unique_ptr<char[]> alternateStack;
    std::atomic<bool> writing{false};
};

CrashReportRecord& crashReportRecord() {
    static CrashReportRecord record;
    return record;
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic exception)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (aborted)";
    default:
        return "unknown signal";
    }
}

// ---- async-signal-safe output ----------------------------------------------------------------------
void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

void writeText(int fd, const std::string& text) {
    writeAll(fd, text.data(), text.size());
}

void writeNumber(int fd, unsigned long value, unsigned base) {
    char digits[32];
    std::size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && count < sizeof(digits));
    char text[34];
    std::size_t length = 0;
    if (base == 16) {
        text[length++] = '0';
        text[length++] = 'x';
    }
    while (count > 0) {
        text[length++] = digits[--count];
    }
    writeAll(fd, text, length);
}

bool carriesFaultAddress(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

void writeReport(int fd, int signal, const siginfo_t* info) {
    const CrashReportRecord& record = crashReportRecord();
    writeText(fd, record.header);
    writeText(fd, "Signal: ");
    writeNumber(fd, static_cast<unsigned long>(signal), 10);
    writeText(fd, " ");
    writeText(fd, signalName(signal));
    writeText(fd, "\n");
    if (info != nullptr && carriesFaultAddress(signal)) {
        writeText(fd, "Fault address: ");
        writeNumber(fd, reinterpret_cast<unsigned long>(info->si_addr), 16);
        writeText(fd, "\n");
    }
    // The details come before the backtrace: if unwinding fails, the report still says where to look.
    writeText(fd, record.details);
    writeText(fd, "\nBacktrace:\n");
    void* frames[MAX_FRAMES];
    const int frameCount = backtrace(frames, MAX_FRAMES);
    backtrace_symbols_fd(frames, frameCount, fd);
}

void writeReportFile(int signal, const siginfo_t* info) {
    const CrashReportRecord& record = crashReportRecord();
    const int fd = open(record.reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeReport(fd, signal, info);
        close(fd);
    }
    writeText(STDERR_FILENO, "\n");
    writeText(STDERR_FILENO, record.header);
    writeText(STDERR_FILENO, signalName(signal));
    writeText(STDERR_FILENO, fd >= 0 ? "\nCrash report: " : "\nThe crash report could not be written: ");
    writeText(STDERR_FILENO, record.reportPath);
    writeText(STDERR_FILENO, "\n");
}

// A second thread that crashes while the first writes the report waits briefly instead of killing the
// process with half a report.
void waitForOtherReport() {
    const timespec pause{0, 10 * 1000 * 1000};
    for (int turn = 0; turn < 200; ++turn) {
        nanosleep(&pause, nullptr);
    }
}

void restoreDefaultAndRaise(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Delivered with the default action (core dump, exit status) as soon as the handler returns.
    raise(signal);
}

void onFatalSignal(int signal, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    CrashReportRecord& record = crashReportRecord();
    if (record.writing.exchange(true)) {
        waitForOtherReport();
    } else {
        writeReportFile(signal, info);
    }
    errno = savedErrno;
    restoreDefaultAndRaise(signal);
}

// ---- preparation -----------------------------------------------------------------------------------
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string workingDirectory() {
    std::string buffer(4096, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        return ".";
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// The handler may run after the program changed its directory, so the path is made absolute now.
std::string absoluteReportPath(const CrashReporterSettings& settings) {
    std::string folder =
        settings.reportFolder.empty() ? folderOf(settings.logFilePath) : settings.reportFolder;
    if (folder.empty() || folder.front() != '/') {
        folder = workingDirectory() + (folder.empty() ? "" : "/" + folder);
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + crashReportFileName();
}

std::string orDefault(const std::string& value, const char* fallback) {
    return value.empty() ? std::string(fallback) : value;
}

void prepareRecord(const CrashReporterSettings& settings) {
    CrashReportRecord& record = crashReportRecord();
    record.reportPath = absoluteReportPath(settings);
    record.header = orDefault(settings.applicationName, "Kestrin has encountered an error") + "\n";
    record.details = "Log file: " + settings.logFilePath + "\n" +
                     "Support e-mail: " + orDefault(settings.supportEmail, KESTRIN_SUPPORT_EMAIL) + "\n" +
                     "Support page: " + orDefault(settings.supportUrl, KESTRIN_SUPPORT_URL) + "\n";
}

// The handler runs on its own stack, so a stack overflow is reported too (on the installing thread).
void installAlternateStack() {
    CrashReportRecord& record = crashReportRecord();
    if (!record.alternateStack) {
        record.alternateStack = std::make_unique<char[]>(ALTERNATE_STACK_SIZE);
    }
    stack_t stack{};
    stack.ss_sp = record.alternateStack.get();
    stack.ss_size = ALTERNATE_STACK_SIZE;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
}

// backtrace() loads the unwinder on its first call, which is not safe inside a signal handler.
void preloadUnwinder() {
    void* frame[1];
    backtrace(frame, 1);
}

void installHandlers() {
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : FATAL_SIGNALS) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : FATAL_SIGNALS) {
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

void installCrashReporter(const CrashReporterSettings& settings) {
    prepareRecord(settings);
    preloadUnwinder();
    installAlternateStack();
    installHandlers();
}

std::string crashReportFileName() {
    return "crashreport.txt";
}

} // namespace kst::platform
