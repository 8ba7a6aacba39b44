/*
 * Checks the platform layer against the real system: environment variables, temporary folders,
 * this process and, where a display and xdotool are present, live dialog windows. Message boxes
 * are tested in two ways. With KESTRIN_DIALOGS set, or with no usable display, the answer comes at
 * once and the text goes to stderr, where askWithStderr picks it up. The real dialog runs in a
 * probe process, which is sent keys until it ends and then prints its answer. Environment and
 * current directory belong to the whole process, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <kestrin/platform/Platform.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/Xdotool.h"

namespace fs = std::filesystem;
using namespace kst::platform;
using kst::test::ChildProcess;
using kst::test::TempFolder;
using kst::test::findWindow;
using kst::test::firstLine;
using kst::test::runXdotool;

namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnvironment {
public:
    // A null value unsets the variable, which is not the same as setting it to an empty string.
    // The old value is copied before the change, because the pointer from getenv may not survive a
    // setenv.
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
    // A copy would restore the variable a second time, possibly after another scope has changed
    // it.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    // Empty when the variable was not set before, so the destructor can tell that apart from a
    // variable set to an empty string.
    std::optional<std::string> m_old;
};

void writeFile(const fs::path& path, const std::string& content) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read at once by the code under test.
    std::ofstream(path, std::ios::binary) << content;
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
    // The setting decides between Yes and No, but a box with just an Ok button answers Ok
    // whichever is set. Caption and text must still reach stderr, non-ASCII text included, since
    // nobody sees a window.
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
    // With KESTRIN_DIALOGS unset, the missing display is what decides. A question then gets No, so
    // nothing such as overwriting a slot is agreed to unseen.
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
    TempFolder folder;
    writeFile(folder.path() / "bg.png", "png");
    struct Case {
        const char* name;
        bool exists;
    };
    // Besides the two names that differ in case there is a shortened one, "bg.pn", so a match on
    // the beginning of a name would fail as well.
    for (auto c :
         {Case{"bg.png", true}, Case{"BG.png", false}, Case{"bg.PNG", false}, Case{"bg.pn", false}}) {
        auto path = (folder.path() / c.name).string();
        EXPECT_EQ(fileExistsExactCase(path), c.exists) << c.name;
        EXPECT_EQ(isRegularFile(path), c.exists) << c.name;
    }
    // A folder counts as existing but not as a regular file, which is where the two functions
    // differ.
    EXPECT_TRUE(fileExistsExactCase(folder.path().string()));
    EXPECT_FALSE(isRegularFile(folder.path().string()));
}

// An absolute XDG_DATA_HOME wins. If it is empty, unset or relative, the folder is .local/share
// below HOME, and with HOME empty or unset as well there is no result. The caller must be ready
// for that last case.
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

// Creating a folder that is already there succeeds, so callers need not look first. A plain file
// of that name is a failure, and so is a missing parent, because parents are not created along the
// way.
TEST(PlatformTest, CreateDirectoryAcceptsAnExistingFolderOnly) {
    TempFolder folder;
    auto saveData = (folder.path() / "SaveData").string();
    EXPECT_TRUE(createDirectory(saveData));
    EXPECT_TRUE(createDirectory(saveData));
    EXPECT_TRUE(fs::is_directory(saveData));

    writeFile(folder.path() / "plain", "x");
    EXPECT_FALSE(createDirectory((folder.path() / "plain").string()));
    EXPECT_FALSE(createDirectory((folder.path() / "missing" / "child").string()));
}

TEST(PlatformTest, CurrentDirectoryHasNoLengthLimit) {
    TempFolder folder;
    fs::path deep = folder.path();
    // Twelve names of 40 characters with their separators add 492 characters to the path, each
    // name being well within what a file system takes for one component.
    for (int i = 0; i < 12; ++i) {
        deep /= std::string(40, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
    std::string before = currentDirectory();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(setCurrentDirectory(deep.string()));
    EXPECT_EQ(currentDirectory(), deep.string());
    // Back to the old directory before the temporary folder goes out of scope, so later tests do
    // not run from inside it.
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
    TempFolder folder;
    auto target = folder.path() / "settings.xml";
    auto temporary = folder.path() / "settings.xml.tmp";
    writeFile(target, "old");
    writeFile(temporary, "new");
    EXPECT_TRUE(replaceFile(temporary.string(), target.string()));
    EXPECT_EQ(ChildProcess::readFile(target), "new");
    EXPECT_FALSE(fs::exists(temporary));
    // The first call has used up the temporary file, so this one has no source. It must report
    // that and leave the existing target as it is.
    EXPECT_FALSE(replaceFile(temporary.string(), target.string()));
    EXPECT_EQ(ChildProcess::readFile(target), "new");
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

using std::chrono::milliseconds;
using std::chrono::seconds;

// Through env, which can take a variable out of the environment: the dialog shows only without
// KESTRIN_DIALOGS.
std::vector<std::string> withoutDialogSetting(std::vector<std::string> command) {
    // The option goes before the program name, because env takes what follows the program as that
    // program's own arguments.
    command.insert(command.begin(), {"-u", "KESTRIN_DIALOGS"});
    return command;
}

// A non-empty DISPLAY does not prove that a server answers; running xdotool once shows at least
// that the tool can be started.
bool canDriveDialogs() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0' && runXdotool({"version"});
}

void expectKeyAnswersDialog(const char* buttons, const char* key, const char* expected) {
    // Tests run side by side on one display, and the window of the case before may linger a moment:
    // the caption names this process and this case.
    std::string caption = "Kestrin probe " + std::to_string(::getpid()) + " " + buttons + " " + key;
    TempFolder output("kestrin-dialog");
    ChildProcess probe(
        "/usr/bin/env",
        withoutDialogSetting({KESTRIN_TOOL_MessageBoxProbe, caption,
                              "長い日本語の本文と English words, wrapped to the width of the dialog.",
                              buttons}),
        {{}, {}, output.path()});
    ASSERT_TRUE(probe.started());

    auto window = findWindow(caption, seconds(20));
    ASSERT_TRUE(window) << "the dialog did not appear";
    // Sent to the window itself (XSendEvent), so no focus is needed and the key cannot reach another
    // test's window on the same display. A key that arrives while SFML is still setting the window up
    // can go unseen, so it is pressed again until the dialog answers. The deadline is long because SFML
    // handles no events until its new window is visible, and other tests' windows may cover it a while.
    auto deadline = std::chrono::steady_clock::now() + seconds(60);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(runXdotool({"key", "--window", *window, key}));
        // The wait of up to one second does two jobs: it notices that the probe has ended, and it
        // spaces the repeated key presses.
        answered = probe.waitFor(seconds(1)).has_value();
    }
    ASSERT_TRUE(answered) << "the dialog did not close";
    EXPECT_EQ(firstLine(probe.standardOutput()), expected) << probe.standardError();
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
    // Escape means No where there is a choice and Ok where there is none; Return takes Yes or Ok.
    for (auto c : {Case{"yesno", "Return", "Yes"}, Case{"yesno", "Escape", "No"}, Case{"ok", "Return", "Ok"},
                   Case{"ok", "Escape", "Ok"}}) {
        // The checks sit in a helper shared by all four cases, so the trace is what names the
        // failing one.
        SCOPED_TRACE(std::string(c.buttons) + " + " + c.key);
        expectKeyAnswersDialog(c.buttons, c.key, c.expected);
    }
}
