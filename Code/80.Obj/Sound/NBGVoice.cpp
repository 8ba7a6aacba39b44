/*
 * Sets a background voice's volume on update, dropping it to 0 while a matching foreground voice
 * plays or while skipping mutes sound. Only the volume is changed here, not the playback, so the
 * voice can be heard again once the reason is gone.
 */
#include "80.Obj/Sound/NBGVoice.h"

#include "80.Obj/Sound/AudioVolumes.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"

namespace kst {

NBGVoice::NBGVoice(std::wstring name) : NSound(std::move(name), NType::SOUND_BGVOICE) {}

bool NBGVoice::silencedByVoice() const {
    for (const auto& entity : CmdHandlers::getEntitiesWithNType(NType::SOUND_VOICE)) {
        auto* voice = dynamic_cast<NSound*>(entity.get());
        // An empty filter matches every voice; otherwise only voices whose name starts with it
        // silence this one.
        if (voice && voice->isPlaying() &&
            (m_voiceFilter.empty() || NHelper::startsWith(voice->getName(), m_voiceFilter))) {
            return true;
        }
    }
    return false;
}

// The variable's value is heard as it is: the voice setting does not scale it.
float NBGVoice::playingVolume() {
    if (silencedByVoice()) {
        return 0.0f;
    }
    float variable = 0.0f;
    if (!m_volumeVariable.empty() && AudioVolumes::variableVolume(m_volumeVariable, variable)) {
        return AudioVolumes::master() * variable / 100.0f;
    }
    // Master 80, voices 50 and an own volume of 50 give 80 * 50 / 100 * 50 / 100 = 20.
    return AudioVolumes::master() * AudioVolumes::voices() / 100.0f * getSSound()->volume / 100.0f;
}

void NBGVoice::Update() {
    if (auto* sound = getSSound()) {
        if (AudioVolumes::mutedBySkipping()) {
            sound->setVolume(0.0f);
            return;
        }
        if (isPlaying()) {
            sound->setVolume(AudioVolumes::clamp(playingVolume()));
        }
    }
    NEntity::Update();
}

} // namespace kst
