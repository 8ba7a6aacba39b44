// An editor written in C drives the engine library as installed in a game folder: it loads it at run
// time, finds every export by name and reads back what the engine drew into its window.
#include "EditorGame.h"
#include "support/ChildProcess.h"

using namespace kst;
using namespace kst::test;

namespace {

class EditorHostTest : public EditorGameFixture {
protected:
    void SetUp() override {
        EditorGameFixture::SetUp();
        std::filesystem::create_directories(m_game / "Dlls");
        m_library = m_game / "Dlls" / std::filesystem::path(KESTRIN_ENGINE_PATH).filename();
        std::filesystem::copy_file(KESTRIN_ENGINE_PATH, m_library);
    }

    // Runs a scenario of the host; its report is the standard output.
    std::string runHost(const std::string& scenario) {
        ChildProcess::Options options;
        options.outputFolder = m_folder.path();
        options.environment = {{"KESTRIN_DIALOGS", "no"}};
        ChildProcess host(KESTRIN_TOOL_editor_host, {m_library.string(), m_game.string(), scenario}, options);
        EXPECT_TRUE(host.started()) << host.startError();
        auto exit = host.waitFor(std::chrono::seconds(120));
        EXPECT_TRUE(exit.has_value()) << "the host did not end";
        std::string report = host.standardOutput();
        if (exit) {
            EXPECT_TRUE(exit->exited) << "signal " << exit->signal << "\n" << report << host.standardError();
            EXPECT_EQ(exit->code, 0) << report << host.standardError();
        }
        EXPECT_NE(report.find("all checks held"), std::string::npos) << report;
        return report;
    }

    std::filesystem::path m_library;
};

class EditorHostScenarioTest : public EditorHostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EditorHostScenarioTest, ScenarioHolds) {
    runHost(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EditorHostScenarioTest,
                         ::testing::Values("lines", "testplay", "resolution", "info", "tools"),
                         [](const auto& info) { return std::string(info.param); });

// What only the log shows.
TEST_F(EditorHostTest, GoingBackALineAmendsTheEntityList) {
    runHost("lines");
    EXPECT_NE(logText().find("destination line:2 < parser curline:4. amend entity list\n"),
              std::string::npos);
}

TEST_F(EditorHostTest, DebugTextIsLoggedAsItIs) {
    runHost("tools");
    std::string log = logText();
    EXPECT_NE(log.find("50% %s"), std::string::npos) << log;
    EXPECT_EQ(log.find("50%% %s"), std::string::npos);
}

} // namespace
