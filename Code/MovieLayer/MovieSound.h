#pragma once
// The movie's sound, fed from the decoder's queue on SFML's sound thread. A queue that runs short plays
// silence rather than ending the sound; only the end of the movie ends it.
#include <cstdint>
#include <vector>

#include <SFML/Audio/SoundStream.hpp>

#include "MovieLayer/MovieDecoder.h"

namespace sfe::detail {

class MovieSound : public sf::SoundStream {
public:
    explicit MovieSound(MovieDecoder& decoder);
    ~MovieSound() override;

private:
    bool onGetData(Chunk& data) override;
    void onSeek(sf::Time) override {}

    MovieDecoder& m_decoder;
    std::vector<std::int16_t> m_chunk; // SFML reads it until the next call
};

} // namespace sfe::detail
