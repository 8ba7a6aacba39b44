/*
 * Answers a slot's picture from a map and reads the PNG in the write directory only on the first
 * request. Null is an answer that is kept as well, so a slot saved later shows its picture only
 * after drop or dropAll has removed the entry.
 */
#include "80.Obj/Button/SaveSlotThumbnails.h"

#include "97.CmdHandlers/CmdHandlers.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Texture.h"
#include "Utility/NHelper.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

std::shared_ptr<Texture> readThumbnail(int slot) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || !CmdHandlers::saveSlotExists(slot)) {
        return nullptr;
    }
    // Slot 3 reads SaveData/saveslot3.png below the write directory; the texture is then named by
    // the bare file name.
    const std::wstring path = sysVars->writeDirectory + L"SaveData/saveslot" + std::to_wstring(slot) + L".png";
    auto texture = std::make_shared<Texture>();
    if (!texture->loadFromFile(NHelper::ws2s(path))) {
        return nullptr;
    }
    texture->setFilename(L"saveslot" + std::to_wstring(slot) + L".png");
    return texture;
}

} // namespace

SaveSlotThumbnails* SaveSlotThumbnails::GetInstance() {
    return Singleton<SaveSlotThumbnails>::get();
}

void SaveSlotThumbnails::CloseInstance() {
    Singleton<SaveSlotThumbnails>::close();
}

std::shared_ptr<Texture> SaveSlotThumbnails::thumbnail(int slot) {
    auto found = m_slots.find(slot);
    if (found == m_slots.end()) {
        // A missing slot is remembered too (as null), so that asking again costs no file test.
        found = m_slots.emplace(slot, readThumbnail(slot)).first;
    }
    return found->second;
}

} // namespace kst
