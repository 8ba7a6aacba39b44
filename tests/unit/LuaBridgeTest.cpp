// Lua through the engine: `lua` lines and Lua files run by the real parser and handlers in a game folder,
// with what the chunks did read back from the global file, the variables, the log and the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "98.Managers/ExternScriptMgr/LuaBoundary.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "unit/ScriptGameFolder.h"

using namespace kst;

namespace {

// Fixture for tests that hand script text to the real parser and then look at what the Lua chunks
// left behind. The Lua manager is a singleton, so it is closed after each test; otherwise globals
// and registered functions of one test would still be there in the next.
class LuaBridgeTest : public test::ScriptGameTest {
protected:
    void SetUp() override {
        // A box never waits for an answer here: it writes caption and text to stderr.
        setenv("KESTRIN_DIALOGS", "no", 1);
        // The base fixture comes up only after the variable is set, so whatever it starts already
        // finds it in the environment.
        test::ScriptGameTest::SetUp();
    }
    void TearDown() override {
        // The Lua manager goes first, while the game folder and the rest of the base fixture still
        // stand.
        CExternScriptMgr::CloseInstance();
        test::ScriptGameTest::TearDown();
    }

    std::shared_ptr<Parser> runLines(std::vector<const wchar_t*> script) {
        std::wstring text;
        for (const auto* line : script) {
            text += std::wstring(line) + L"\n";
        }
        return run(text);
    }
};

// One row of the chunk table. The variables are compared as a whole, while log texts are searched
// for as substrings, so a row need only quote the part of a message it cares about.
struct ChunkCase {
    const char* name;
    std::vector<const wchar_t*> script; // saveGlobalVars is appended
    // An extra variable fails the row just as a missing one does, so an empty map claims that
    // nothing was stored. The number beside the text goes with the kind of value: in these rows 3
    // stands with numbers, 4 with quoted text, 5 with true and 6 with false.
    std::map<std::string, test::StoredVar> expected;
    std::vector<std::string> logged;    // each must appear in the log
    std::vector<std::string> notLogged; // none may appear
};

// Ends at the opening quote; a row appends the code or the file name and the closing quote, as in
// broken.lua' followed by the rest of the message.
const std::string kLoadError = "ERROR! (CExternScriptMgr::Load) \nscript:\n'";
// Follows directly on Lua's error text, so a row that ends with it pins the whole end of that text
// as well.
const std::string kRestart = "\n\n[WARNING: will restart lua VM]";

// Must stay below the two strings above: they are built at start-up in the order of their
// definition, and the rows read them. Where a row has several lua lines, each is a chunk of its
// own in the same state, until one fails. The state is then renewed, which is why x is nil in the
// chunk after the failing one.
const std::vector<ChunkCase> kChunkCases = {
    {"AGlobalIsSeenByALaterChunk",
     {L"lua x = 41", L"lua ksSetGlobalVar(\"seen\", tostring(x + 1))"},
     {{"seen", {3, "42"}}},
     {"Lua memory used:"},
     {"ERROR"}},
    {"AGlobalIsGoneAfterAFailingChunk",
     {L"lua x = 41", L"lua error(\"boom\")", L"lua ksSetGlobalVar(\"gone\", x == nil and \"1\" or \"0\")"},
     {{"gone", {3, "1"}}},
     {kLoadError + "error(\"boom\")'\n is not valid.\n\nerror:\n[string \"\"]:1: boom" + kRestart},
     {}},
    {"InlineCodeStartsAtTokenOneBehindTheCommandWord",
     {L"lua a = 1", L"lua ksSetGlobalVar(\"aa\", tostring(a))"},
     {{"aa", {3, "1"}}},
     {},
     {"ERROR"}},
    {"GetVarGivesAStringWithoutItsQuotes",
     {L"var greet = \"hi there\"", L"lua ksLog(\"got:\" .. ksGetVar(\"greet\") .. \"|\")"},
     {},
     {"got:hi there|"},
     {}},
    {"GetVarOfAMissingNameIsUndefined",
     {L"lua ksLog(\"got:\" .. ksGetVar(\"nosuch\") .. \"|\")"},
     {},
     {"got:undefined|", "[getVariableValue] WARNING: value:'nosuch' DOES NOT EXIST \n"},
     {}},
    {"SetVarTakesANumberOrAName",
     {L"var abc = 5", L"lua ksSetVar(\"n\", 12)", L"lua ksSetVar(\"m\", \"abc\")", L"globalvar gn = n",
      L"globalvar gm = m"},
     {{"gn", {3, "12"}}, {"gm", {3, "5"}}},
     {},
     {"ERROR"}},
    {"SetDataVarAndSetGlobalVarKeepTheirRanges",
     {L"lua ksSetDataVar(\"dv\", 3)", L"lua ksSetGlobalVar(\"gs\", '\"text\"')", L"globalvar dv = 4"},
     {{"gs", {4, "\"text\""}}},
     {"existing var range:1 != wanted range:2"},
     {}},
    {"LogWritesTheTextAsItIs",
     {L"lua ksLog(\"100% %s\")"},
     {},
     // No line break of its own: the memory line follows at once.
     {"100% %sLua memory used:"},
     {}},
    {"FileExistsAnswersForAnImageAndAMissingFile",
     {L"lua ksSetGlobalVar(\"has\", tostring(ksFileExists(\"Images/pic.png\")))",
      L"lua ksSetGlobalVar(\"lacks\", tostring(ksFileExists(\"Images/none.png\")))"},
     {{"has", {5, "true"}}, {"lacks", {6, "false"}}},
     {},
     {"ERROR"}},
    {"ALuaFileRunsFromTheScriptsFolder",
     {L"lua boot.lua", L"script boot.lua"},
     {{"runs", {3, "2"}}},
     {},
     {"ERROR"}},
    {"ATxtFileRunsNothing", {L"lua notes.txt"}, {}, {}, {"Lua memory used:", "ERROR"}},
    {"AnErrorInInlineCodeQuotesTheWholeCode",
     {L"lua local y = nil + 1"},
     {},
     {kLoadError + "local y = nil + 1'\n is not valid.\n\nerror:\n",
      "attempt to perform arithmetic on a nil value"},
     {}},
    {"AnErrorInAFileNamesTheFile",
     {L"lua broken.lua"},
     {},
     {kLoadError + "broken.lua'\n is not valid.\n\nerror:\n", "unexpected symbol"},
     {}},
    {"AnErrorObjectThatIsNoStringIsNamedByItsType",
     {L"lua error({})"},
     {},
     {"error:\n(error object is a table value)" + kRestart},
     {}},
    {"AMissingFileIsLoggedAndNothingRuns",
     {L"lua nofile.lua", L"script nofile.lua"},
     {},
     {"ERROR [CExternScriptMgr::LoadFile] FAILED! dest-script:nofile.lua \n"},
     {"Lua memory used:"}},
    {"AFailureInsideKsCmdLetsTheOuterChunkFinishAndRenewsTheStateAfterIt",
     {L"lua keep = 1; ksCmd(\"lua error('inner')\"); ksSetGlobalVar(\"outer\", tostring(keep + 1))",
      L"lua ksSetGlobalVar(\"fresh\", keep == nil and \"1\" or \"0\")"},
     {{"outer", {3, "2"}}, {"fresh", {3, "1"}}},
     {kLoadError + "error('inner')'\n is not valid.\n\nerror:\n[string \"\"]:1: inner" + kRestart},
     {}},
    {"ARunawayRecursionThroughKsCmdEndsAsOneFailedChunk",
     {L"lua depth = 0; function f() depth = depth + 1; ksCmd(\"lua f()\") end f(); ksSetGlobalVar(\"deep\", "
      L"tostring(depth > 10))"},
     {{"deep", {5, "true"}}},
     {"stack overflow"},
     {}},
    {"WrongArgumentTypesAreLuaErrors",
     {L"lua ok, err = pcall(ksGetVar, {}); ksLog(\"caught:\" .. err .. \"|\")", L"lua ksSetVar(\"x\")"},
     {},
     {"caught:bad argument #1 to 'ksGetVar' (string expected, got table)|",
      "bad argument #2 to 'ksSetVar' (string expected, got no value)"},
     {}},
};

// GoogleTest finds this through the namespace of the argument type, so it has to stay beside
// ChunkCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ChunkCase& c, std::ostream* out) {
    *out << c.name;
}

