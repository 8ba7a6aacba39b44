// The commands that talk to the engine rather than to a scene object.
#include <algorithm>
#include <chrono>

#include <pugixml.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/NSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/NStream.h"
#include "Resources/ResourcePool.h"
#include "Resources/StreamLoadMgr.h"
#include "Resources/Texture.h"

namespace kst::CmdHandlers {

namespace {

// The author's text and, below it, where the scripts stand, so that the box says which line sent it.
std::string systemBoxText(const TokenList& tokens) {
    // Reads token 1 without a test, so systemBoxWanted must have passed first.
    std::wstring text = NHelper::unquote(tokens[1]) + L"\n\n";
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() > 0) {
        text += parsers->GetStackDump();
    }
    return NHelper::ws2s(text);
}

bool systemBoxWanted(const TokenList& tokens) {
    return Core::isGameMode() && tokens.size() >= 2;
}

constexpr int kKeepMemory = 1;

// The order of the tests matters: the index is checked before the token is read, and text that is
// no number never reaches parseInt.
bool readNumberToken(const TokenList& tokens, std::size_t index, int& value) {
    return tokens.size() > index && NHelper::areNumbers(tokens[index]) &&
           NHelper::parseInt(tokens[index], value);
}

// Puts the command back together with single spaces: from index 3, `timer t1 500 jump a` gives
// "jump a". A start beyond the last token gives an empty string.
std::wstring joinFrom(const TokenList& tokens, std::size_t first) {
    std::wstring line;
    for (std::size_t i = first; i < tokens.size(); ++i) {
        line += (i > first ? L" " : L"") + tokens[i];
    }
    return line;
}

// Removes each timer of that name; a name that is not there changes nothing.
void removeTimers(std::vector<ScriptTimer>& timers, const std::wstring& name) {
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const ScriptTimer& timer) { return timer.name == name; }),
                 timers.end());
}

void writeVoicePlayType(int type) {
    pugi::xml_document settings;
    if (!NHelper::loadSettingsXml(settings)) {
        return;
    }
    // pugixml answers a missing child with an empty node whose own children are empty too, so one
    // test covers both levels. Without the node nothing is saved; only the attribute is created
    // when absent.
    auto game = settings.child("Marrowind").child("GameSettings");
    if (!game) {
        return;
    }
    NHelper::attributeOrNew(game, "qv_sysVoicePlayType").set_value(type);
    NHelper::saveSettingsXml(settings);
}

} // namespace

void ExecuteSystemMessage(const TokenList& tokens) {
    if (systemBoxWanted(tokens)) {
        NHelper::SystemMessage(systemBoxText(tokens));
    }
}

void ExecuteSystemError(const TokenList& tokens) {
    if (systemBoxWanted(tokens)) {
        NHelper::EngineErrorBox(systemBoxText(tokens));
    }
}

// Prints each pool before and after its release, so the log shows what was dropped. Textures are
// handled before streams, and a missing texture pool skips only its own part.
void ReleaseUnusedMemory(const TokenList& /*tokens*/) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || sysVars->memoryManagementType == kKeepMemory) {
        return;
    }
    auto& log = *LogMgr::GetInstance();
    log.Print(L"\nReleaseUnusedMemory.\n");
    log.Print(L"Current texture pool:\n");
    if (Core::texturePool) {
        Core::texturePool->printPool();
        Core::texturePool->releaseUnusedResources();
    }
    log.Print(L"After release:\n");
    if (Core::texturePool) {
        Core::texturePool->printPool();
    }
    auto* streams = CStreamLoadMgr::GetInstance();
    log.Print(L"\nCurrent stream pool:\n");
    streams->content();
    streams->releaseUnusedStreams();
    log.Print(L"After release:\n");
    streams->content();
    log.Print(L"\n");
}

void ExecuteEndGame(const TokenList& /*tokens*/) {
    auto& log = *LogMgr::GetInstance();
    if (!Core::CoreVars()->isApplication) {
        log.Print(L"[ExecuteEndGame] EDITOR MODE) IGNORING CMD: endGame. \n");
        return;
    }
    log.Print(L"[ExecuteEndGame] APPLICATION MODE) endGame. \n");
    // The flag is set even when no parser is running; a running one is also stopped.
    Core::CoreVars()->gameOver = true;
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() > 0) {
        parsers->CurParser()->setParserState(ParserState::PARSE_STOP);
    }
}

