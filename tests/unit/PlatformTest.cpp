#include <gtest/gtest.h>

#include <kestrin/platform/Platform.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace kst::platform;

namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "kestrin-platform-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

MessageBoxAnswer askWithStderr(const MessageBoxRequest& request, std::string& stderrText) {
    testing::internal::CaptureStderr();
    MessageBoxAnswer answer = messageBox(request);
    stderrText = testing::internal::GetCapturedStderr();
    return answer;
}

} // namespace

// ---- message box without a dialog -----------------------------------------------------------------

TEST(PlatformTest, NonBlockingBoxAnswersAsTheEnvironmentSays) {
    struct Case {
        const char* setting;
        MessageBoxButtons buttons;
        MessageBoxAnswer expected;
    };
    for (auto c : {Case{"yes", MessageBoxButtons::YesNo, MessageBoxAnswer::Yes},
                   Case{"no", MessageBoxButtons::YesNo, MessageBoxAnswer::No},
                   Case{"yes", MessageBoxButtons::Ok, MessageBoxAnswer::Ok},
                   Case{"no", MessageBoxButtons::Ok, MessageBoxAnswer::Ok}}) {
        ScopedEnvironment dialogs("KESTRIN_DIALOGS", c.setting);
        std::string output;
        auto answer = askWithStderr({"Kestrin ERROR", "テストプレイを終了しますか?", c.buttons}, output);
        EXPECT_EQ(answer, c.expected) << c.setting;
        EXPECT_NE(output.find("Kestrin ERROR"), std::string::npos) << output;
        EXPECT_NE(output.find("テストプレイを終了しますか?"), std::string::npos) << output;
    }
}

TEST(PlatformTest, BoxWithoutDisplayAnswersNo) {
    ScopedEnvironment dialogs("KESTRIN_DIALOGS", nullptr);
    // Unset, empty, and a display that no server serves.
    for (const char* display : {static_cast<const char*>(nullptr), "", ":32765"}) {
        ScopedEnvironment displayVariable("DISPLAY", display);
        std::string output;
        EXPECT_EQ(askWithStderr({"Question", "Save over slot 3?", MessageBoxButtons::YesNo}, output),
                  MessageBoxAnswer::No);
        EXPECT_NE(output.find("Save over slot 3?"), std::string::npos) << output;
        EXPECT_EQ(askWithStderr({"Notice", "Done.", MessageBoxButtons::Ok}, output), MessageBoxAnswer::Ok);
        EXPECT_NE(output.find("Notice"), std::string::npos) << output;
    }
}

// ---- files and folders ----------------------------------------------------------------------------

TEST(PlatformTest, FileTestsRequireTheExactName) {
    TemporaryFolder folder;
    writeFile(folder.path() / "bg.png", "png");
    struct Case {
        const char* name;
        bool exists;
    };
    for (auto c :
         {Case{"bg.png", true}, Case{"BG.png", false}, Case{"bg.PNG", false}, Case{"bg.pn", false}}) {
        auto path = (folder.path() / c.name).string();
        EXPECT_EQ(fileExistsExactCase(path), c.exists) << c.name;
        EXPECT_EQ(isRegularFile(path), c.exists) << c.name;
    }
    EXPECT_TRUE(fileExistsExactCase(folder.path().string()));
    EXPECT_FALSE(isRegularFile(folder.path().string()));
}

