/*
 * Pins down the helper functions for tokens, text, numbers, files and messages, largely through
 * tables of inputs and expected results that print the failing input. The early tests call the
 * helpers directly. The later ones need the fixture further down, which opens a log and creates a
 * main parser, because number warnings depend on the parser's current line and error boxes change
 * the engine's state. Those tests provoke a message first and then read it from the log file or
 * from captured stderr.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "Utility/NHelper.h"
#include "support/SampleGame.h"
#include "support/TempFolder.h"

using namespace kst;

namespace {

// ---- tokens ----------------------------------------------------------------------------------------

struct SplitCase {
    std::wstring line;
    // True keeps a quoted part in one token with its quotes still on; false treats quotes as
    // ordinary characters, so blanks between them split too.
    bool keepQuoted;
    TokenList tokens;
};

TEST(NHelperTest, SplitTokensInBothModes) {
    // Runs of separators give no empty tokens. A quote may open in the middle of a token, but its
    // closing quote ends the token at once: a"b c"d becomes a"b c" and d. A quote left open
    // reaches to the end of the line.
    const SplitCase cases[] = {
        {L"", false, {}},
        {L"   ", false, {}},
        {L"bg  forest\t 100", false, {L"bg", L"forest", L"100"}},
        // The ideographic space, no-break space and the other separators split; letters never do.
        {L"a\u3000b\u00A0c\u2003d\u202Fe\u205Ff\u1680g\v\fh\r\ni",
         false,
         {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i"}},
        {L"\u5F71\u3000\u5149", false, {L"\u5F71", L"\u5149"}},
        {L"say \"two  words\"", false, {L"say", L"\"two", L"words\""}},
        {L"say \"two  words\"", true, {L"say", L"\"two  words\""}},
        {L"a\"b c\"d", true, {L"a\"b c\"", L"d"}},
        {L"x  \u3000 y", true, {L"x", L"y"}},
        {L"\"in\u3000quotes\"", true, {L"\"in\u3000quotes\""}},
        // An escaped quote neither opens nor closes the quoted part.
        {L"\"a \\\" b\" c", true, {L"\"a \\\" b\"", L"c"}},
        {L"w\\\"x y", true, {L"w\\\"x", L"y"}},
        {L"\"open to the end", true, {L"\"open to the end"}},
        {L"\"\"", true, {L"\"\""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NHelper::splitTokens(c.line, c.keepQuoted), c.tokens)
            << NHelper::ws2s(c.line) << " keepQuoted=" << c.keepQuoted;
    }
}

TEST(NHelperTest, JoinTokensPutsNoBlankBeforeTheFirstText) {
    EXPECT_EQ(NHelper::joinTokens({L"a", L"b", L"c"}), L"a b c");
    EXPECT_EQ(NHelper::joinTokens({L"", L"a", L"b"}), L"a b");
    EXPECT_EQ(NHelper::joinTokens({}), L"");
}

TEST(NHelperTest, Unquote) {
    // Quotes come off only as a pair, so a lone quote or a one-sided one is returned unchanged.
    // Inside the pair \" turns into a plain quote. In the last case the pair is removed first,
    // which leaves a backslash with nothing after it, and that is dropped.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"\"a\\\"b\"", L"a\"b"}, {L"\"two words\"", L"two words"},
        {L"\"\"", L""},           {L"\"", L"\""},
        {L"plain", L"plain"},     {L"\"open", L"\"open"},
        {L"close\"", L"close\""}, {L"\"ends in backslash\\\"", L"ends in backslash"},
    };
    for (const auto& [token, expected] : cases) {
        EXPECT_EQ(NHelper::unquote(token), expected) << NHelper::ws2s(token);
    }
}

TEST(NHelperTest, AreNumbers) {
    // A number here is an optional sign, at least one digit, then at most one point with or
    // without further digits: 7. passes, .5 does not. An empty list passes since no token fails,
    // so callers that need a value must check the size themselves. One bad token fails the whole
    // list.
    const std::pair<TokenList, bool> cases[] = {
        {{L"3", L"-2.", L"+0.25"}, true},
        {{L"12", L"7.", L"-0"}, true},
        {{}, true},
        {{L".5"}, false},
        {{L"1e3"}, false},
        {{L"abc"}, false},
        {{L""}, false},
        {{L"+"}, false},
        {{L"1.2.3"}, false},
        {{L" 1"}, false},
        {{L"0x10"}, false},
        {{L"\uFF11"}, false}, // a full-width digit is no number
        {{L"1", L"x"}, false},
    };
    for (const auto& [tokens, expected] : cases) {
        EXPECT_EQ(NHelper::areNumbers(tokens), expected) << NHelper::ws2s(NHelper::joinTokens(tokens));
    }
}

TEST(NHelperTest, FindFirstNumber) {
    EXPECT_EQ(NHelper::findFirstNumber({L"move", L"hero", L"-10", L"20"}), 2);
    EXPECT_EQ(NHelper::findFirstNumber({L"move", L"hero"}), -1);
}

TEST(NHelperTest, ParseColour) {
    using Colour = std::tuple<int, int, int>;
    // Input that does not fit gives black rather than an error. #12GG00 stops at the G and leaves
    // the number 0x12, which lands in the lowest byte, blue. #FFF is not expanded to white, nor
    // read as 0x000FFF, which would give {0, 15, 255}.
    const std::pair<TokenList, Colour> cases[] = {
        {{L"#FF8000"}, {255, 128, 0}},
        {{L"#ff8000"}, {255, 128, 0}},
        {{L"#GG0000"}, {0, 0, 0}},
        {{L"#12GG00"}, {0, 0, 0x12}}, // the leading valid digits only
        {{L"#FFF"}, {0, 0, 0}},
        {{L"10", L"20", L"30"}, {10, 20, 30}},
        {{L"300", L"-1", L"2.9"}, {300, -1, 2}}, // not clamped; reals are cut to integers
        {{L"10", L"20"}, {0, 0, 0}},
        {{L"10", L"x", L"30"}, {0, 0, 0}},
        {{}, {0, 0, 0}},
    };
    for (const auto& [tokens, expected] : cases) {
        EXPECT_EQ(NHelper::parseColour(tokens), expected) << NHelper::ws2s(NHelper::joinTokens(tokens));
    }
}

// ---- text ------------------------------------------------------------------------------------------

TEST(NHelperTest, TrimSpacesTrimsTheSpaceCharacterOnly) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"   ", L""},
        {L"", L""},
        {L"  a b  ", L"a b"},
        {L"\ta\t", L"\ta\t"},
        // The ideographic space separates tokens, but is text to trimSpaces.
        {L"\u3000a\u3000", L"\u3000a\u3000"},
        {L" \u3000 ", L"\u3000"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(NHelper::trimSpaces(text), expected) << NHelper::ws2s(text);
    }
}

TEST(NHelperTest, ReplaceAllContinuesAfterEachReplacement) {
    std::wstring text = L"aaa";
    // The search resumes behind the inserted text. Resuming at its start would find the new a
    // again and never end. An empty search text, as in the last check, matches nothing and leaves
    // the text alone.
    NHelper::replaceAll(text, L"a", L"aa");
    EXPECT_EQ(text, L"aaaaaa");
    EXPECT_EQ(NHelper::replaceAllCopy(L"a\\b\\c", L"\\", L"/"), L"a/b/c");
    EXPECT_EQ(NHelper::replaceAllCopy(L"abc", L"", L"x"), L"abc");
}

TEST(NHelperTest, WidenKeepsEveryByteAsOneCharacter) {
    // The byte 0xE9 must become U+00E9. Where char is signed, widening it without going through
    // unsigned char would give a negative value instead. No UTF-8 decoding happens here.
    EXPECT_EQ(NHelper::widen("a\xE9"), std::wstring(L"a\u00E9"));
}

TEST(NHelperTest, ReadUtf8FileKeepsTheByteOrderMark) {
    test::TempFolder folder;
    auto path = folder / "script.txt";
    test::writeTextFile(path, "\xEF\xBB\xBF\xE6\x97\xA5 1\n");
    std::wstring text;
    ASSERT_TRUE(NHelper::readUtf8File(path.wstring(), text));
    // The three bytes EF BB BF arrive as the single character U+FEFF, so whoever parses the text
    // has to skip it.
    EXPECT_EQ(text, L"\uFEFF\u65E5 1\n");
    EXPECT_FALSE(NHelper::readUtf8File((folder / "missing.txt").wstring(), text));
}

// ---- numbers ---------------------------------------------------------------------------------------

TEST(NHelperTest, ParseIntTruncatesAndSaturates) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // Fractions are cut towards zero, so -3.9 gives -3 and not -4. Values beyond int stop at its
    // limits, but 1e999 in the list below is refused, because it does not even fit a double.
    // Exponents are accepted here although areNumbers rejects them.
    const std::pair<std::wstring, int> numbers[] = {
        {L"42", 42}, {L"+5", 5}, {L"3.9", 3}, {L"-3.9", -3}, {L"7.", 7}, {L"1e20", kMax}, {L"-1e20", kMin},
    };
    for (const auto& [text, expected] : numbers) {
        int value = 0;
        EXPECT_TRUE(NHelper::parseInt(text, value)) << NHelper::ws2s(text);
        EXPECT_EQ(value, expected) << NHelper::ws2s(text);
    }
    for (const wchar_t* text : {L"", L"abc", L" 1", L"1 ", L"0x10", L"+-5", L"+", L"inf", L"nan", L"1e999"}) {
        // The 17 shows that a failed parse leaves the caller's value untouched, so a default set
        // beforehand survives.
        int value = 17;
        EXPECT_FALSE(NHelper::parseInt(text, value)) << NHelper::ws2s(text);
        EXPECT_EQ(value, 17);
    }
}

TEST(NHelperTest, NumbersAreFormattedInTheCLocale) {
    EXPECT_EQ(NHelper::formatFixed(80), L"80.000000");
    EXPECT_EQ(NHelper::formatFixed(-0.5), L"-0.500000");
    EXPECT_EQ(NHelper::formatGeneral(0.1), L"0.1");
    EXPECT_EQ(NHelper::formatGeneral(1234567), L"1.23457e+06");
    double value = 0;
    ASSERT_TRUE(NHelper::parseDouble(L"1.5", value));
    EXPECT_EQ(value, 1.5);
}

TEST(NHelperTest, RandomIntStaysInItsRangeEvenWhenTheBoundsAreSwapped) {
    for (int i = 0; i < 50; ++i) {
        int value = NHelper::randomInt(3, 5);
        EXPECT_GE(value, 3);
        EXPECT_LE(value, 5);
        EXPECT_EQ(NHelper::randomInt(9, 9), 9);
        int swapped = NHelper::randomInt(5, 3);
        EXPECT_GE(swapped, 3);
        EXPECT_LE(swapped, 5);
    }
}

TEST(NHelperTest, ResizeImageNearestPicksTheCoveringSourcePixel) {
    sf::Image source;
    source.create(2, 2);
    source.setPixel(0, 0, sf::Color::Red);
    source.setPixel(1, 0, sf::Color::Green);
    source.setPixel(0, 1, sf::Color::Blue);
    source.setPixel(1, 1, sf::Color::White);
    sf::Image destination;
    destination.create(4, 3);
    // The destination must already have its final size, as that sets the scale. Columns 0 and 1 of
    // 4 fall in source column 0. Row 1 maps to 1 * 2 / 3 = 0 and row 2 to 2 * 2 / 3 = 1; rounding
    // to the nearest row would wrongly move row 1 down.
    NHelper::resizeImageNearest(source, destination);
    EXPECT_EQ(destination.getPixel(0, 0), sf::Color::Red);
    EXPECT_EQ(destination.getPixel(1, 0), sf::Color::Red);
    EXPECT_EQ(destination.getPixel(2, 0), sf::Color::Green);
    EXPECT_EQ(destination.getPixel(3, 1), sf::Color::Green); // row 1 of 3 lies in source row 0
    EXPECT_EQ(destination.getPixel(0, 2), sf::Color::Blue);
    EXPECT_EQ(destination.getPixel(3, 2), sf::Color::White);
}

TEST(NHelperTest, FileExistsExactCase) {
    test::TempFolder folder;
    test::writeTextFile(folder / "BG.png", "x");
    EXPECT_TRUE(NHelper::fileExistsExactCase((folder / "BG.png").wstring()));
    // Holds on file systems that ignore case as well, where a plain existence check would find
    // BG.png under this name.
    EXPECT_FALSE(NHelper::fileExistsExactCase((folder / "bg.png").wstring()));
}

TEST(NHelperTest, FormatCurrentTimeUsesStrftime) {
    std::wstring year = NHelper::formatCurrentTime(L"%Y");
    ASSERT_EQ(year.size(), 4u);
    EXPECT_TRUE(NHelper::areNumbers(year));
    EXPECT_EQ(NHelper::formatCurrentTime(L"literal"), L"literal");
}

// ---- log and message boxes -------------------------------------------------------------------------

class NHelperLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this setting the tests find the box texts on stderr, and the question whether to
        // end test play is answered with yes. The parser gets three lines so that tests can move
        // between them.
        setenv("KESTRIN_DIALOGS", "yes", 1);
        ASSERT_TRUE(LogMgr::GetInstance()->Open(m_log.wstring()));
        ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"a\nb\nc\n");
    }
    // The log, the parser and the window are global and would carry over into the next test. They
    // go before m_folder is destroyed, so the log file is no longer open by then.
    void TearDown() override {
        LogMgr::CloseInstance();
        ParserMgr::CloseInstance();
        Core::pRenderWindow.reset();
    }
    std::string logText() {
        // Closing the log first makes the file complete before it is read. Call this last in a
        // test, since the log is not opened again.
        LogMgr::CloseInstance();
        return test::readTextFile(m_log);
    }
    static int count(const std::string& text, const std::string& part) {
        int found = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++found;
        }
        return found;
    }

    // Must stay above m_log: members are initialised in order of declaration, and m_log is built
    // from this folder.
    test::TempFolder m_folder;
    std::filesystem::path m_log = m_folder / "debug.txt";
};

TEST_F(NHelperLogTest, NumberWarningIsLoggedOncePerMainParserLine) {
    auto main = ParserMgr::GetInstance()->MainParser();
    main->setCurLine(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(NHelper::areNumbers(TokenList{L"abc"}));
    }
    EXPECT_FALSE(NHelper::areNumbers(TokenList{L""})); // empty: false without a warning
    main->setCurLine(2);
    EXPECT_FALSE(NHelper::areNumbers(TokenList{L"abc"}));
    EXPECT_FALSE(NHelper::areNumbers(TokenList{L"def"}));
    EXPECT_EQ(count(logText(), "WARNING. TOKEN NOT A NUMBER \n"), 2);
}

TEST_F(NHelperLogTest, SystemMessageHasItsCaptionOnlyWithAWindow) {
    testing::internal::CaptureStderr();
    NHelper::SystemMessage("no window yet");
    Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(32, 32), "kestrin test");
    NHelper::SystemMessage("with a window");
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("[] no window yet"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[Kestrin System Message] with a window"), std::string::npos) << shown;
}

TEST_F(NHelperLogTest, ErrorBoxDuringTestPlayOffersToEndIt) {
    Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(32, 32), "kestrin test");
    Core::InitPreviewNovelState();
    Core::pushNovelStateCopy(); // the test play copy
    auto* vars = Core::CoreVars();
    vars->isApplication = false;
    vars->gameMode = true;
    auto main = ParserMgr::GetInstance()->MainParser();
    // Set to running so that the PARSE_STOP expected below can come only from the error box.
    main->setParserState(ParserState::PARSE_CONT);

    testing::internal::CaptureStderr();
    NHelper::EngineErrorBox("ERROR. broken");
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("[Kestrin ERROR] ERROR. broken\n\nテストプレイを終了しますか?"), std::string::npos)
        << shown;
    EXPECT_FALSE(vars->gameMode);
    EXPECT_EQ(vars->engineState, EngineState::ENGINE_TESTPLAY_EXIT);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_STOP);
    // The box only requests the end: mode, engine state and parser change at once, but the copied
    // novel state stays on the stack. An error can be raised while code still works on that state,
    // so it is removed later by RunLineFunctions, which brings the count from 2 to 1.
    EXPECT_EQ(Core::NovelStateCount(), 2);

    // Test play itself ends in a later frame's line functions.
    Core::RunLineFunctions();
    EXPECT_EQ(Core::NovelStateCount(), 1);
}

TEST_F(NHelperLogTest, ErrorBoxOutsideTestPlayOnlyInforms) {
    Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(32, 32), "kestrin test");
    Core::InitPreviewNovelState();
    auto* vars = Core::CoreVars();
    // In the player there is no editor to return to, so the box asks nothing and the game mode
    // stays on.
    vars->isApplication = true;
    vars->gameMode = true;
    testing::internal::CaptureStderr();
    NHelper::EngineErrorBox("ERROR. in the player");
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("[Kestrin ERROR] ERROR. in the player\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("テストプレイ"), std::string::npos) << shown;
    EXPECT_TRUE(vars->gameMode);
    EXPECT_EQ(vars->engineState, EngineState::ENGINE_NORMAL);
}

} // namespace
