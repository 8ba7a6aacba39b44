#pragma once
// The volume settings every sound and movie applies each update, read so that no script value can
// make the per-update path throw or wrap: every volume is a number from 0 to 100.
#include <string>

namespace kst::AudioVolumes {

float clamp(float volume);
// A setting that is not there plays at full volume; one that is not a number counts as 0 (warned once
// per name, since this runs every update).
float master();
float music();
float effects();
float voices();
// The value of a script variable that holds a volume; false when it is not a number.
bool variableVolume(const std::wstring& name, float& volume);
// False while the current parser reads on (it is neither stopped nor waiting for anything).
bool isCurParserWaiting();
// Skipping text in game mode mutes what plays while the reading runs on.
bool mutedBySkipping();

} // namespace kst::AudioVolumes
