#pragma once
// Scripts run by the engine's own handlers in a small game folder whose settings and command file the
// test gives, with a message-box script to answer questions; `bg` only records, as a marker of how far a
// script got.
#include <gtest/gtest.h>

#include <string>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/MsgBoxMgr/MsgBoxMgr.h"
#include "ScriptTestSupport.h"
#include "unit/GameFolder.h"

namespace kst::test {

class MsgBoxScriptTest : public ScriptTest {
protected:
    MsgBoxScriptTest(const char* settings, const char* commandFile)
        : m_settings(settings), m_commandFile(commandFile) {}

    void SetUp() override {
        game.looseFile("Config/settings.xml", m_settings);
        game.looseFile("Config/commands.xml", m_commandFile);
        ScriptTest::SetUp();
        CCommandMgr::CloseInstance();
        onCommand(L"bg", [](const CommandCall&) { return CommandResult::None(); });
        gameMode();
        CMsgBoxMgr::CloseInstance();
    }
    void TearDown() override {
        CMsgBoxMgr::CloseInstance();
        ScriptTest::TearDown();
        CCommandMgr::CloseInstance();
    }

    void boxScript(const std::wstring& text) {
        game.looseFile("Scripts/msgbox.txt", NHelper::ws2s(text));
        sysVars().msgboxScript = L"msgbox.txt";
    }
    static void frame() {
        ParserMgr::GetInstance()->AutoContScript_ifNeeded();
        Core::RunLineFunctions();
    }
    std::wstring question() { return sysVars().variables.getCurrent()[L"qv_msg_str"].literal; }
    static void answer(const wchar_t* word) { CmdHandlers::ExecuteDialogResult({L"dialogResult", word}); }

    GameFolder game;

private:
    const char* m_settings;
    const char* m_commandFile;
};

} // namespace kst::test
