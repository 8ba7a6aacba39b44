/*
 * Connects the resource pool template to the window, log, settings, parsers and archive streams,
 * so that its header need not include them. The functions mostly forward one call each; the parser
 * lines are used for log output and fall back to -1.
 */
#include "Resources/ResourcePool.h"

#include <SFML/OpenGL.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/StreamLoadMgr.h"

namespace kst::ResourcePoolSupport {

void activateRenderContext() {
    Core::ActivateRenderWindow();
}

// Uploads must have reached the driver before another context may use the texture.
void flushGl() {
    glFlush();
}

void writeLog(const std::wstring& line) {
    LogMgr::GetInstance()->Write(line);
}

void writeLog(const std::wstring& line, bool errorLine) {
    LogMgr::GetInstance()->Write(line, errorLine);
}

bool isGameMode() {
    return Core::isGameMode();
}

bool smoothByDefault() {
    return SysVars::ImageDefaultQuality() == 1;
}

std::wstring normalizedBaseDirectory() {
    return NHelper::normalizeSlashes(NHelper::getBaseDirectory());
}

bool looseFileExists(const std::wstring& path) {
    return NHelper::fileExistsExactCase(path);
}

std::shared_ptr<NStream> archiveStream(const std::wstring& path) {
    return CStreamLoadMgr::GetInstance()->getStream(path);
}

namespace {
// A null parser gives -1, the same answer as having no parsers at all.
int lineOf(const std::shared_ptr<Parser>& parser) {
    return parser ? parser->getCurLine() : -1;
}
bool hasParsers() {
    // HasInstance() is asked first, so GetInstance() is reached only when a manager already
    // exists.
    return ParserMgr::HasInstance() && ParserMgr::GetInstance()->getParserCount() > 0;
}
} // namespace

int mainParserLine() {
    return hasParsers() ? lineOf(ParserMgr::GetInstance()->MainParser()) : -1;
}

int currentParserLine() {
    return hasParsers() ? lineOf(ParserMgr::GetInstance()->CurParser()) : -1;
}

} // namespace kst::ResourcePoolSupport
