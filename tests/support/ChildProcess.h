/*
 * Starts a program in the constructor, with its own argument list, environment, working directory
 * and output files, and follows it until it ends. waitFor polls for the end and stores the decoded
 * exit, and that stored value is what running, signal and the destructor go by. A child that has
 * ended therefore still counts as running until waitFor has collected it. The captured output is
 * read from the files on each request, so it is complete only once the child has ended.
 */
#pragma once
// Runs a program of the build (player, launcher, a tool) as a separate process, the way a user or the
// launcher starts it: its own current directory and environment, standard output and error captured in
// files. Header-only so that the benchmarks can use it as well.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kst::test {

// At most one of the two flags is set; code has a meaning only with exited, and signal only with
// signalled.
struct ChildExit {
    bool exited = false;    // ended through exit() or main's return
    int code = -1;          // its exit code
    bool signalled = false; // ended by a signal
    int signal = 0;
};

class ChildProcess {
public:
    struct Options {
        std::filesystem::path workingDirectory;
        std::map<std::string, std::string> environment; // added to (or replacing in) ours
        std::filesystem::path outputFolder;             // where stdout.txt and stderr.txt go; none: discarded
        std::vector<std::string> unset = {};            // variables of ours the child does not get
    };

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const Options& options)
        : m_options(options) {
        // The first argument is the program itself, by convention. The strings must outlive
        // posix_spawn, because argv only points into them, and the pointers are taken after the
        // last insertion, since a growing vector would move the strings.
        std::vector<std::string> argumentStore{program};
        argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : argumentStore) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);

        std::vector<std::string> environmentStore = mergedEnvironment(options.environment, options.unset);
        std::vector<char*> envp;
        for (std::string& entry : environmentStore) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string workingDirectory = options.workingDirectory.string();
        if (!workingDirectory.empty()) {
            // File actions run in the child before the program is loaded, so a relative program
            // path is looked up from this directory.
            posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
        }
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const std::string out = outputPath("stdout.txt");
        const std::string err = outputPath("stderr.txt");
        // Truncated, so that output of an earlier run in the same folder is not mixed in. The
        // folder must exist already; a file that cannot be opened makes the whole start fail.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The program is taken as a path and not searched for in PATH. The error number is the
        // return value; errno is not used.
        m_startError = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (m_startError != 0) {
            // The pid is unspecified after a failed start, and started() relies on a value that is
            // not positive.
            m_pid = -1;
        }
    }

    // No child outlives its object. SIGKILL cannot be ignored, so the blocking wait ends soon and
    // leaves no zombie.
    ~ChildProcess() {
        if (running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    int startError() const { return m_startError; }
    pid_t pid() const { return m_pid; }

    // The exit, or nothing when the process is still running after `timeout` (it is then left running;
    // the destructor kills it).
    std::optional<ChildExit> waitFor(std::chrono::milliseconds timeout) {
        // A child can be collected only once; a second waitpid would fail, so later calls answer
        // from the stored exit.
        if (m_exit) {
            return m_exit;
        }
        if (!started()) {
            return std::nullopt;
        }
        // The steady clock is not moved by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            int status = 0;
            const pid_t result = waitpid(m_pid, &status, WNOHANG);
            if (result == m_pid) {
                m_exit = decode(status);
                return m_exit;
            }
            // Checked after waitpid, so a timeout of zero still looks once. A negative result
            // means there is nothing to wait for, and more polling would not help.
            if (result < 0 || std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool running() const { return started() && !m_exit; }

    // Does nothing once the exit has been collected, because the system may then give the pid to
    // another process.
    void signal(int number) {
        if (running()) {
            kill(m_pid, number);
        }
    }

    std::string standardOutput() const { return readFile(outputPath("stdout.txt")); }
    std::string standardError() const { return readFile(outputPath("stderr.txt")); }

    // A missing file gives an empty string, the same as an empty one. Binary mode keeps the bytes
    // as the child wrote them.
    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    // The system keeps only the low 8 bits of an exit code, so a child that returns -1 shows up as
    // 255.
    static ChildExit decode(int status) {
        ChildExit exit;
        if (WIFEXITED(status)) {
            exit.exited = true;
            exit.code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            exit.signalled = true;
            exit.signal = WTERMSIG(status);
        }
        return exit;
    }

    // Inherited entries that are overridden or unset are dropped first and the overrides are added
    // after that. A name therefore never appears twice because of an override, and one found in
    // both lists is still passed with its new value.
    static std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overrides,
                                                      const std::vector<std::string>& unset) {
        std::vector<std::string> merged;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            const bool removed = std::find(unset.begin(), unset.end(), name) != unset.end();
            if (overrides.count(name) == 0 && !removed) {
                merged.push_back(text);
            }
        }
        for (const auto& [name, value] : overrides) {
            merged.push_back(name + "=" + value);
        }
        return merged;
    }

    // The constructor and the reading methods share this, so they agree on the names. Without a
    // folder the output goes to /dev/null, which reads back as empty.
    std::string outputPath(const char* name) const {
        return m_options.outputFolder.empty() ? std::string("/dev/null")
                                              : (m_options.outputFolder / name).string();
    }

    Options m_options;
    pid_t m_pid = -1;
    int m_startError = 0;
    std::optional<ChildExit> m_exit;
};

} // namespace kst::test