void ExecutePreLoad(const TokenList& tokens) {
    if (Core::CoreVars()->isApplication && tokens.size() >= 2) {
        CStreamLoadMgr::GetInstance()->preload(
            NHelper::normalizeSlashes(NHelper::baseDirectory() + tokens[1]));
    }
}

void ExecuteVoicePlayType(const TokenList& tokens) {
    int type = 0;
    auto* sysVars = Core::SysVars();
    // An unchanged type returns early, so the settings file is not loaded and written again for
    // nothing.
    if (!Core::isGameMode() || !sysVars || !readNumberToken(tokens, 1, type) ||
        type == sysVars->voicePlayType) {
        return;
    }
    // Set in memory first, so the new type holds for this run even when the settings cannot be
    // loaded.
    sysVars->voicePlayType = type;
    writeVoicePlayType(type);
}

void ExecuteTimer(const TokenList& tokens) {
    int duration = 0;
    auto* sysVars = Core::SysVars();
    if (!Core::isGameMode() || !sysVars || tokens.size() < 4 || !readNumberToken(tokens, 2, duration)) {
        return;
    }
    const std::wstring& name = tokens[1];
    // Timers and entities may not share a name: the command is refused while an entity holds it.
    if (auto entity = getEntityWithName(name)) {
        LogMgr::GetInstance()->Print(L"ERROR. (ExecuteTimer) name:'%s' is being used by a %s \n", name,
                                     entity->getNTypeString());
        return;
    }
    // An empty keyword is ruled out, as an empty token would otherwise match it and count as
    // repeat.
    const std::wstring repeatKeyword = CCommandMgr::GetInstance()->getDisplayString(L"CmdOptions_repeat");
    const bool repeat = !repeatKeyword.empty() && tokens[3] == repeatKeyword;
    ScriptTimer timer;
    timer.name = name;
    timer.start = std::chrono::steady_clock::now();
    timer.durationMs = duration;
    // The command begins after the optional keyword. If the keyword is "repeat", `timer t1 1000
    // repeat jump a` keeps "jump a" from index 4; without that word the command starts at index 3.
    timer.command = joinFrom(tokens, repeat ? 4 : 3);
    timer.repeat = repeat;
    // A timer started again under the same name replaces the old one, and its time counts from
    // now.
    removeTimers(sysVars->scriptTimers, name);
    sysVars->scriptTimers.push_back(std::move(timer));
}

void ExecuteTimerEnd(const TokenList& tokens) {
    auto* sysVars = Core::SysVars();
    if (Core::isGameMode() && sysVars && tokens.size() >= 2) {
        removeTimers(sysVars->scriptTimers, tokens[1]);
    }
}

void ExecuteClearRGB(const TokenList& tokens) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || tokens.size() < 2) {
        return;
    }
    // Exactly four tokens give three colour values; with any other count only the first value is
    // handed to parseColour.
    const TokenList colour(tokens.begin() + 1, tokens.size() == 4 ? tokens.end() : tokens.begin() + 2);
    const auto [red, green, blue] = NHelper::parseColour(colour);
    sysVars->clearColour.push(sf::Color(static_cast<sf::Uint8>(red), static_cast<sf::Uint8>(green),
                                        static_cast<sf::Uint8>(blue), 255));
    Core::markFrameChanged();
}

void ExecuteImageDefaultQuality(const TokenList& tokens) {
    int quality = 0;
    auto* sysVars = Core::SysVars();
    if (!sysVars || !readNumberToken(tokens, 1, quality)) {
        return;
    }
    sysVars->imageDefaultQuality.push(quality);
    if (Core::texturePool) {
        // Only quality 1 turns smoothing on; any other number turns it off for the textures in the
        // pool, though the number itself is recorded as given.
        Core::texturePool->setSmoothAll(quality == 1);
    }
    Core::markFrameChanged();
}

void ExecuteMouseCursor(const TokenList& tokens) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || tokens.size() < 2) {
        return;
    }
    if (tokens[1] == L"none") {
        sysVars->mouseCursorImage.push(L"");
    } else {
        auto cursor = Core::Entities()->mouseCursor;
        // The name is recorded only after the texture could be set, so a failed load keeps the
        // previous entry.
        if (!cursor || !cursor->setCurTexture(tokens[1], false)) {
            return;
        }
        sysVars->mouseCursorImage.push(tokens[1]);
    }
    Core::markFrameChanged();
}

} // namespace kst::CmdHandlers
