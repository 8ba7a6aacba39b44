#pragma once
// Whether sound can be heard at all. Without an audio device SFML cannot even load a sound, and every
// sound line of a game would end in an error box: the media entities then stay silent instead.
namespace kst::AudioOutput {

// Tested once, on first use.
bool available();

} // namespace kst::AudioOutput
