// The record of lines read in game mode: how a line extends or adds a range, what the global file keeps
// per script (after a script change and after the engine closes), and where skipping read text ends.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SFML/Graphics/RenderWindow.hpp>

#include "Script/ReadLineTracker.h"
#include "ScriptGameFolder.h"

using namespace kst;

namespace {

using Ranges = ReadLineTracker::Ranges;

// A case is one call of record on the same two ranges. The whole map, start as key and end as
// value, is compared, so a case also shows that the range it does not touch stays as it was.
struct TrackCase {
    const char* name;
    int line;
    Ranges expected; // starting from [1, 10] and [20, 30]
};

// GoogleTest finds this overload by the type's namespace and prints the case by its name in
// failure messages.
void PrintTo(const TrackCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadLineRecordTest : public ::testing::TestWithParam<TrackCase> {};

TEST_P(ReadLineRecordTest, ExtendsOrAddsWithoutMerging) {
    Ranges ranges{{1, 10}, {20, 30}};
    const auto& c = GetParam();
    ReadLineTracker::record(ranges, c.line, ReadLineTracker::locate(ranges, c.line));
    EXPECT_EQ(ranges, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadLineRecordTest,
                         ::testing::Values(TrackCase{"RightAfterARange", 11, {{1, 11}, {20, 30}}},
                                           TrackCase{"InAGap", 15, {{1, 10}, {15, 15}, {20, 30}}},
                                           TrackCase{
                                               "TouchingTheNextRange", 19, {{1, 10}, {19, 19}, {20, 30}}},
                                           TrackCase{"Inside", 25, {{1, 10}, {20, 30}}},
                                           TrackCase{"AtAStart", 20, {{1, 10}, {20, 30}}},
                                           TrackCase{"AfterTheLast", 31, {{1, 10}, {20, 31}}},
                                           TrackCase{"BeforeTheFirst", 0, {{0, 0}, {1, 10}, {20, 30}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every `Script` child of ReadTracker as name -> ranges.
std::map<std::string, Ranges> trackedScripts(const pugi::xml_document& document) {
    std::map<std::string, Ranges> scripts;
    for (auto script : document.child("ReadTracker").children("Script")) {
        // The lookup makes an empty entry for a new name, so ranges found here were put in by an
        // earlier element of the same name.
        auto& ranges = scripts[script.attribute("name").value()];
        EXPECT_TRUE(ranges.empty()) << "a second Script element for " << script.attribute("name").value();
        for (auto range : script.children("start-end")) {
            ranges[range.attribute("start").as_int()] = range.attribute("end").as_int();
        }
    }
    return scripts;
}

class ReadLineTrackerTest : public test::ScriptGameTest {
protected:
    // The text goes into the file as it is, so it must be well-formed Script elements. The
    // variable "kept" is there to show whether a later save leaves the variables alone.
    void writeTracker(const std::string& scripts) {
        writeFile("SaveData/global0.xml",
                  "<?xml version=\"1.0\"?>\n<GlobalVars><var var_name=\"kept\" type=\"3\" literal=\"1\" "
                  "range=\"2\"/></GlobalVars>\n<ReadTracker>" +
                      scripts + "</ReadTracker>\n");
    }
    // With TextReadMethod 2 the player skips, and it falls back to 0 when skipping ends. A
    // textSkipMethod of 1 ends it at an unread line, 0 does not.
    static void skipReadTextOnly() {
        sysVars().TextReadMethod = 2;
        sysVars().textSkipMethod = 1;
    }
};

TEST_F(ReadLineTrackerTest, ClosingTheEngineSavesTheRangesAndTheNextStartReadsThem) {
    Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(64, 64), "kestrin tracker test");
    auto main = mainParser(test::lines({L"var a = 1", L"var b = 1", L"var c = 1", L"var d = 1"}));
    // The argument stops the read after two of the four lines, so the saved range has to be {1,
    // 2}. With -1 the whole script would be read.
    main->ReadScript(2);
    // Nothing here calls SaveCurReadlineTracker: the record has to reach the file through the
    // shutdown.
    Core::CloseEngine();
    Core::pRenderWindow.reset();
    EXPECT_EQ(trackedScripts(globalFile()), (std::map<std::string, Ranges>{{"main.txt", {{1, 2}}}}));

    Core::InitPreviewNovelState();
    // Set again after the state is initialised anew, so that the next parser looks for the global
    // file in the test's folder.
    sysVars().writeDirectory = base();
    // The script is empty, so the ranges checked below can come from the file alone.
    auto next = mainParser(L"");
    EXPECT_TRUE(next->LoadCurReadlineTracker());
    EXPECT_EQ(next->getReadRanges(), (Ranges{{1, 2}}));
}

TEST_F(ReadLineTrackerTest, ASecondSaveReplacesTheScriptsEntry) {
    writeTracker("<Script name=\"other.txt\"><start-end start=\"4\" end=\"9\"/></Script>");
    auto main = run(test::lines({L"var a = 1", L"var b = 1"}));
    ASSERT_TRUE(main->SaveCurReadlineTracker());
    // getReadRanges gives access to the parser's own map, so this adds the range 10 to 12 without
    // reading such lines. The second save must then write both ranges under one main.txt element
    // and keep other.txt.
    main->getReadRanges()[10] = 12;
    ASSERT_TRUE(main->SaveCurReadlineTracker());
    EXPECT_EQ(trackedScripts(globalFile()),
              (std::map<std::string, Ranges>{{"main.txt", {{1, 2}, {10, 12}}}, {"other.txt", {{4, 9}}}}));
}

TEST_F(ReadLineTrackerTest, AScriptChangeSavesTheOldScriptsRangesAndLoadsTheNewOnes) {
    writeTracker("<Script name=\"next.txt\"><start-end start=\"1\" end=\"1\"/><start-end start=\"5\" "
                 "end=\"6\"/></Script>");
    writeScript("next.txt",
                test::lines({L"var n = 1", L"var n = 2", L"globalvar score = 9", L"saveGlobalVars"}));
    auto main = run(test::lines({L"var a = 1", L"jump next.txt"}));
    // next.txt's first line was read before; the lines below it extend that range.
    EXPECT_EQ(main->getReadRanges(), (Ranges{{1, 4}, {5, 6}}));
    auto file = globalFile();
    EXPECT_EQ(trackedScripts(file)["main.txt"], (Ranges{{1, 2}}));
    // The variables' part of the same document stays.
    EXPECT_STREQ(file.child("GlobalVars").first_child().attribute("var_name").value(), "kept");
    // The script's own saveGlobalVars ran after the change of script, so both writers have worked
    // on this file and neither may drop the other's part.
    EXPECT_STREQ(file.child("GlobalVars").last_child().attribute("var_name").value(), "score");
}

TEST_F(ReadLineTrackerTest, SkippingReadTextStopsAtTheFirstUnreadLine) {
    test::LogFile log;
    writeTracker("<Script name=\"main.txt\"><start-end start=\"1\" end=\"3\"/></Script>");
    skipReadTextOnly();
    auto main =
        mainParser(test::lines({L"var a = 1", L"var b = 1", L"var c = 1", L"var d = 1", L"var e = 1"}));
    main->ReadScript(-1);
    EXPECT_EQ(sysVars().TextReadMethod, 0);
    EXPECT_EQ(main->getReadRanges(), (Ranges{{1, 5}}));
    auto text = log.contents();
    EXPECT_NE(text.find("\n...skip fin. out of range (skipmode:1, s:main.txt, l:4) (skiprange:1~3) \n"),
              std::string::npos);
}

TEST_F(ReadLineTrackerTest, SkippingEverythingNeverStopsHere) {
    writeTracker("<Script name=\"main.txt\"><start-end start=\"1\" end=\"1\"/></Script>");
    skipReadTextOnly();
    sysVars().textSkipMethod = 0;
    run(test::lines({L"var a = 1", L"var b = 1", L"var c = 1"}));
    EXPECT_EQ(sysVars().TextReadMethod, 2);
}

TEST_F(ReadLineTrackerTest, TheEditorNeitherTracksNorWrites) {
    editorMode();
    auto main = run(test::lines({L"var a = 1", L"var b = 1"}));
    EXPECT_TRUE(main->getReadRanges().empty());
    // An empty record is not saved in game mode either. With a range put in by hand, the refusal
    // below is due to the editor.
    main->getReadRanges()[1] = 2;
    EXPECT_FALSE(main->SaveCurReadlineTracker());
    EXPECT_FALSE(std::filesystem::exists(path("SaveData/global0.xml")));
}

TEST_F(ReadLineTrackerTest, NothingReadWritesNothingOverTheRecord) {
    writeTracker("<Script name=\"main.txt\"><start-end start=\"1\" end=\"7\"/></Script>");
    // The parser is made but reads no line, so its record is empty, and saving that would wipe the
    // range 1 to 7 in the file.
    auto main = mainParser(test::lines({L"var a = 1"}));
    EXPECT_FALSE(main->SaveCurReadlineTracker());
    EXPECT_EQ(trackedScripts(globalFile())["main.txt"], (Ranges{{1, 7}}));
}

TEST_F(ReadLineTrackerTest, BrokenNumbersInTheFileReadAsZero) {
    writeTracker("<Script name=\"main.txt\"><start-end start=\"x\" end=\"99999999999\"/><start-end "
                 "end=\"3\"/></Script>");
    auto main = mainParser(L"");
    ASSERT_TRUE(main->LoadCurReadlineTracker());
    // The start "x" gives 0 and the oversized end is cut to the largest int. The second element
    // has no start, so it also starts at 0, and its end 3 does not replace the first one's.
    EXPECT_EQ(main->getReadRanges(), (Ranges{{0, 2147483647}}));
}

} // namespace