// The fixture brings the game folder and runLines, the second base brings GetParam; TEST_P needs
// both in one class.
class LuaChunkTest : public LuaBridgeTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(LuaChunkTest, RunsAsTheTableSays) {
    const auto& c = GetParam();
    // Only the existence of the file is asked about, so its content need not decode as an image.
    writeFile("Images/pic.png", "not really a picture");
    // Counts its own runs in a Lua global: the first run makes 1, the second 2. The row that
    // starts it once by lua and once by script expects 2, which also shows that both commands
    // share one state.
    writeFile("Scripts/boot.lua", "runs = (runs or 0) + 1\nksSetGlobalVar(\"runs\", tostring(runs))\n");
    // The doubled equals sign is a syntax error, so this chunk fails while it is compiled and not
    // while it runs.
    writeFile("Scripts/broken.lua", "x = = 1\n");
    // Would store a variable if it ran; the row for it expects an empty map and so notices.
    writeFile("Scripts/notes.txt", "ksSetGlobalVar(\"notes\", \"1\")\n");
    test::LogFile log;
    // A copy, because the parameter is const and shared by the suite, and a line has to be
    // appended.
    auto script = c.script;
    // Comes last so that the file holds what all the lines before it have set.
    script.push_back(L"saveGlobalVars");
    runLines(script);

