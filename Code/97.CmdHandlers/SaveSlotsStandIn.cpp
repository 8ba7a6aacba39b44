// Stand-in for the slot helpers until the save commands bring their own: same names, same results.
// Delete this file when they arrive; their saveSlotChanged must also drop the slot's cached thumbnail
// (SaveSlotThumbnails::drop).
#include <fstream>

#include "80.Obj/Button/SaveSlotThumbnails.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/NHelper.h"

namespace kst::CmdHandlers {

namespace {

// Asked by every save and load button every frame: the names are built once.
const std::wstring kPageCur = L"qv_slotPageCur";
const std::wstring kPageMax = L"qv_slotPageMax";
const std::wstring kSlotsPerPage = L"qv_slotsPerPage";

bool numberVariable(const VariableTable& table, const std::wstring& name, int& value) {
    auto found = table.find(name);
    return found != table.end() && found->second.type == static_cast<std::uint8_t>(VarType::NUMBER) &&
           NHelper::parseInt(found->second.literal, value);
}

bool opensForReading(const std::wstring& path) {
    return std::ifstream(NHelper::ws2s(path), std::ios::binary).is_open();
}

} // namespace

int getSaveSlotIndex(const std::wstring& token) {
    int slot = 0;
    if (!NHelper::isNumber(token) || !NHelper::parseInt(token, slot)) {
        return -1;
    }
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return slot;
    }
    const VariableTable& table = sysVars->variables.getCurrent();
    int page = 0;
    int pages = 0;
    int perPage = 0;
    if (numberVariable(table, kPageCur, page) && numberVariable(table, kPageMax, pages) &&
        numberVariable(table, kSlotsPerPage, perPage)) {
        return slot + page * perPage;
    }
    return slot;
}

bool saveSlotExists(int slot) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || slot < 0) {
        return false;
    }
    const std::wstring stem = sysVars->writeDirectory + L"SaveData/saveslot" + std::to_wstring(slot);
    return opensForReading(stem + L".png") && opensForReading(stem + L".xml");
}

void saveSlotChanged(int slot) {
    SaveSlotThumbnails::GetInstance()->drop(slot);
}

} // namespace kst::CmdHandlers
