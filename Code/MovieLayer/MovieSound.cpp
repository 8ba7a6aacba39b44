/*
 * Feeds SFML fixed-size chunks from the decoder's queue until its sound is drained.
 */
#include "MovieLayer/MovieSound.h"

#include <algorithm>

namespace sfe::detail {

namespace {
constexpr unsigned kChunksPerSecond = 50;
}

MovieSound::MovieSound(MovieDecoder& decoder) : m_decoder(decoder) {
    initialize(decoder.channels(), decoder.sampleRate());
    // One fiftieth of a second: 44100 Hz stereo gives 882 * 2 = 1764 samples.
    m_chunk.resize(std::max(1u, decoder.sampleRate() / kChunksPerSecond) * decoder.channels());
}

MovieSound::~MovieSound() {
    // SFML's thread calls onGetData, so it must end before m_chunk is destroyed.
    stop();
}

bool MovieSound::onGetData(Chunk& data) {
    std::size_t taken = m_decoder.takeSamples(m_chunk.data(), m_chunk.size());
    if (taken == 0 && m_decoder.soundDrained()) {
        return false;
    }
    // An underrun plays silence for the rest of the chunk.
    std::fill(m_chunk.begin() + static_cast<std::ptrdiff_t>(taken), m_chunk.end(), std::int16_t(0));
    data.samples = m_chunk.data();
    data.sampleCount = m_chunk.size();
    return true;
}

} // namespace sfe::detail
