#pragma once
// Save slots as the scripts number them: a slot number on the game's current slot page, and whether the
// slot's two files exist. The answers are cached per slot so that buttons may ask every update; whoever
// writes or removes a slot's files reports it with saveSlotChanged.
#include <string>

namespace kst::CmdHandlers {

// -1 when the token is not a number. When the current variables hold "qv_slotPageCur", "qv_slotPageMax"
// and "qv_slotsPerPage", all numbers, the token counts on the current page.
int getSaveSlotIndex(const std::wstring& token);
// Whether both the thumbnail and the data file of the slot can be read.
bool saveSlotExists(int slot);
// Forgets what is known about the slot's files.
void saveSlotChanged(int slot);
// "SaveData/saveslot<N>", to which ".xml" and ".png" are added.
std::wstring saveSlotStem(int slot);

} // namespace kst::CmdHandlers
