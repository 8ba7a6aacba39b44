#include "80.Obj/Sound/AudioOutput.h"

#include <SFML/Audio/SoundBuffer.hpp>

namespace kst::AudioOutput {

// Without a device SFML's buffers hold nothing: one stereo sample put in does not come back out.
bool available() {
    static const bool canPlay = [] {
        constexpr unsigned kRate = 44100;
        const sf::Int16 silence[2] = {0, 0};
        sf::SoundBuffer probe;
        return probe.loadFromSamples(silence, 2, 2, kRate) && probe.getSampleRate() == kRate;
    }();
    return canPlay;
}

} // namespace kst::AudioOutput
