/*
 * Turns script-held settings into volumes from 0 to 100 and tells when skipping mutes sound. The
 * four named settings share one lookup, which falls back to a fixed volume, while variableVolume
 * reports failure so that its caller can choose another volume. Values are looked up anew on each
 * call.
 */
#include "80.Obj/Sound/AudioVolumes.h"

#include <algorithm>
#include <set>

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"

namespace kst::AudioVolumes {

namespace {

constexpr float kFull = 100.0f;

void warnOnce(const std::wstring& name, const std::wstring& text) {
    static std::set<std::wstring> warned;
    if (warned.insert(name).second) {
        LogMgr::GetInstance()->Print(
            L"WARNING. volume variable:%s holds:'%s', which is not a number. read as 0 \n", name, text);
    }
}

float setting(const wchar_t* name) {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return kFull;
    }
    const auto& table = sysVars->variables.getCurrent();
    auto found = table.find(name);
    if (found == table.end()) {
        return kFull;
    }
    double value = 0.0;
    // The stored literal may carry quotes, so they are taken off before parsing; the warning shows
    // the text as stored.
    if (!NHelper::parseDouble(NHelper::unquote(found->second.literal), value)) {
        warnOnce(name, found->second.literal);
        return 0.0f;
    }
    return clamp(static_cast<float>(value));
}

} // namespace

float clamp(float volume) {
    return std::clamp(volume, 0.0f, kFull);
}

float master() {
    return setting(QV_SYS_MASTER_VOLUME);
}
float music() {
    return setting(QV_SYS_BGM_VOLUME);
}
float effects() {
    return setting(QV_SYS_SFX_VOLUME);
}
float voices() {
    return setting(QV_SYS_VOICE_VOLUME);
}

// Looked up in the table itself: a name that is no variable must not log a line every update.
bool variableVolume(const std::wstring& name, float& volume) {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return false;
    }
    const auto& table = sysVars->variables.getCurrent();
    auto found = table.find(name);
    double value = 0.0;
    if (found == table.end() || !NHelper::parseDouble(NHelper::unquote(found->second.literal), value)) {
        return false;
    }
    // The fraction is cut off before clamping: 79.9 becomes 79 and 150 becomes 100. When the
    // function returns false, the caller's volume stays untouched.
    volume = clamp(static_cast<float>(static_cast<int>(value)));
    return true;
}

bool isCurParserWaiting() {
    auto* parsers = ParserMgr::GetInstance();
    // No parser counts as waiting, so mutedBySkipping does not mute sound when no script is being
    // read.
    if (parsers->getParserCount() == 0) {
        return true;
    }
    switch (parsers->CurParser()->getParserState()) {
    case ParserState::PARSE_CONT:
    case ParserState::PARSE_FIN:
    case ParserState::PARSE_SCRIPT_FIN:
        return false;
    default:
        return true;
    }
}

bool mutedBySkipping() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->TextReadMethod == 2 && !isCurParserWaiting();
}

} // namespace kst::AudioVolumes
