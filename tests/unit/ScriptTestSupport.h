#pragma once
// What the parser tests share: a game state without a window, a main parser on a given text, handlers that
// record the calls the dispatcher makes, a hand-moved clock for the waits, and the log read back as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Script/ParserClock.h"
#include "Utility/NHelper.h"

namespace kst::test {

// One handler call as the dispatcher made it.
struct RecordedCall {
    std::wstring command; // English word
    TokenList tokens;
    std::wstring line;
    bool synchronous = false;
};

inline std::wstring lines(std::initializer_list<const wchar_t*> text) {
    std::wstring joined;
    for (const auto* line : text) {
        joined += line;
        joined += L'\n';
    }
    return joined;
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        *Core::CoreVars() = CoreVarsRecord{};
        Core::InitPreviewNovelState();
        ParserClock::setSource([this] { return m_now; });
        recordEveryCommand();
    }
    void TearDown() override {
        ParserMgr::CloseInstance();
        ParserClock::setSource({});
        *Core::CoreVars() = CoreVarsRecord{};
    }

    // ---- modes ----
    static void gameMode() {
        Core::CoreVars()->gameMode = true;
        Core::CoreVars()->isApplication = true;
    }
    static void editorMode() {
        Core::CoreVars()->gameMode = false;
        Core::CoreVars()->isApplication = false;
    }
    static SysVars& sysVars() { return *Core::SysVars(); }

    // ---- parsers ----
    static std::shared_ptr<Parser> mainParser(const std::wstring& text) {
        return ParserMgr::GetInstance()->CreateMainParser(L"main.txt", text);
    }
    static std::shared_ptr<Parser> subParser(const std::wstring& name, const std::wstring& text) {
        return ParserMgr::GetInstance()->PushNewParser(name, text, ScriptType::SUB);
    }

    // ---- handlers ----
    // Every command records its calls; a test replaces single handlers where it needs an effect.
    void recordEveryCommand() {
        for (const auto& command : CCommandMgr::GetInstance()->getDispatchOrder()) {
            onCommand(command->getEnglishCommand(), [](const CommandCall&) { return CommandResult::None(); });
        }
    }
    void onCommand(const std::wstring& english, std::function<CommandResult(const CommandCall&)> effect) {
        CCommandMgr::GetInstance()->bindHandler(english, [this, english, effect](const CommandCall& call) {
            calls.push_back(RecordedCall{english, call.tokens, call.line, call.synchronous});
            return effect(call);
        });
    }
    // "word: tok tok" for commands, "word: line" for the three text-line commands.
    std::vector<std::wstring> callSummary() const {
        std::vector<std::wstring> summary;
        for (const auto& call : calls) {
            bool textLine = call.command == L"\"" || call.command == L"-\"" || call.command == L"~";
            summary.push_back(call.command + L": " +
                              (textLine ? call.line : NHelper::joinTokens(call.tokens)));
        }
        return summary;
    }

    // ---- time ----
    void advance(int ms) { m_now += std::chrono::milliseconds(ms); }

    std::vector<RecordedCall> calls;

private:
    ParserClock::TimePoint m_now = ParserClock::TimePoint() + std::chrono::hours(1);
};

// The log written to a file of its own; reading it closes the log so that every queued line is there.
class LogFile {
public:
    LogFile() : m_path(std::filesystem::temp_directory_path() / ("kestrin-parser-log-" + uniqueSuffix())) {
        LogMgr::GetInstance()->Open(m_path.wstring());
    }
    ~LogFile() {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    std::string contents() {
        LogMgr::CloseInstance();
        std::ifstream file(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    static std::string uniqueSuffix() {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        auto name = std::string(info->test_suite_name()) + "-" + info->name() + ".txt";
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    }
    std::filesystem::path m_path;
};

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

} // namespace kst::test
