/*
 * Checks how the command registry turns the words of a script line into commands, in English or in
 * the language chosen by the settings. A test first writes its settings and command files into a
 * temporary game folder, then asks for the registry, which reads them while it is being built.
 * Lines are then matched against the dispatch order and the English word of the hit is compared.
 * The registry is one shared instance, so it is closed after each test to let the next one build
 * its own from new files. The last tests use single commands without any registry.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "Utility/NHelper.h"

using namespace kst;

namespace {

namespace fs = std::filesystem;

const fs::path kCommandFixture = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "fixtures" / "commands_jap.xml";

// A game folder with "Config/settings.xml" (and the fixture command file when asked); the registry
// reads both from the base directory.
class GameFolder {
public:
    // Makes a folder of its own for each test and points the process-wide base directory at it, so
    // this must happen before the registry is built.
    GameFolder() {
        std::string pattern = (fs::temp_directory_path() / "kestrin-commands-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, which is why the pattern
        // is a modifiable string. On failure m_root stays empty and the base directory is left as
        // it was.
        if (mkdtemp(pattern.data()) != nullptr) {
            m_root = pattern;
            fs::create_directories(m_root / "Config");
            NHelper::setBaseDirectory(NHelper::s2ws(m_root.string() + "/"));
        }
    }
    ~GameFolder() {
        // With an error code remove_all reports a failed removal instead of throwing, since an
        // exception leaving a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    // Two copies would own the same folder, and the first one destroyed would remove it under the
    // other.
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    // The text goes into the element as it stands, so the caller supplies complete attributes with
    // their quotes, such as lang="jap".
    void writeSettings(const std::string& settingsAttributes) const {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before a registry reads it.
        std::ofstream(m_root / "Config" / "settings.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Marrowind>\n<Settings " << settingsAttributes
            << " />\n</Marrowind>\n";
    }
    // The target name has to agree with the CommandFile attribute the tests write. copy_file
    // throws if the target already exists, so call this once per folder.
    void addCommandFixture() const { fs::copy_file(kCommandFixture, m_root / "Config" / "commands.xml"); }

    // Parses the file afresh, so it sees what the registry has saved. A missing file, element or
    // attribute gives an empty string, the same as an empty attribute.
    std::string settingsAttribute(const char* name) const {
        pugi::xml_document document;
        document.load_file((m_root / "Config" / "settings.xml").c_str());
        return document.child("Marrowind").child("Settings").attribute(name).value();
    }

private:
    fs::path m_root;
};

// Each test has its own folder and builds the registry itself, because the files must be in place
// before the first GetInstance.
class CommandMgrTest : public ::testing::Test {
protected:
    // Runs before m_folder is destroyed, so the registry is closed while its files still exist.
    void TearDown() override { CCommandMgr::CloseInstance(); }

    // The registry with the fixture's Japanese words.
    CCommandMgr* localised() {
        m_folder.writeSettings("lang=\"jap\" CommandFile=\"commands.xml\"");
        m_folder.addCommandFixture();
        return CCommandMgr::GetInstance();
    }

    // The English word of the first command that accepts the tokens, as the dispatcher finds it.
    static std::wstring dispatch(const TokenList& tokens) {
        // The order decides when several commands could accept a line, so the walk stops at the
        // first hit.
        for (const auto& command : CCommandMgr::GetInstance()->getDispatchOrder()) {
            if (command->Matches(tokens)) {
                return command->getEnglishCommand();
            }
        }
        return L"(none)";
    }

    GameFolder m_folder;
};

// Pads the word with "x" until the line has count tokens, the word included: line(L"move2", 4)
// gives move2 x x x. A count of 0 or 1 leaves the word alone.
TokenList line(const std::wstring& word, std::size_t count) {
    TokenList tokens{word};
    while (tokens.size() < count) {
        tokens.push_back(L"x");
    }
    return tokens;
}

// Used only in failure messages, to show which line of a table went wrong.
std::string describe(const TokenList& tokens) {
    std::string text;
    for (const auto& token : tokens) {
        text += NHelper::ws2s(token) + " ";
    }
    return text;
}

// The expected value is the English word of the command, or "(none)" when no command may accept
// the line.
struct MatchCase {
    TokenList tokens;
    std::wstring expected;
};

// Token counts include the command word. bg takes three or four tokens, so bg0 passes with three
// while five tokens, or bg with two, find nothing. A suffix is accepted after the localised word
// as well as the English one.
TEST_F(CommandMgrTest, DispatchFindsTheCommandOfLocalisedEnglishAndSuffixedWords) {
    localised();
    const std::vector<MatchCase> cases = {
        {{L"待つ"}, L"wait"},
        {{L"wait"}, L"wait"},
        {line(L"wait", 3), L"wait"},
        {{L"wait2"}, L"(none)"}, // wait has no suffix
        {{L"hold"}, L"(none)"},  // a word of another language
        {{L"Wait"}, L"(none)"},  // words are case-sensitive
        {line(L"move2", 4), L"move"},
        {line(L"移動2", 4), L"move"},
        {line(L"移動", 4), L"move"}, // the localised word is cut at its first space
        {line(L"移動", 3), L"(none)"},
        {line(L"bg0", 3), L"bg"},
        {line(L"背景0", 3), L"bg"},
        {line(L"bg", 4), L"bg"},
        {line(L"bg0", 5), L"(none)"},
        {line(L"bg", 2), L"(none)"},
        {line(L"フェードイン", 2), L"fadein"}, // the last matching entry wins
        {line(L"ふぇーど", 2), L"(none)"},
        {line(L"button0", 5), L"button"},
        {line(L"sysButton0", 5), L"sysButton"}, // shares the limits and suffix of button
        {line(L"sysButton", 4), L"(none)"},
        {line(L"textbox", 9), L"textbox"},
        {line(L"textbox", 11), L"(none)"},
        {line(L"screen", 4), L"screen"},
        {line(L"script_fin", 2), L"(none)"},
        {{L"continueRead"}, L"continueRead"},
        {line(L"continueRead", 2), L"(none)"},
        {{L"bookmark"}, L"bookmark"},
        {line(L"bookmark", 7), L"bookmark"},
        {line(L"imageQuality", 3), L"imageQuality"},
        {line(L"imageQuality", 2), L"(none)"},
        {{L"noSuchCommand"}, L"(none)"},
        {{L"無い"}, L"(none)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dispatch(c.tokens), c.expected) << describe(c.tokens);
    }
}

// Text lines need no space after their mark, so the start of the first token decides. "~wait"
// therefore belongs to "~" and not to wait, and a lone "-" is too short for the mark that begins
// with it.
TEST_F(CommandMgrTest, TextLinesMatchByPrefixInTheirOrder) {
    localised();
    const std::vector<MatchCase> cases = {
        {{L"\"Hello", L"there\""}, L"\""},
        {{L"\""}, L"\""},
        {{L"「こんにちは」"}, L"\""}, // the localised word of the quoted line
        {{L"-\"and", L"more\""}, L"-\""},
        {{L"-\""}, L"-\""},
        {{L"~wait"}, L"~"},
        {{L"~"}, L"~"},
        {{L"-"}, L"(none)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dispatch(c.tokens), c.expected) << describe(c.tokens);
    }
    // With no tokens there is no first word to look at, and the matcher has to answer false.
    EXPECT_FALSE(CCommandMgr::GetInstance()->getCommand(L"\"")->MatchPrefix({}));
}

// An empty word would let the prefix matcher take every line and "0" start a cg.
TEST_F(CommandMgrTest, EmptyLocalisedWordsAreRefusedAndTheEnglishWordStays) {
    auto* registry = localised();
    // The current word is still the English one, because the empty localised word did not replace
    // it.
    EXPECT_EQ(registry->getCommand(L"cg")->getTokenCommand(), L"cg");
    EXPECT_EQ(registry->getCommand(L"~")->getTokenCommand(), L"~"); // " 波" is empty before its space
    EXPECT_EQ(dispatch({L"anything"}), L"(none)");
    EXPECT_EQ(dispatch(line(L"0", 6)), L"(none)");
    EXPECT_EQ(dispatch(line(L"cg0", 6)), L"cg");
}

// Display strings are looked up by a section and a name joined with an underscore, as in Types_cg.
// An unknown key gives an empty string.
TEST_F(CommandMgrTest, StringsAndTypeKeywordsComeFromTheCommandFile) {
    auto* registry = localised();
    EXPECT_EQ(registry->getDisplayString(L"Msg_endGame"), L"ゲームを終了しますか？"); // the first entry wins
    EXPECT_EQ(registry->getDisplayString(L"Msg_saveOverwrite"), L"");
    EXPECT_EQ(registry->getDisplayString(L"Msg_missing"), L"");
    EXPECT_EQ(registry->getDisplayString(L"CmdOptions_else"), L"それ以外");
    EXPECT_EQ(registry->getDisplayString(L"CmdOptions_left.right"), L"左右");
    EXPECT_EQ(registry->getDisplayString(L"Types_cg"), L"立ち絵");

    EXPECT_EQ(registry->getTypeKeyword(NType::ALL), L"全部");
    EXPECT_EQ(registry->getTypeKeyword(NType::BACKGROUND), L""); // not in the file
    EXPECT_EQ(registry->findTypeByKeyword(L"立ち絵"), NType::CHARACTER);
    // Only the localised keywords name kinds.
    EXPECT_EQ(registry->findTypeByKeyword(L"cg"), NType::UNDEFINED);
    // The key of a display string is not itself a keyword.
    EXPECT_EQ(registry->findTypeByKeyword(L"Types_cg"), NType::UNDEFINED);
    // BACKGROUND has an empty keyword here, so an empty search must be turned away before it can
    // match such a kind.
    EXPECT_EQ(registry->findTypeByKeyword(L""), NType::UNDEFINED);
}

// The default is used at once as well as saved: the Japanese word already works in the registry
// that found the language empty.
TEST_F(CommandMgrTest, EmptyLanguageBecomesJapaneseAndIsWrittenBack) {
    m_folder.writeSettings("lang=\"\" CommandFile=\"commands.xml\"");
    m_folder.addCommandFixture();
    CCommandMgr::GetInstance();
    EXPECT_EQ(m_folder.settingsAttribute("lang"), "jap");
    EXPECT_EQ(dispatch({L"待つ"}), L"wait");
}

// The attribute is absent rather than empty, and no command file was copied, so the language is
// saved without one.
TEST_F(CommandMgrTest, MissingLanguageIsCreatedAsJapanese) {
    m_folder.writeSettings("CommandFile=\"commands.xml\"");
    CCommandMgr::GetInstance();
    EXPECT_EQ(m_folder.settingsAttribute("lang"), "jap");
}

// The same fixture holds words for several languages. Only those of the chosen one are taken, so
// "hold" now means wait and the Japanese word means nothing.
TEST_F(CommandMgrTest, AnotherLanguageKeepsItsOwnWords) {
    m_folder.writeSettings("lang=\"eng\" CommandFile=\"commands.xml\"");
    m_folder.addCommandFixture();
    CCommandMgr::GetInstance();
    EXPECT_EQ(dispatch({L"hold"}), L"wait");
    EXPECT_EQ(dispatch({L"待つ"}), L"(none)");
    EXPECT_EQ(m_folder.settingsAttribute("lang"), "eng");
}

// A command file that cannot be found leaves the English words working, and the language is still
// written back.
TEST_F(CommandMgrTest, WithoutCommandFileOnlyEnglishWordsAndEmptyKeywords) {
    m_folder.writeSettings("lang=\"\" CommandFile=\"missing.xml\"");
    auto* registry = CCommandMgr::GetInstance();
    EXPECT_EQ(dispatch({L"wait"}), L"wait");
    EXPECT_EQ(dispatch({L"待つ"}), L"(none)");
    EXPECT_EQ(registry->getTypeKeyword(NType::ALL), L"");
    EXPECT_EQ(m_folder.settingsAttribute("lang"), "jap");
}

// The folder has an empty Config directory here, and the registry must still come up with its
// English words.
TEST_F(CommandMgrTest, WithoutSettingsFileOnlyEnglishWords) {
    auto* registry = CCommandMgr::GetInstance();
    EXPECT_EQ(dispatch({L"wait"}), L"wait");
    EXPECT_EQ(registry->getDisplayString(L"Msg_endGame"), L"");
    EXPECT_EQ(registry->findTypeByKeyword(L"全部"), NType::UNDEFINED);
}

// Slots follow the order of registration and dispatch has an order of its own, so an index into
// one says nothing about the other: macro is slot 10, while bgm is fourth in dispatch.
TEST_F(CommandMgrTest, EveryCommandHasOneSlotAndOneDispatchPlace) {
    auto* registry = CCommandMgr::GetInstance();
    const auto& order = registry->getDispatchOrder();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(CCommandMgr::kCommandCount));
    EXPECT_EQ(order.front()->getEnglishCommand(), L"\"");
    EXPECT_EQ(order[3]->getEnglishCommand(), L"bgm");
    EXPECT_EQ(order.back()->getEnglishCommand(), L"bookmark");
    EXPECT_EQ(registry->getCommandSlot(10)->getEnglishCommand(), L"macro");
    EXPECT_EQ(registry->getCommandSlot(113)->getEnglishCommand(), L"createDummyCG");
    EXPECT_EQ(registry->getCommandSlot(114), nullptr);
    for (int registration = 0; registration < CCommandMgr::kCommandCount; ++registration) {
        const auto slot = registry->getCommandSlot(registration);
        ASSERT_NE(slot, nullptr) << registration;
        // The lookup by word must lead back to the same object, which fails if two slots share an
        // English word.
        EXPECT_EQ(registry->getCommand(slot->getEnglishCommand()), slot);
    }
}

TEST_F(CommandMgrTest, HandlersGetTheLineAndBuiltInBindingsSurviveARebuild) {
    auto* registry = CCommandMgr::GetInstance();
    TokenList seenTokens;
    std::wstring seenLine;
    bool seenSync = false;
    // The handler writes to locals of this test, so it must not be run once the test has ended.
    EXPECT_TRUE(registry->bindHandler(L"lua", [&](const CommandCall& call) {
        seenTokens = call.tokens;
        seenLine = call.line;
        seenSync = call.synchronous;
        return CommandResult::Line(7);
    }));
    // An unknown word is reported by the return value and adds no command.
    EXPECT_FALSE(registry->bindHandler(L"noSuchCommand", nullptr));

    const TokenList tokens{L"lua", L"print(1)"};
    const std::wstring text = L"lua print(1)";
    const auto result = registry->getCommand(L"lua")->Execute({tokens, text, true});
    EXPECT_EQ(result.kind, CommandResult::Kind::LINE);
    EXPECT_EQ(result.value, 7);
    EXPECT_EQ(seenTokens, tokens);
    EXPECT_EQ(seenLine, text);
    EXPECT_TRUE(seenSync);

    // A command without its handler does nothing.
    registry->bindHandler(L"wait", nullptr);
    const auto unbound = registry->getCommand(L"wait")->Execute({{L"wait"}, L"wait"});
    EXPECT_EQ(unbound.kind, CommandResult::Kind::NONE);
    EXPECT_FALSE(registry->getCommand(L"wait")->hasHandler());

    // A rebuilt registry binds its built-in handlers again.
    CCommandMgr::CloseInstance();
    // Ask for the instance again here, since the pointer taken at the start belongs to the closed
    // registry.
    EXPECT_TRUE(CCommandMgr::GetInstance()->getCommand(L"bookmark")->hasHandler());
    EXPECT_TRUE(CCommandMgr::GetInstance()->getCommand(L"imageQuality")->hasHandler());
}

struct LimitCase {
    int min;
    int max;
    std::size_t count;
    bool matches;
};

// The limits count the command word too, so {3, 4} means the word and two or three arguments. With
// -1 as minimum even the maximum is ignored, which is why 12 tokens pass a maximum of 3.
TEST(NovelCommandTest, TokenLimits) {
    const std::vector<LimitCase> cases = {
        {1, 0, 1, true},   {1, 0, 2, false}, // 0 as maximum: exactly the minimum
        {2, -1, 1, false}, {2, -1, 9, true}, // no upper limit
        {3, 4, 2, false},  {3, 4, 3, true},   {3, 4, 4, true},
        {3, 4, 5, false},  {-1, -1, 1, true}, {-1, 3, 12, true}, // -1 as minimum: no count test at all
    };
    for (const auto& c : cases) {
        NovelCommand command(L"cmd", {}, c.min, c.max, true);
        EXPECT_EQ(command.Matches(line(L"cmd", c.count)), c.matches)
            << c.min << " " << c.max << " " << c.count;
    }
}

// The localised word becomes the current one while the English word stays valid, and the suffix
// forms follow the same order.
TEST(NovelCommandTest, AcceptedWordsInOrderCurrentEnglishThenSuffixForms) {
    NovelCommand command(L"move", {L"2"}, 4, -1, true);
    command.UpdateCommandToken(L"移動");
    const std::vector<std::wstring> expected = {L"移動", L"move", L"移動2", L"move2"};
    EXPECT_EQ(command.getAcceptedTokens(), expected);
    EXPECT_EQ(command.getMaxTokens(), -1);

    // The copy takes limits, suffixes and whole-word matching from the other command but builds
    // its accepted words from its own name, so sysMove2 matches at the minimum of four tokens.
    NovelCommand copy(L"sysMove", command);
    EXPECT_EQ(copy.getMinTokens(), 4);
    EXPECT_EQ(copy.getSuffixes(), command.getSuffixes());
    EXPECT_TRUE(copy.isWholeToken());
    EXPECT_TRUE(copy.Matches(line(L"sysMove2", 4)));
}

} // namespace
