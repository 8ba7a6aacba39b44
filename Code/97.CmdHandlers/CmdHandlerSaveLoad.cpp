// Saving into numbered slots, loading and deleting them: the slot number, the question about an existing
// slot, and the call into the game-state manager.
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include <SFML/Graphics/Texture.hpp>

#include "97.CmdHandlers/CmdHandlers.h"
#include "97.CmdHandlers/SaveSlots.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/GameStateMgr/GameStateMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/MsgBoxMgr/MsgBoxMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"

namespace kst::CmdHandlers {

namespace {

constexpr int kQuickSlot = 0;

struct ThumbnailSize {
    int width = 0;
    int height = 0;
};

std::wstring question(const wchar_t* key) {
    return CCommandMgr::GetInstance()->getDisplayString(key);
}

// A thumbnail the graphics card cannot hold would fail only inside the writer, after the question.
bool readThumbnailSize(const std::wstring& widthToken, const std::wstring& heightToken, ThumbnailSize& size) {
    if (!NHelper::areNumbers(widthToken) || !NHelper::areNumbers(heightToken) ||
        !NHelper::parseInt(widthToken, size.width) || !NHelper::parseInt(heightToken, size.height)) {
        return false;
    }
    const int largest = static_cast<int>(sf::Texture::getMaximumSize());
    if (size.width <= 0 || size.height <= 0 || size.width > largest || size.height > largest) {
        LogMgr::GetInstance()->Print(
            L"WARNING. [save] thumbnail size %i x %i refused: 1 to %i pixels a side \n", size.width,
            size.height, largest);
        return false;
    }
    return true;
}

void saveInto(int slot, ThumbnailSize size) {
    GameStateMgr::saveSaveData(saveSlotStem(slot), size.width, size.height);
    saveSlotChanged(slot);
}

std::shared_ptr<Parser> currentParser() {
    auto* parsers = ParserMgr::HasInstance() ? ParserMgr::GetInstance() : nullptr;
    return parsers && parsers->getParserCount() > 0 ? parsers->CurParser() : nullptr;
}

// A parser held still until a load: the state it goes back to when the load is refused. A parser that
// waited for the question's answer has its answer by then and reads on.
struct HeldParser {
    std::shared_ptr<Parser> parser;
    ParserState before = ParserState::PARSE_STOP;

    void hold() {
        before = parser->getParserState() == ParserState::WAIT_MSGBOXSEL ? ParserState::PARSE_CONT
                                                                         : parser->getParserState();
        parser->setParserState(ParserState::PARSE_STOP);
    }
    void releaseIfStillHeld() const {
        if (!parser->isRemovedFromStack() && parser->getParserState() == ParserState::PARSE_STOP) {
            parser->setParserState(before);
        }
    }
};

// The loader replaces every parser, so it runs between frames, never inside the read that asked for it.
// Until then neither the parser that ran the load line nor the message-box parser whose answer this is
// reads a further line of the game being left: both are held by their handles and stopped, and a refused
// load lets them read on.
void loadLater(int slot, const std::shared_ptr<Parser>& asking) {
    std::vector<HeldParser> held;
    for (const auto& parser : {asking, currentParser()}) {
        if (parser && (held.empty() || held.front().parser != parser)) {
            held.push_back(HeldParser{parser});
            held.back().hold();
        }
    }
    Core::AddLineFunction([slot, held] {
        GameStateMgr::loadSaveData(saveSlotStem(slot));
        for (const auto& parser : held) {
            parser.releaseIfStillHeld();
        }
    });
}

void deleteSlotFiles(int slot) {
    const std::wstring stem = Core::SysVars()->writeDirectory + saveSlotStem(slot);
    for (const wchar_t* extension : {L".png", L".xml"}) {
        const std::wstring path = stem + extension;
        std::error_code error;
        if (!std::filesystem::remove(NHelper::ws2s(path), error) || error) {
            LogMgr::GetInstance()->Print(L"WARNING. [ExecuteSaveDelete] could not delete %s \n", path);
        }
    }
    saveSlotChanged(slot);
}

// A missing slot is ignored without a word: a script may offer every slot of a page.
void askAboutExistingSlot(const TokenList& tokens, const wchar_t* questionKey,
                          const std::function<void(int)>& action) {
    if (!Core::isGameMode() || tokens.size() < 2) {
        return;
    }
    const int slot = getSaveSlotIndex(tokens[1]);
    if (slot < 0 || !saveSlotExists(slot)) {
        return;
    }
    CMsgBoxMgr::GetInstance()->ExecuteMessageBox(question(questionKey), [slot, action] { action(slot); });
}

} // namespace

void ExecuteSave(const TokenList& tokens) {
    if (!Core::isGameMode() || tokens.size() < 4 || !NHelper::areNumbers(tokens[1])) {
        return;
    }
    ThumbnailSize size;
    const int slot = getSaveSlotIndex(tokens[1]);
    if (slot < 0 || !readThumbnailSize(tokens[2], tokens[3], size)) {
        return;
    }
    if (!saveSlotExists(slot)) {
        saveInto(slot, size);
        return;
    }
    CMsgBoxMgr::GetInstance()->ExecuteMessageBox(question(MSG_SAVE_OVERWRITE),
                                                 [slot, size] { saveInto(slot, size); });
}

void ExecuteLoad(const TokenList& tokens) {
    if (tokens.size() >= 2 && NHelper::areNumbers(tokens[1])) {
        auto asking = currentParser();
        askAboutExistingSlot(tokens, MSG_LOAD_CONFIRM, [asking](int slot) { loadLater(slot, asking); });
    }
}

void ExecuteSaveDelete(const TokenList& tokens) {
    askAboutExistingSlot(tokens, MSG_SAVE_DELETE, deleteSlotFiles);
}

void ExecuteQuickSave(const TokenList& tokens) {
    ThumbnailSize size;
    if (!Core::isGameMode() || tokens.size() < 3 || !readThumbnailSize(tokens[1], tokens[2], size)) {
        return;
    }
    LogMgr::GetInstance()->Print(L"[Execute] TRIGGER_QUICKSAVE \n");
    saveInto(kQuickSlot, size);
}

void ExecuteQuickLoad(const TokenList& /*tokens*/) {
    if (!Core::isGameMode()) {
        return;
    }
    LogMgr::GetInstance()->Print(L"[Execute] TRIGGER_QUICKLOAD \n");
    loadLater(kQuickSlot, currentParser());
}

} // namespace kst::CmdHandlers
