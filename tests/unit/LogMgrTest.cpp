/*
 * Checks what ends up in the log file and when a line also raises an error box. The log is a
 * single shared instance: a test opens it on a file in its own temporary folder, writes, closes
 * the instance and only then compares the file, since lines are queued and the closing line comes
 * last. The first fixture needs only the log; the second adds the engine, because boxes depend on
 * the window and on game mode. Boxes are read from the captured stderr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <SFML/System/Err.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "support/ChildProcess.h"
#include "support/EngineFixture.h"
#include "support/TempFolder.h"

using namespace kst;

namespace {

const std::regex kHeader(R"(^log created \(d-m-y\): \d{2}-\d{2}-\d{4} \d{2}:\d{2}:\d{2}\n\n)");

class LogFile {
public:
    LogFile() : m_path(m_folder / "debug.txt") {}

    bool open() const { return LogMgr::GetInstance()->Open(m_path.wstring()); }
    std::string text() const { return test::ChildProcess::readFile(m_path); }
    // What follows the header; empty when the header is not there.
    std::string body() const {
        // The match keeps iterators into the searched string, so the text needs a variable that
        // outlives it; the suffix is copied out before both go.
        const std::string all = text();
        std::smatch header;
        return std::regex_search(all, header, kHeader) ? header.suffix().str() : std::string();
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    // Members are built in the order they are declared, so the folder has to stand above the path
    // that is made from it.
    test::TempFolder m_folder{"kestrin-log"};
    std::filesystem::path m_path;
};

class LogMgrTest : public ::testing::Test {
protected:
    // The fixture's members are destroyed after this, so the log lets go of its file before the
    // temporary folder goes away.
    void TearDown() override { LogMgr::CloseInstance(); }
    LogFile file;
};

TEST_F(LogMgrTest, FileHasTheHeaderThenEveryLineAsPassedThenTheCloseLine) {
    LogMgr::GetInstance()->Print(L"dropped: the log is not open yet\n");
    ASSERT_TRUE(file.open());
    auto* log = LogMgr::GetInstance();
    log->Print(L"\nfirst line\n");
    log->Print(L"100%s of %d%% verbatim\n"); // no arguments: never a format
    log->Print(std::wstring(L"script text %i\n"));
    log->Print(L"%s=%i %f\n", std::wstring(L"x"), 5, 0.5f);
    log->Print(L"no line break, 日本語");
    // The dropped line leaves no trace: the "|" follows directly on the text without a line break.
    log->SetEnabled(false);
    log->Print(L"dropped while disabled\n");
    log->SetEnabled(true);
    log->Print(L"|");
    LogMgr::CloseInstance();
    // Asking for the instance after closing creates a new one without a file, so nothing may
    // follow the closing line.
    LogMgr::GetInstance()->Print(L"dropped: a fresh log has no file\n");

    const std::string text = file.text();
    EXPECT_TRUE(std::regex_search(text, kHeader)) << text; // also: no byte-order mark in front
    EXPECT_EQ(file.body(), "\nfirst line\n"
                           "100%s of %d%% verbatim\n"
                           "script text %i\n"
                           "x=5 0.500000\n"
                           "no line break, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
                           "|__CLOSE_LOG__");
}

TEST_F(LogMgrTest, FormatWithArgumentsThatDoNotFitIsWrittenWithTheMarker) {
    ASSERT_TRUE(file.open());
    auto* log = LogMgr::GetInstance();
    // A wrong argument type here and a missing argument below: in both cases the bare format goes
    // to the file, followed by the marker, and no exception gets out.
    EXPECT_NO_THROW(log->Print(L"count %d\n", std::wstring(L"seven")));
    EXPECT_NO_THROW(log->Print(L"two %s %s\n", std::wstring(L"only one")));
    LogMgr::CloseInstance();

    const std::string marker = NHelper::ws2s(kBadFormatMarker);
    EXPECT_EQ(file.body(), "count %d\n" + marker + "two %s %s\n" + marker + "__CLOSE_LOG__");
}

TEST_F(LogMgrTest, OpenTruncatesAndAFileThatCannotOpenLeavesTheLogOff) {
    { std::ofstream(file.path()) << "old content"; }
    std::streambuf* sfmlBuffer = sf::err().rdbuf();
    auto* log = LogMgr::GetInstance();

    EXPECT_FALSE(log->Open(L"/nonexistent-folder/debug.txt"));
    EXPECT_FALSE(log->IsEnabled());
    // A failed open must not leave SFML's error stream redirected to a log that is off.
    EXPECT_EQ(sf::err().rdbuf(), sfmlBuffer);

    ASSERT_TRUE(file.open());
    EXPECT_TRUE(log->IsEnabled());
    LogMgr::CloseInstance();
    EXPECT_EQ(file.body(), "__CLOSE_LOG__");
}

TEST_F(LogMgrTest, SfmlErrorTextFollowsTheNextLineAndTheStreamIsGivenBack) {
    std::streambuf* sfmlBuffer = sf::err().rdbuf();
    ASSERT_TRUE(file.open());
    EXPECT_NE(sf::err().rdbuf(), sfmlBuffer);
    sf::err() << "Failed to load image \"broken.png\"." << std::endl;
    LogMgr::GetInstance()->Print(L"next line\n");
    LogMgr::GetInstance()->Close();

    EXPECT_EQ(sf::err().rdbuf(), sfmlBuffer);
    // SFML's text is held back until a line is printed and then follows it, with "\n<<SFML>>" in
    // front and a line break after it; the other break is from std::endl. Close() is used here
    // instead of CloseInstance(), and no closing line is in the file.
    EXPECT_EQ(file.body(), "next line\n\n<<SFML>>Failed to load image \"broken.png\".\n\n");
}

TEST_F(LogMgrTest, TwoWriterThreadsKeepTheOrderOfEach) {
    ASSERT_TRUE(file.open());
    constexpr int kLinesPerThread = 5000;
    auto writeLines = [](const wchar_t* name) {
        for (int line = 0; line < kLinesPerThread; ++line) {
            LogMgr::GetInstance()->Print(L"%s %i\n", std::wstring(name), line);
        }
    };
    std::thread first(writeLines, L"A");
    std::thread second(writeLines, L"B");
    first.join();
    second.join();
    LogMgr::CloseInstance();

    std::istringstream lines(file.body());
    std::string line;
    // The two threads may mix in any way, but each one's numbers must rise without a gap, so next
    // holds the number expected from each. A lost, doubled or swapped line fails at once.
    int next[2] = {0, 0};
    while (std::getline(lines, line) && line != "__CLOSE_LOG__") {
        const int writer = line[0] == 'A' ? 0 : 1;
        ASSERT_EQ(line, std::string(1, line[0]) + " " + std::to_string(next[writer])) << "out of order";
        ++next[writer];
    }
    EXPECT_EQ(line, "__CLOSE_LOG__");
    EXPECT_EQ(next[0], kLinesPerThread);
    EXPECT_EQ(next[1], kLinesPerThread);
}

// A process that ends without closing the log still gets its queued lines and the closing line.
TEST_F(LogMgrTest, ExitWithoutCloseStillWritesEveryQueuedLineAndTheCloseLine) {
    // Buffered output would be copied into the child by the fork and written a second time when
    // the child exits.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The log is opened in the child because a fork carries over only the calling thread; a
        // thread started by opening it in the parent would not run there.
        if (!file.open()) {
            // Leaves without exit handlers, and the code 3 tells a failed open from the normal
            // end.
            std::_Exit(3);
        }
        for (int line = 0; line < 300; ++line) {
            LogMgr::GetInstance()->Print(L"line %i\n", line);
        }
        // std::exit runs the exit handlers and static destructors, which is what is tested, but
        // does not destroy the fixture. The child therefore leaves the temporary folder for the
        // parent to read.
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    std::string expected;
    for (int line = 0; line < 300; ++line) {
        expected += "line " + std::to_string(line) + "\n";
    }
    EXPECT_EQ(file.body(), expected + "__CLOSE_LOG__");
}

TEST_F(LogMgrTest, FailedCheckShowsASystemErrorLogsTheReportAndCarriesOn) {
    ASSERT_TRUE(file.open());
    testing::internal::CaptureStderr();
    // The check has to stay on the very next line, or the expected line number is wrong.
    const int checkLine = __LINE__ + 1;
    // The failing expression contains %s and %d, so the test also shows that the report is written
    // as text and not taken as a format.
    KST_CHECK(std::string("%s%d").empty());
    const bool carriedOn = true;
    const std::string shown = testing::internal::GetCapturedStderr();
    LogMgr::CloseInstance();

    const std::string report = std::string("FAILED CHECK: std::string(\"%s%d\").empty()\n\nFILE: ") +
                               __FILE__ + "\nLINE: " + std::to_string(checkLine) + "\nFUNCTION: TestBody";
    EXPECT_TRUE(carriedOn);
    EXPECT_NE(shown.find("[System Error] " + report + "\n"), std::string::npos) << shown;
    EXPECT_EQ(file.body(), report + "__CLOSE_LOG__");
}

// Error boxes need the render window as their owner, as in the engine.
class LogErrorBoxTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Core::CoreVars()->isApplication = true;
    }
    void TearDown() override {
        // The log is closed while the engine is still up, and only then is the engine taken down.
        LogMgr::CloseInstance();
        EngineFixture::TearDown();
    }
    // What the message boxes printed while the line was written.
    static std::string boxesShownFor(const std::wstring& line) {
        testing::internal::CaptureStderr();
        LogMgr::GetInstance()->Write(line);
        return testing::internal::GetCapturedStderr();
    }
    LogFile file;
};

TEST_F(LogErrorBoxTest, OnlyAnErrorLineInGameModeRaisesTheBox) {
    struct Case {
        bool gameMode;
        std::wstring line;
        bool box;
    };
    // A box needs both game mode and the word in capitals. Each line still goes to the file,
    // whether a box is shown or not.
    const std::vector<Case> cases = {
        {true, L"ERROR. (cmd) bad line\n", true},
        {true, L"an error in lower case\n", false},
        {false, L"ERROR. (cmd) editor only logs it\n", false},
    };
    ASSERT_TRUE(file.open());
    std::string expectedLog;
    for (const Case& c : cases) {
        Core::CoreVars()->gameMode = c.gameMode;
        const std::string shown = boxesShownFor(c.line);
        const std::string expectedBox = "[Kestrin ERROR] [Kestrin] " + NHelper::ws2s(c.line) + "\n\n" +
                                        NHelper::ws2s(ParserMgr::GetInstance()->GetStackDump());
        EXPECT_EQ(shown.find(expectedBox) != std::string::npos, c.box) << shown;
        expectedLog += NHelper::ws2s(c.line);
    }
    Core::CoreVars()->gameMode = false;
    LogMgr::CloseInstance();
    EXPECT_EQ(file.body(), expectedLog + "__CLOSE_LOG__");
}

// A quoted script text, name or value that says "ERROR" is no error of the engine's.
TEST_F(LogErrorBoxTest, OnlyTheFormatOfAFormattedLineMakesItAnErrorLine) {
    Core::CoreVars()->gameMode = true;
    ASSERT_TRUE(file.open());
    auto* log = LogMgr::GetInstance();
    testing::internal::CaptureStderr();
    // Both arguments contain "ERROR" but the format does not, so no box may appear. In the second
    // line the word stands in the format itself.
    log->Print(L"[PARSETOKENS] line:%s (script:%s) \n", std::wstring(L"The ERROR was mine."),
               std::wstring(L"ERROR.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("[Kestrin]"), std::string::npos);
    testing::internal::CaptureStderr();
    log->Print(L"ERROR. bad value:%s \n", std::wstring(L"x"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[Kestrin] ERROR. bad value:x \n"),
              std::string::npos);
    Core::CoreVars()->gameMode = false;
    LogMgr::CloseInstance();
    EXPECT_EQ(file.body(), "[PARSETOKENS] line:The ERROR was mine. (script:ERROR.txt) \nERROR. bad value:x \n"
                           "__CLOSE_LOG__");
}

TEST_F(LogErrorBoxTest, ErrorBoxIsShownWithoutALogFileAndNotForOtherThreads) {
    Core::CoreVars()->gameMode = true;
    // Nothing has been opened yet, so the box does not depend on a file.
    EXPECT_NE(boxesShownFor(L"ERROR: no log file\n").find("[Kestrin ERROR]"), std::string::npos);

    ASSERT_TRUE(file.open());
    testing::internal::CaptureStderr();
    // An error from another thread is written to the file but shows no box.
    std::thread loader([] { LogMgr::GetInstance()->Write(L"ERROR: from the loader\n"); });
    loader.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("[Kestrin ERROR]"), std::string::npos);
    Core::CoreVars()->gameMode = false;
    LogMgr::CloseInstance();
    EXPECT_EQ(file.body(), "ERROR: from the loader\n__CLOSE_LOG__");
}

TEST_F(LogErrorBoxTest, WhileTextIsSkippedOnlyErrorLinesOfTheEngineThreadAreKept) {
    Core::InitPreviewNovelState();
    // With this value the engine counts as skipping text. The engine thread's plain line is then
    // dropped, while the loader's plain line is kept, so the filter applies to the engine thread
    // only.
    Core::SysVars()->TextReadMethod = 2;
    Core::CoreVars()->gameMode = true;
    ASSERT_TRUE(file.open());
    auto* log = LogMgr::GetInstance();
    log->Print(L"skipped line\n");
    const std::string shown = boxesShownFor(L"kept ERROR line\n");
    std::thread loader([] { LogMgr::GetInstance()->Print(L"loader line\n"); });
    loader.join();
    LogMgr::CloseInstance(); // the closing line is written while text is still skipped

    EXPECT_NE(shown.find("[Kestrin ERROR] [Kestrin] kept ERROR line\n"), std::string::npos) << shown;
    EXPECT_EQ(file.body(), "kept ERROR line\nloader line\n__CLOSE_LOG__");
    Core::CoreVars()->gameMode = false;
}

} // namespace
