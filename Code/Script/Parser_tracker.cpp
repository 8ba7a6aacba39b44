// The main parser's record of the lines read in game mode, kept per script in the global file, and the
// end of skipping at the first line not read before.
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/VarParser/GlobalVarsFile.h"
#include "Core.h"
#include "NovelState.h"
#include "Script/Parser.h"
#include "Script/ParserTrace.h"

namespace kst {

namespace {

constexpr int kSkipReadTextOnly = 1;
constexpr int kReadMethodNormal = 0;
constexpr int kReadMethodSkip = 2;

} // namespace

void Parser::TrackReadLine() {
    if (!Core::isGameMode() || m_parserIndex != 0) {
        return;
    }
    const int line = m_readLineNo;
    if (m_readRanges.empty()) {
        LoadCurReadlineTracker();
        if (m_readRanges.empty()) {
            m_readRanges.emplace(line, line);
        }
    }
    const auto position = ReadLineTracker::locate(m_readRanges, line);
    endSkippingAtUnreadLine(line, position);
    ReadLineTracker::record(m_readRanges, line, position);
}

void Parser::endSkippingAtUnreadLine(int line, const ReadLineTracker::Position& position) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || sysVars->TextReadMethod != kReadMethodSkip ||
        sysVars->textSkipMethod != kSkipReadTextOnly) {
        return;
    }
    if (position.outside) {
        sysVars->TextReadMethod = kReadMethodNormal;
        ParserTrace::line(L"\n...skip fin. out of range (skipmode:%i, s:%s, l:%i) (skiprange:%i~%i) \n",
                          sysVars->textSkipMethod, m_scriptName, line, position.start, position.end);
    } else {
        ParserTrace::line(L"\n...skipping (skipmode:%i, s:%s, l:%i) (skiprange:%i~%i) \n",
                          sysVars->textSkipMethod, m_scriptName, line, position.start, position.end);
    }
}

bool Parser::SaveCurReadlineTracker() {
    if (!Core::CoreVars()->isApplication || m_parserIndex != 0) {
        return false;
    }
    // Ranges never shrink while a script is read, so empty ranges mean nothing was read since the file
    // was last read: writing them would only wipe what earlier sessions recorded.
    if (m_readRanges.empty()) {
        return false;
    }
    pugi::xml_document document;
    if (!GlobalVarsFile::load(document)) {
        return false;
    }
    ReadLineTracker::writeScript(NHelper::childOrNew(document, "ReadTracker"), m_scriptName, m_readRanges);
    if (!GlobalVarsFile::save(document)) {
        return false;
    }
    LogMgr::GetInstance()->Print(L"\n\n[Parser::SaveCurReadlineTracker] SAVED. filename: \"" + m_scriptName +
                                 L"\" \n\n");
    return true;
}

bool Parser::LoadCurReadlineTracker() {
    m_readRanges.clear();
    pugi::xml_document document;
    GlobalVarsFile::load(document);
    if (!ReadLineTracker::readScript(document.child("ReadTracker"), m_scriptName, m_readRanges)) {
        return false;
    }
    LogMgr::GetInstance()->Print(L"\n\n[Parser::LoadCurReadlineTracker] LOADED. filename: \"" + m_scriptName +
                                 L"\" \n\n");
    return true;
}

} // namespace kst
