/*
 * Turns a slot token from a script into an absolute slot number and answers whether that slot's
 * files exist. getSaveSlotIndex does the numbering from the current script variables, and its
 * result is what saveSlotExists and saveSlotChanged take. Existence is answered from one shared
 * cache, which opens the files only for a slot it does not know yet. Code that writes or removes a
 * slot's files must therefore call saveSlotChanged afterwards, or the old answer stays.
 */
#include "97.CmdHandlers/SaveSlots.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "80.Obj/Button/SaveSlotThumbnails.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Utility/NHelper.h"
#include "Utility/Singleton.h"

namespace kst {

// What is known about each slot's files under one write directory.
class SaveSlotCache {
public:
    static SaveSlotCache* GetInstance() { return Singleton<SaveSlotCache>::get(); }

    bool exists(const std::wstring& writeDirectory, int slot) {
        // The key is the slot number alone, so answers from another write directory must go before
        // the lookup.
        if (writeDirectory != m_writeDirectory) {
            m_exists.clear();
            m_writeDirectory = writeDirectory;
        }
        auto known = m_exists.find(slot);
        if (known == m_exists.end()) {
            // A negative answer is kept too: a slot saved for the first time still reads as absent
            // until forget is called for it.
            known = m_exists.emplace(slot, filesReadable(writeDirectory, slot)).first;
        }
        return known->second;
    }

    void forget(int slot) { m_exists.erase(slot); }

private:
    friend class Singleton<SaveSlotCache>;
    SaveSlotCache() = default;

    static bool readable(const std::wstring& path) {
        return std::ifstream(NHelper::ws2s(path), std::ios::binary).is_open();
    }

    static bool filesReadable(const std::wstring& writeDirectory, int slot) {
        const std::wstring stem = writeDirectory + CmdHandlers::saveSlotStem(slot);
        return readable(stem + L".png") && readable(stem + L".xml");
    }

    std::wstring m_writeDirectory;
    std::unordered_map<int, bool> m_exists;
};

namespace CmdHandlers {

namespace {

// Null stands for both a missing variable and one of another type. The pointer leads into the
// table itself, so use it before the table changes.
const VarRecord* findNumberVariable(const VariableTable& table, const wchar_t* name) {
    auto found = table.find(name);
    if (found == table.end() || found->second.type != static_cast<std::uint8_t>(VarType::NUMBER)) {
        return nullptr;
    }
    return &found->second;
}

int literalNumber(const VarRecord& record) {
    int value = 0;
    NHelper::parseInt(record.literal, value);
    return value;
}

} // namespace

int getSaveSlotIndex(const std::wstring& token) {
    int slot = 0;
    if (!NHelper::areNumbers(token) || !NHelper::parseInt(token, slot)) {
        return -1;
    }
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return slot;
    }
    const VariableTable& table = sysVars->variables.getCurrent();
    const VarRecord* page = findNumberVariable(table, QV_SLOT_PAGE_CUR);
    const VarRecord* pages = findNumberVariable(table, QV_SLOT_PAGE_MAX);
    const VarRecord* perPage = findNumberVariable(table, QV_SLOTS_PER_PAGE);
    // Without a complete page setup the token already is the slot number.
    if (!page || !pages || !perPage) {
        return slot;
    }
    // Saturated so that absurd page values give an absurd slot, never an overflow.
    const std::int64_t index = static_cast<std::int64_t>(slot) +
                               static_cast<std::int64_t>(literalNumber(*page)) * literalNumber(*perPage);
    // Token 3 on page 2 with 10 slots per page gives 3 + 2 * 10 = 23. Page numbers therefore count
    // from 0.
    return static_cast<int>(
        std::clamp<std::int64_t>(index, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool saveSlotExists(int slot) {
    auto* sysVars = Core::SysVars();
    // A negative slot covers the -1 that getSaveSlotIndex returns for a bad token.
    if (!sysVars || slot < 0) {
        return false;
    }
    return SaveSlotCache::GetInstance()->exists(sysVars->writeDirectory, slot);
}

void saveSlotChanged(int slot) {
    SaveSlotCache::GetInstance()->forget(slot);
    SaveSlotThumbnails::GetInstance()->drop(slot);
}

std::wstring saveSlotStem(int slot) {
    return std::wstring(FOLDER_SAVEDATA) + L"saveslot" + std::to_wstring(slot);
}

} // namespace CmdHandlers
} // namespace kst
