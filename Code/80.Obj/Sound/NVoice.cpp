/*
 * Scales a voice by the master and voice settings and by a script variable or its own volume;
 * Update leaves a finished voice alive.
 */
#include "80.Obj/Sound/NVoice.h"

#include "80.Obj/Sound/AudioVolumes.h"

namespace kst {

NVoice::NVoice(std::wstring name) : NSound(std::move(name), NType::SOUND_VOICE) {}

float NVoice::playingVolume() {
    float own = static_cast<float>(getSSound()->volume);
    float variable = 0.0f;
    // A variable that cannot be read leaves the own volume in force.
    if (!m_volumeVariable.empty() && AudioVolumes::variableVolume(m_volumeVariable, variable)) {
        own = variable;
    }
    return AudioVolumes::master() * AudioVolumes::voices() / 100.0f * own / 100.0f;
}

void NVoice::Update() {
    if (auto* sound = getSSound()) {
        if (AudioVolumes::mutedBySkipping()) {
            sound->setVolume(0.0f);
            // Skipping ends the line outright, where a plain effect is only muted.
            sound->stop();
            return;
        }
        if (isPlaying()) {
            sound->setVolume(AudioVolumes::clamp(playingVolume()));
        }
    }
    NEntity::Update();
}

} // namespace kst
