#include "Utility/NHelper.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <SFML/Graphics/RenderWindow.hpp>

#include <kestrin/platform/Platform.h>

#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "Interface/DLL.h"
#include "Utility/Utf8.h"

namespace kst {

const std::string& getEngineVersion() {
    static const std::string version = "7.1.0";
    return version;
}

const std::wstring& getEngineVersionW() {
    static const std::wstring version = NHelper::s2ws(getEngineVersion());
    return version;
}

namespace NHelper {

namespace {
std::wstring& baseDirectorySlot() {
    static std::wstring directory;
    return directory;
}
} // namespace

void setBaseDirectory(const std::wstring& directory) {
    baseDirectorySlot() = directory;
}
const std::wstring& baseDirectory() {
    return baseDirectorySlot();
}

std::wstring s2ws(const std::string& utf8) {
    return utf8::decode(utf8);
}
std::string ws2s(const std::wstring& wide) {
    return utf8::encode(wide);
}

bool readUtf8File(const std::wstring& path, std::wstring& text) {
    std::ifstream file(ws2s(path), std::ios::binary);
    if (!file) {
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    text = s2ws(bytes);
    return true;
}

void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) {
        return;
    }
    for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::wstring replaceAllCopy(std::wstring text, const std::wstring& from, const std::wstring& to) {
    replaceAll(text, from, to);
    return text;
}

bool parseDouble(const std::wstring& text, double& value) {
    std::string narrow = ws2s(text);
    if (narrow.empty()) {
        return false;
    }
    // strtod follows LC_NUMERIC; the engine never changes it from "C", and a host that does would
    // only shift the decimal point, which the check below then rejects.
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(narrow.c_str(), &end);
    if (end != narrow.c_str() + narrow.size() || errno == ERANGE || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

void debugOutputA(const std::string& text) {
    if (platform::debuggerAttached()) {
        platform::debuggerOutput(text);
    }
}

void debugOutputW(const std::wstring& text) {
    debugOutputA(ws2s(text));
}

namespace {
platform::WindowHandle renderWindowHandle() {
    return Core::pRenderWindow ? Core::pRenderWindow->getSystemHandle() : 0;
}

bool inEditorTestPlay() {
    const auto* vars = Core::CoreVars();
    return !vars->isApplication && vars->gameMode;
}

// The answer Yes to an error box during test play: the editor gets its scene back at once, and the
// return to the edited line happens in a later frame, outside the code that logged the error.
void endTestPlayFromErrorBox() {
    Core::CoreVars()->gameMode = false;
    Core::CoreVars()->engineState = EngineState::ENGINE_TESTPLAY_EXIT;
    if (ParserMgr::HasInstance()) {
        if (auto parser = ParserMgr::GetInstance()->CurParser()) {
            parser->setParserState(ParserState::PARSE_STOP);
        }
    }
    Core::AddLineFunction([] { DLL::GetInstance()->setGameMode(false); });
}
} // namespace

void SystemMessage(const std::string& text) {
    platform::MessageBoxRequest request;
    request.text = text;
    if (auto owner = renderWindowHandle()) {
        request.caption = "Kestrin System Message";
        request.owner = owner;
    }
    platform::messageBox(request);
}

void EngineErrorBox(const std::string& text) {
    platform::MessageBoxRequest request;
    request.text = text;
    auto owner = renderWindowHandle();
    if (!owner) {
        platform::messageBox(request);
        return;
    }
    request.owner = owner;
    request.caption = "Kestrin ERROR";
    if (!inEditorTestPlay()) {
        platform::messageBox(request);
        return;
    }
    request.text = ws2s(s2ws(text) + L"\n\nテストプレイを終了しますか?");
    request.buttons = platform::MessageBoxButtons::YesNo;
    request.topmost = true;
    if (platform::messageBox(request) == platform::MessageBoxAnswer::Yes) {
        endTestPlayFromErrorBox();
    }
}

} // namespace NHelper
} // namespace kst