TEST(PlatformTest, UserDataFolderFollowsXdgThenHome) {
    struct Case {
        const char* dataHome;
        const char* home;
        std::optional<std::string> expected;
    };
    for (const auto& c :
         {Case{"/data/xdg", "/home/u", "/data/xdg"}, Case{"", "/home/u", "/home/u/.local/share"},
          Case{nullptr, "/home/u", "/home/u/.local/share"},
          Case{"relative/data", "/home/u", "/home/u/.local/share"}, Case{nullptr, "", std::nullopt},
          Case{nullptr, nullptr, std::nullopt}}) {
        ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(userDataFolder(), c.expected)
            << (c.dataHome ? c.dataHome : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}

TEST(PlatformTest, CreateDirectoryAcceptsAnExistingFolderOnly) {
    TemporaryFolder folder;
    auto saveData = (folder.path() / "SaveData").string();
    EXPECT_TRUE(createDirectory(saveData));
    EXPECT_TRUE(createDirectory(saveData));
    EXPECT_TRUE(fs::is_directory(saveData));

    writeFile(folder.path() / "plain", "x");
    EXPECT_FALSE(createDirectory((folder.path() / "plain").string()));
    EXPECT_FALSE(createDirectory((folder.path() / "missing" / "child").string()));
}

TEST(PlatformTest, CurrentDirectoryHasNoLengthLimit) {
    TemporaryFolder folder;
    fs::path deep = folder.path();
    for (int i = 0; i < 12; ++i) {
        deep /= std::string(40, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
    std::string before = currentDirectory();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(setCurrentDirectory(deep.string()));
    EXPECT_EQ(currentDirectory(), deep.string());
    ASSERT_TRUE(setCurrentDirectory(before));
    EXPECT_EQ(currentDirectory(), before);
    EXPECT_FALSE(setCurrentDirectory((folder.path() / "missing").string()));
}

TEST(PlatformTest, ModulePathNamesTheTestProgram) {
    fs::path path = modulePath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "kestrin_tests");
    EXPECT_TRUE(isRegularFile(path.string()));
}

TEST(PlatformTest, ReplaceFileRenamesOverTheOldFile) {
    TemporaryFolder folder;
    auto target = folder.path() / "settings.xml";
    auto temporary = folder.path() / "settings.xml.tmp";
    writeFile(target, "old");
    writeFile(temporary, "new");
    EXPECT_TRUE(replaceFile(temporary.string(), target.string()));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(replaceFile(temporary.string(), target.string()));
    EXPECT_EQ(readFile(target), "new");
}

// ---- debugger -------------------------------------------------------------------------------------

TEST(PlatformTest, NoDebuggerInANormalRun) {
    EXPECT_FALSE(debuggerAttached());
    testing::internal::CaptureStderr();
    debuggerOutput("SERVICES::INIT NOVEL STATE \n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Without a tracer a SIGTRAP would end this process.
    breakIntoDebugger();
}

// ---- the real dialog ------------------------------------------------------------------------------

namespace {

using std::chrono::seconds;

// A program started with its stdout captured; killed if still running when the test lets go of it.
class ChildProcess {
public:
    enum class Errors { Shown, Discarded };

    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 Errors errors = Errors::Shown) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        if (errors == Errors::Discarded) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        auto argv = pointersTo(arguments);
        auto envp = pointersTo(environment);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        m_output = pipeEnds[0];
    }
    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) {
            ::close(m_output);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }

    // The whole output once the program has ended by itself within the time; nullopt otherwise.
    std::optional<std::string> outputAfterExit(seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string output;
        char buffer[256];
        for (ssize_t n; (n = ::read(m_output, buffer, sizeof buffer)) > 0;) {
            output.append(buffer, static_cast<std::size_t>(n));
        }
        return output;
    }

private:
    static std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (const auto& s : strings) {
            pointers.push_back(const_cast<char*>(s.c_str()));
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    pid_t m_pid = -1;
    int m_output = -1;
};

std::vector<std::string> environmentWithoutDialogSetting() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "KESTRIN_DIALOGS=", 16) != 0) {
            environment.emplace_back(*entry);
        }
    }
    return environment;
}

// For xdotool, whose complaints about windows that vanish while it works are expected here.
std::optional<std::string> run(const std::vector<std::string>& arguments, seconds timeout) {
    ChildProcess child(arguments, environmentWithoutDialogSetting(), ChildProcess::Errors::Discarded);
    if (!child.started()) {
        return std::nullopt;
    }
    return child.outputAfterExit(timeout);
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Polled rather than `search --sync`: xdotool dies of BadWindow when another test's window vanishes
// while it walks the window tree.
std::optional<std::string> findWindow(const std::string& title, seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, seconds(5));
        if (found && !found->empty()) {
            return firstLine(*found);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

bool canDriveDialogs() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0' && run({"xdotool", "version"}, seconds(10));
}

void expectKeyAnswersDialog(const char* buttons, const char* key, const char* expected) {
    // Tests run side by side on one display, and the window of the case before may linger a moment:
    // the caption names this process and this case.
    std::string caption = "Kestrin probe " + std::to_string(::getpid()) + " " + buttons + " " + key;
    ChildProcess probe({KESTRIN_TOOL_MessageBoxProbe, caption,
                        "長い日本語の本文と English words, wrapped to the width of the dialog.", buttons},
                       environmentWithoutDialogSetting());
    ASSERT_TRUE(probe.started());

    auto window = findWindow(caption, seconds(20));
    ASSERT_TRUE(window) << "the dialog did not appear";
    // Sent to the window itself (XSendEvent), so no focus is needed and the key cannot reach another
    // test's window on the same display. A key that arrives while SFML is still setting the window up
    // can go unseen, so it is pressed again until the dialog answers. The deadline is long because SFML
    // handles no events until its new window is visible, and other tests' windows may cover it a while.
    std::optional<std::string> answer;
    auto deadline = std::chrono::steady_clock::now() + seconds(60);
    while (!answer && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(run({"xdotool", "key", "--window", *window, key}, seconds(10)));
        answer = probe.outputAfterExit(seconds(1));
    }
    ASSERT_TRUE(answer) << "the dialog did not close";
    EXPECT_EQ(firstLine(*answer), expected);
}

} // namespace

TEST(PlatformTest, KeysAnswerTheRealDialog) {
    if (!canDriveDialogs()) {
        GTEST_SKIP() << "needs a display and xdotool";
    }
    struct Case {
        const char* buttons;
        const char* key;
        const char* expected;
    };
    for (auto c : {Case{"yesno", "Return", "Yes"}, Case{"yesno", "Escape", "No"}, Case{"ok", "Return", "Ok"},
                   Case{"ok", "Escape", "Ok"}}) {
        SCOPED_TRACE(std::string(c.buttons) + " + " + c.key);
        expectKeyAnswersDialog(c.buttons, c.key, c.expected);
    }
}
