// Labels, jumps to other script files and the parameters that a label line declares.
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Script/Parser.h"
#include "Script/ParserTrace.h"

namespace kst {

namespace {

// Only the current word of the label command counts for a search: with a localised word, label lines
// written in English are read past but never found.
std::wstring currentLabelWord() {
    auto command = CCommandMgr::GetInstance()->getCommand(L"bookmark");
    return command ? command->getTokenCommand() : std::wstring(L"bookmark");
}

// A new place in a script starts without the button images and sounds set before it.
void resetButtonDefaults() {
    if (auto* sysVars = Core::SysVars()) {
        sysVars->buttonDefaults.push(ButtonDefaults{L"none", L"none", L"none", L"", L""});
    }
}

std::wstring parameterValue(const std::wstring& argument) {
    if (argument.size() >= 2 && argument[0] == L'\'') {
        return argument.substr(1, argument.size() - 2);
    }
    return argument;
}

} // namespace

// Finding a label used to mean reading the text from its first line on every jump; the index gives the
// same line, stream position and scenario flag at once.
const LabelIndex& Parser::labelIndex() {
    const std::wstring word = currentLabelWord();
    if (!m_labelIndex.isBuilt(word)) {
        m_labelIndex.build(m_infile.str(), word);
    }
    return m_labelIndex;
}

int Parser::GotoBookmark(const std::wstring& name) {
    CheckScriptLoaded();
    m_infile.clear();
    const bool scenarioModeBefore = isScenarioMode();
    pushScenarioMode(false);
    resetButtonDefaults();
    const LabelIndex& index = labelIndex();
    const LabelIndex::Label* label = index.find(name);
    if (!label) {
        // Reading goes on below the jump, so the lines there keep the mode they were read in: the mode
        // at the end of the search would turn every later command into dialogue.
        pushScenarioMode(scenarioModeBefore);
        LogMgr::GetInstance()->Print(
            L"[GotoBookmark] ERROR. BOOKMARK:%s DOES NOT EXIST. restoring script to previous state \n", name);
        JumpToLine(m_readLineNo + 1);
        return -1;
    }
    pushScenarioMode(label->scenarioMode);
    ParserTrace::line(L"\n[GotoBookmark] jumping from line:%i to found bookmark:%s (line:%i)(+refline:%i) \n",
                      m_readLineNo, name, label->line, label->line + m_refLine);
    m_readLineNo = label->line;
    if (!label->parameterNames.empty()) {
        SetScriptVarNames(label->parameterNames);
    }
    m_infile.seekg(static_cast<std::streamoff>(label->nextLineStart));
    return label->line;
}

void Parser::replaceTextForJump(const std::wstring& scriptName, const std::wstring& text) {
    m_scriptName = scriptName;
    m_infile.clear();
    m_infile.str(text);
    m_labelIndex.invalidate();
    m_readLineNo = 0;
    pushScenarioMode(false);
    resetButtonDefaults();
}

void Parser::GoToScript(const std::wstring& scriptName, const std::wstring& labelName) {
    auto& log = *LogMgr::GetInstance();
    SaveCurReadlineTracker();
    std::wstring text;
    if (!NStream::ReadTxtFile(NHelper::baseDirectory() + RES_SCRIPTS.first + scriptName, text)) {
        log.Print(L"ERROR [Parser::GoToScript] FAILED! dest-script:%s, dest-bookmark:%s (COULD NOT READ TXT "
                  L"FILE) \n",
                  scriptName, labelName);
        return;
    }
    replaceTextForJump(scriptName, text);
    int labelLine = 0;
    if (!labelName.empty()) {
        labelLine = GotoBookmark(labelName);
        if (labelLine != -1) {
            log.Print(L"[GoToScript] script jump complete. current_script:%s, bookmark:%s \n", m_scriptName,
                      labelName);
        }
    } else {
        log.Print(L"[GoToScript] script jump complete. current_script:%s \n", m_scriptName);
    }
    if (Core::isGameMode() || getScriptType() != ScriptType::MAIN) {
        m_readLineNo = labelLine > 0 ? labelLine : 0;
    }
    LoadCurReadlineTracker();
}

void Parser::SetScriptVarNames(const TokenList& names) {
    for (const auto& name : names) {
        bool declared = false;
        for (const auto& [known, value] : m_scriptVars) {
            if (known == name) {
                declared = true;
                break;
            }
        }
        if (!declared) {
            m_scriptVars.emplace_back(name, L"");
        }
    }
}

void Parser::PushScriptVarNames(const TokenList& arguments) {
    for (std::size_t i = 0; i < m_scriptVars.size(); ++i) {
        if (i >= arguments.size()) {
            m_scriptVars[i].second = L"undefined";
            LogMgr::GetInstance()->Print(
                L"\nWARNING. [PushScriptVarNames] user did not provide sufficient variables. \n");
            continue;
        }
        m_scriptVars[i].second = parameterValue(arguments[i]);
    }
}

} // namespace kst