    // Reads the variables back from the saved file and not from memory, so the row covers saving
    // too.
    EXPECT_EQ(test::globalVars(globalFile()), c.expected);
    const auto logged = log.contents();
    for (const auto& line : c.logged) {
        EXPECT_NE(logged.find(line), std::string::npos) << "missing in the log: " << line << "\nlog:\n"
                                                        << logged;
    }
    for (const auto& line : c.notLogged) {
        EXPECT_EQ(logged.find(line), std::string::npos) << "unexpected in the log: " << line << "\nlog:\n"
                                                        << logged;
    }
}

// The row's name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Chunks, LuaChunkTest, ::testing::ValuesIn(kChunkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- ksCmd and the parser ----------------------------------------------------------------------------

TEST_F(LuaBridgeTest, AVarLineThroughKsCmdActsInTheEditorWhileKsSetVarDoesNot) {
    // The mode is switched before the run, since the two ways of setting a variable differ only
    // there: the line through ksCmd is stored, the one through ksSetVar is not.
    editorMode();
    auto main = runLines({L"lua ksCmd(\"var viaCmd = 1\")", L"lua ksSetVar(\"viaSet\", 1)"});
    EXPECT_EQ(literalOf(L"viaCmd"), L"1");
    EXPECT_EQ(variable(L"viaSet"), nullptr);
    // Whatever ksCmd does to the type of the parser for the time of the call must be undone when
    // the chunk ends.
    EXPECT_EQ(main->getScriptType(), ScriptType::MAIN);
}

TEST_F(LuaBridgeTest, KsCmdRestoresTheTypeOfTheParserItChangedWhenTheLinePushesAnother) {
    // The wait leaves the sub-script unfinished, so its parser is still on the stack when the
    // checks run.
    writeScript("waits.txt", L"wait 500\nvar after = 1\n");
    auto main = runLines({L"lua ksCmd(\"script waits.txt\")"});
    auto* parsers = ParserMgr::GetInstance();
    // An assertion that ends the test, since the lines below rely on a second parser being there.
    ASSERT_EQ(parsers->getParserCount(), 2);
    EXPECT_EQ(main->getScriptType(), ScriptType::MAIN);
    // The pushed parser is the current one when ksCmd returns. Were the old type written back to
    // the current parser instead of the one that was changed, this would read MAIN.
    EXPECT_EQ(parsers->CurParser()->getScriptType(), ScriptType::SUB);
}

TEST_F(LuaBridgeTest, KsCmdWithoutAParserDoesNothing) {
    test::LogFile log;
    // Load is called directly because runLines would create a parser. The log call behind ksCmd
    // shows that the chunk carries on.
    CExternScriptMgr::GetInstance()->Load(L"ksCmd(\"var lonely = 1\") ksLog(\"went on|\")", L"");
    EXPECT_EQ(variable(L"lonely"), nullptr);
    EXPECT_NE(log.contents().find("went on|"), std::string::npos);
}

// An exception whose objects are counted, so that one skipped by a longjmp shows as still alive.
class CountedFailure : public std::runtime_error {
public:
    CountedFailure() : std::runtime_error("the handler failed") { ++alive; }
    // Copies are counted too, because their destructors lower the count as well; left out, a
    // copied exception would drive it below zero.
    CountedFailure(const CountedFailure& other) : std::runtime_error(other) { ++alive; }
    ~CountedFailure() override { --alive; }
    static inline std::atomic<int> alive{0};
};

// A bridge function of the shape every ks... function has, whose engine work throws.
int throwingBridgeFunction(lua_State* L) {
    // The Lua error is raised only after runEngineWork has returned, when the exception has been
    // caught and destroyed. Raised while the exception was still being handled, the longjmp would
    // skip its destructor and alive would stay above zero.
    if (!LuaBoundary::runEngineWork(L, [] { throw CountedFailure(); })) {
        return LuaBoundary::raiseEngineError(L);
    }
    // The number of results handed to Lua: none.
    return 0;
}

