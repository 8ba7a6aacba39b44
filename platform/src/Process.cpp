// Starting other programs: the launcher's player and the script's `open`. Never through a shell, so a
// file name from a script can never become a command.
#include <kestrin/platform/Platform.h>

#include <mutex>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kst::platform {
namespace {

// Children we never wait for would stay zombies for the life of the engine; each start reaps the ones
// that have ended since the last one, without blocking.
class DetachedChildren {
public:
    void add(pid_t child) {
        std::lock_guard<std::mutex> lock(m_mutex);
        reapEndedLocked();
        m_children.push_back(child);
    }

private:
    void reapEndedLocked() {
        std::vector<pid_t> running;
        for (pid_t child : m_children) {
            if (waitpid(child, nullptr, WNOHANG) == 0) {
                running.push_back(child);
            }
        }
        m_children.swap(running);
    }

    std::mutex m_mutex;
    std::vector<pid_t> m_children;
};

DetachedChildren& detachedChildren() {
    static DetachedChildren children;
    return children;
}

// The child gets the standard streams and nothing else of ours: no log file, no X connection.
class SpawnFileActions {
public:
    SpawnFileActions() {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);
    }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

} // namespace

bool spawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) {
        return false;
    }
    std::vector<char*> argv = argumentVector(program, arguments);
    SpawnFileActions actions;
    pid_t child = 0;
    // A name without a slash is looked up in PATH (xdg-open); a path is taken as it is, relative to the
    // current directory, as the launcher's "Dlls/Kestrin-I2" must be.
    const bool searchPath = program.find('/') == std::string::npos;
    // glibc reports a failed exec (missing file, no execute permission, not a program) as the result.
    const int result =
        searchPath ? posix_spawnp(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ)
                   : posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (result != 0) {
        return false;
    }
    detachedChildren().add(child);
    return true;
}

bool openWithDesktop(const std::string& target) {
    if (target.empty()) {
        return false;
    }
    return spawnDetached("xdg-open", {target});
}

} // namespace kst::platform
