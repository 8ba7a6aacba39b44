// `open`: a web address or a document of the game, handed to the desktop. A script line must never be
// able to start a program or reach a file outside the game, so every other target is refused. Starting a
// program takes milliseconds, longer than a frame may wait: it is done in the background.
#include <filesystem>
#include <system_error>

#include <kestrin/platform/Platform.h>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Utility/BackgroundWork.h"

namespace kst::CmdHandlers {

namespace {

namespace fs = std::filesystem;

bool hasControlCharacter(const std::wstring& text) {
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// A scheme is letters, digits, "+", "-" or "." before the first ":" (which a relative path never has).
bool hasScheme(const std::wstring& target) {
    const auto colon = target.find(L':');
    if (colon == std::wstring::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const wchar_t c = target[i];
        const bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                             (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
    auto inner = path.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++inner) {
        if (part->empty()) {
            continue; // the trailing separator of a folder
        }
        if (inner == path.end() || *inner != *part) {
            return false;
        }
    }
    return true;
}

// The absolute path of a regular file of the game, after every link is followed; empty when refused.
std::string gameFilePath(const std::wstring& target) {
    const fs::path relative(NHelper::ws2s(target));
    if (relative.is_absolute()) {
        return {};
    }
    std::error_code error;
    const fs::path game = fs::canonical(
        NHelper::ws2s(NHelper::baseDirectory().empty() ? L"." : NHelper::baseDirectory()), error);
    if (error) {
        return {};
    }
    const fs::path real = fs::canonical(game / relative, error);
    if (error || !fs::is_regular_file(real, error) || !isWithin(real, game)) {
        return {};
    }
    return real.string();
}

// What xdg-open receives, or empty for a target that is refused.
std::string desktopTarget(const std::wstring& target) {
    if (target.empty() || target[0] == L'-' || hasControlCharacter(target)) {
        return {};
    }
    for (const wchar_t* passed : {L"http://", L"https://", L"mailto:"}) {
        if (NHelper::startsWith(target, passed)) {
            return NHelper::ws2s(target);
        }
    }
    if (NHelper::startsWith(target, L"www.")) {
        return "http://" + NHelper::ws2s(target);
    }
    if (hasScheme(target)) {
        return {};
    }
    return gameFilePath(target);
}

} // namespace

void ExecuteOpen(const TokenList& tokens) {
    if (!Core::isGameMode() || tokens.size() < 2) {
        return;
    }
    const std::wstring target = NHelper::unquote(tokens[1]);
    const std::string opened = desktopTarget(target);
    if (opened.empty()) {
        LogMgr::GetInstance()->Print(L"WARNING. [ExecuteOpen] target refused: %s \n", target);
        return;
    }
    BackgroundWork::GetInstance()->push([opened, target] {
        if (!platform::openWithDesktop(opened)) {
            LogMgr::GetInstance()->Print(L"WARNING. [ExecuteOpen] xdg-open could not be started for: %s \n",
                                         target);
        }
    });
}

} // namespace kst::CmdHandlers
