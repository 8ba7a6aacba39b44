#pragma once
// Saving the game into a slot and loading it back. The stem is "SaveData/saveslot<N>" under the write
// directory; the slot's files are the stem with ".xml" and ".png".
#include <string>

namespace kst::GameStateMgr {

// Writes the slot: a width x height thumbnail of the scene without the save menu (unnamed entities, names
// beginning "^" or "~", the message-box script's entities), then the state file. Both files replace the
// old pair only once both are written; a failure logs an ERROR and leaves the old slot whole. Refused
// with a warning while the engine state is not normal (a trigger run by the save's own frames).
void saveSaveData(const std::wstring& stem, int width, int height);
// Replaces every parser: never call it from inside a parser's read.
void loadSaveData(const std::wstring& stem);

} // namespace kst::GameStateMgr