TEST_F(LuaBridgeTest, EngineWorkThatThrowsBecomesALuaErrorAndLeavesNothingBehind) {
    auto* scripts = CExternScriptMgr::GetInstance();
    // Registered in the state the manager holds now. A failing chunk renews that state and the
    // function goes with it, so the pcall line has to come before the line that fails.
    lua_register(scripts->state(), "throwingWork", throwingBridgeFunction);
    test::LogFile log;
    runLines({L"lua ok, err = pcall(throwingWork); ksLog(\"caught:\" .. err .. \"|\")",
              L"lua throwingWork()", L"lua ksLog(\"still running|\")"});
    // Both throws are covered, the one caught by pcall and the one that ended its chunk.
    EXPECT_EQ(CountedFailure::alive, 0);
    const auto logged = log.contents();
    // Called by pcall, the function has no script line to name.
    EXPECT_NE(logged.find("caught:the handler failed|"), std::string::npos) << logged;
    EXPECT_NE(logged.find(kLoadError + "throwingWork()'\n is not valid.\n\nerror:\n[string "
                                       "\"\"]:1: the handler failed"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("still running|"), std::string::npos);
}

TEST_F(LuaBridgeTest, AHandlerThatThrowsUnderKsCmdCostsOnlyItsLine) {
    // Puts a throwing handler in the place of the real one, so the picture named below need not
    // exist.
    CCommandMgr::GetInstance()->bindHandler(
        L"bg", [](const CommandCall&) -> CommandResult { throw CountedFailure(); });
    test::LogFile log;
    runLines({L"lua ksCmd(\"bg sky sky.png\") ksLog(\"went on|\")"});
    EXPECT_EQ(CountedFailure::alive, 0);
    const auto logged = log.contents();
    EXPECT_NE(logged.find("command:'bg' failed (the handler failed)"), std::string::npos) << logged;
    EXPECT_NE(logged.find("went on|"), std::string::npos) << logged;
    // The failure ended at the command, so the chunk itself never failed and the Lua state was not
    // renewed.
    EXPECT_EQ(logged.find(kLoadError), std::string::npos) << logged;
}

// ---- system boxes ------------------------------------------------------------------------------------

TEST_F(LuaBridgeTest, SystemMessageAndErrorShowTheTextAndTheStackInGameModeOnly) {
    // One capture spans both runs, so a single text shows what the game displayed and that the
    // editor displayed nothing.
    testing::internal::CaptureStderr();
    runLines(
        {L"lua ksSystemMessage(\"hello\")", L"lua ksSystemError(\"bad\")", L"SystemMessage \"two words\""});
    editorMode();
    runLines({L"lua ksSystemMessage(\"unseen\")", L"SystemError unseen"});
    const auto shown = testing::internal::GetCapturedStderr();
    // The box carries the message first and then the stack, with the script line that was running
    // and its full text.
    EXPECT_NE(shown.find("[Lua message]\nhello\n\n[Stack]\nScript1: main.txt line: 1\ncmd: lua "
                         "ksSystemMessage(\"hello\")\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("[Lua error]\nbad\n\n[Stack]\nScript1: main.txt line: 2\n"), std::string::npos)
        << shown;
    // The plain command drops the quotes from its message, but the stack quotes the line as
    // written. The caption is left open here; only its closing bracket is matched.
    EXPECT_NE(shown.find("] two words\n\n[Stack]\nScript1: main.txt line: 3\ncmd: SystemMessage \"two "
                         "words\"\n"),
              std::string::npos)
        << shown;
    // The word occurs in the editor's lines alone, so its absence from the whole text is proof
    // enough.
    EXPECT_EQ(shown.find("unseen"), std::string::npos) << shown;
}

// ---- the screen ----------------------------------------------------------------------------------------

TEST_F(LuaBridgeTest, KsCmdPutsABackgroundOnTheScreen) {
    // The picture below is 8 by 6, the same 4:3 shape as the window, so a scale of 8 fills it
    // exactly.
    constexpr unsigned kWidth = 64;
    constexpr unsigned kHeight = 48;
    Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "kestrin test");
    Core::texturePool = std::make_unique<ResourcePool<Texture>>();
    sf::Image red;
    red.create(8, 6, sf::Color::Red);
    // saveToFile creates no folders, so the folder must be there first.
    std::filesystem::create_directories(path("Images"));
    ASSERT_TRUE(red.saveToFile(path("Images/red.png").string()));

    runLines({L"lua ksCmd(\"bg sky red.png\")"});
    // Cleared to another colour, so a red pixel can only come from the drawing.
    Core::pRenderWindow->clear(sf::Color::Black);
    CObjMgr::GetInstance()->DrawEntities();
    sf::Texture frame;
    // The texture must be at least as large as the window, or update cannot take the whole frame.
    frame.create(kWidth, kHeight);
    frame.update(*Core::pRenderWindow);
    const auto image = frame.copyToImage();
    EXPECT_EQ(image.getPixel(0, 0), sf::Color::Red);
    // Unscaled, the picture would end at pixel 7, 5; red in the far corner shows that it was
    // stretched over the window.
    EXPECT_EQ(image.getPixel(kWidth - 1, kHeight - 1), sf::Color::Red);

    // The entities go first because they draw with textures from the pool, then the pool, and the
    // window last.
    CObjMgr::CloseInstance();
    Core::texturePool.reset();
    Core::pRenderWindow.reset();
}

} // namespace
