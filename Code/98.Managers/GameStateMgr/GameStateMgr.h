#pragma once
// Saving the game into a slot and loading it back. The stem is "SaveData/saveslot<N>" under the write
// directory; the slot's files are the stem with ".xml" and ".png".
#include <string>

namespace kst::GameStateMgr {

void saveSaveData(const std::wstring& stem, int width, int height);
// Replaces every parser: never call it from inside a parser's read.
void loadSaveData(const std::wstring& stem);

} // namespace kst::GameStateMgr
