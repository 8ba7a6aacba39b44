/*
 * Plays a movie by letting the main thread's frame loop collect what a decoding thread prepares.
 * Opening builds a chain of input, decoder and, if there is audio, a sound fed from the decoder.
 * play() starts the decoding; update() then takes the picture due at the sound's clock and uploads
 * it to the texture that draw() shows. Once everything is decoded, shown and heard, update() stops
 * and rewinds by itself. Stopping and closing work against the direction of the data, so that no
 * thread reads a stage that is already gone.
 */
#include "MovieLayer/Movie.h"

#include <chrono>

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/FileInputStream.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "MovieLayer/MovieDecoder.h"
#include "MovieLayer/MovieInput.h"
#include "MovieLayer/MovieSound.h"
#include "Utility/NHelper.h"

namespace sfe {

using detail::MovieDecoder;
using detail::MovieInput;
using detail::MovieSound;
using SteadyClock = std::chrono::steady_clock;

class Movie::Impl {
public:
    ~Impl() { close(); }

    // The sound stops first (its thread reads the decoder), then the decoder's thread, then FFmpeg.
    void close() {
        status = Stopped;
        hasPicture = false;
        sound.reset();
        decoder.reset();
        input.reset();
        file.reset();
    }

    bool open(sf::InputStream& stream) {
        // The old movie is given up before the new one is tried, so a failed open leaves nothing
        // loaded.
        close();
        input = std::make_unique<MovieInput>(stream);
        decoder = std::make_unique<MovieDecoder>(*input);
        // The order matters: prepare() reads the codecs that input->open() found, and
        // fitsTexture() reads the size that prepare() set.
        if (!input->open() || !decoder->prepare() || !fitsTexture()) {
            close();
            return false;
        }
        // Without video the width is 0 and no texture is made; such a movie still plays its sound.
        if (decoder->width() > 0 && !texture.create(decoder->width(), decoder->height())) {
            close();
            return false;
        }
        // The true resets the sprite's rectangle; otherwise it would keep the size of the movie
        // opened before.
        sprite.setTexture(texture, true);
        hasPicture = false;
        if (decoder->hasSound()) {
            sound = std::make_unique<MovieSound>(*decoder);
            sound->setVolume(volume);
        }
        return true;
    }

    bool fitsTexture() const {
        const unsigned limit = sf::Texture::getMaximumSize();
        if (decoder->width() <= limit && decoder->height() <= limit) {
            return true;
        }
        kst::LogMgr::GetInstance()->Print(
            L"WARNING. [Movie] picture of %ix%i is larger than the largest texture (%i) \n",
            static_cast<int>(decoder->width()), static_cast<int>(decoder->height()), static_cast<int>(limit));
        return false;
    }

    void play() {
        // A second play() must not restart the decoder or the clock of a running movie.
        if (!decoder || status == Playing) {
            return;
        }
        // start() empties the queues, so it comes before the sound begins to take samples.
        decoder->start();
        playStart = SteadyClock::now();
        soundClockSeen = false;
        status = Playing;
        if (sound) {
            sound->play();
        }
    }

    void stop() {
        if (!decoder) {
            return;
        }
        // The sound stops taking samples first. decoder->stop() then joins the decoding thread,
        // and only after that may the input be rewound, since that thread reads from it.
        if (sound) {
            sound->stop();
        }
        decoder->stop();
        input->rewind();
        status = Stopped;
    }

    // The sound's position while it plays; before and after it, a steady clock carries on from it.
    double clockSeconds() {
        const auto now = SteadyClock::now();
        if (sound && sound->getStatus() == sf::SoundSource::Playing) {
            lastSoundSeconds = sound->getPlayingOffset().asSeconds();
            lastSoundAt = now;
            soundClockSeen = true;
            return lastSoundSeconds;
        }
        // Pictures may outlast the sound: if it was last seen at 12.4 s and half a second has
        // passed, the clock says 12.9. Without this the remaining pictures would never fall due.
        if (soundClockSeen) {
            return lastSoundSeconds + std::chrono::duration<double>(now - lastSoundAt).count();
        }
        return std::chrono::duration<double>(now - playStart).count();
    }

    bool update() {
        if (!decoder || status != Playing) {
            return false;
        }
        bool shown = false;
        detail::Picture picture;
        if (decoder->width() > 0 && decoder->takeDuePicture(clockSeconds(), picture)) {
            texture.update(picture.pixels.data());
            // Returns the pixel buffer for the next decoded picture, which saves an allocation.
            decoder->recycle(std::move(picture));
            hasPicture = true;
            shown = true;
        }
        const bool soundDone = !sound || sound->getStatus() == sf::SoundSource::Stopped;
        if (sound && soundDone) {
            discardUnheardSound(); // no device takes it: the decoder must not wait for it
        }
        // Drained sound only means that the samples were taken; they may still be playing, so the
        // sound must have stopped as well.
        if (decoder->picturesDrained() && (!sound || decoder->soundDrained()) && soundDone) {
            stop(); // the last picture stays
        }
        return shown;
    }

    void discardUnheardSound() {
        std::int16_t scrap[4096];
        // Each take also wakes a decoder that waits for room.
        while (decoder->takeSamples(scrap, sizeof(scrap) / sizeof(scrap[0])) > 0) {
        }
    }

    // Set only by openFromFile; a stream given to openFromStream stays the caller's.
    std::unique_ptr<sf::FileInputStream> file;
    std::unique_ptr<MovieInput> input;
    std::unique_ptr<MovieDecoder> decoder;
    std::unique_ptr<MovieSound> sound;
    // The sprite keeps a pointer to this texture, so the two must stay together at a fixed
    // address.
    sf::Texture texture;
    sf::Sprite sprite;
    Status status = Stopped;
    float volume = 100.0f;
    SteadyClock::time_point playStart{};
    SteadyClock::time_point lastSoundAt{};
    double lastSoundSeconds = 0.0;
    bool soundClockSeen = false;
    bool hasPicture = false;
};

Movie::Movie() : m_impl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
Movie::~Movie() = default;

bool Movie::openFromFile(const std::string& path) {
    auto file = std::make_unique<sf::FileInputStream>();
    // A file that cannot be opened leaves the current movie as it was.
    if (!file->open(path)) {
        return false;
    }
    if (!m_impl->open(*file)) {
        return false;
    }
    // Stored only now, because Impl::open() begins with close(), which would destroy a file stored
    // earlier. The move keeps the stream's address, so the input's use of it stays valid.
    m_impl->file = std::move(file);
    return true;
}

bool Movie::openFromStream(sf::InputStream& stream) {
    return m_impl->open(stream);
}

void Movie::play() {
    m_impl->play();
}

void Movie::stop() {
    m_impl->stop();
}

bool Movie::update() {
    return m_impl->update();
}

Status Movie::getStatus() const {
    return m_impl->status;
}

void Movie::setPlayingOffset(sf::Time /*offset*/) {
    // Read before stop(), which sets the status to Stopped.
    const bool wasPlaying = m_impl->status == Playing;
    m_impl->stop();
    if (wasPlaying) {
        m_impl->play();
    }
}

void Movie::setVolume(float volume) {
    // Remembered even without a sound, for open() to apply to the next one.
    m_impl->volume = volume;
    if (m_impl->sound) {
        m_impl->sound->setVolume(volume);
    }
}

float Movie::getVolume() const {
    return m_impl->volume;
}

sf::Vector2f Movie::getSize() const {
    if (!m_impl->decoder) {
        return {0.0f, 0.0f};
    }
    return {static_cast<float>(m_impl->decoder->width()), static_cast<float>(m_impl->decoder->height())};
}

void Movie::fit(float x, float y, float width, float height) {
    const sf::Vector2f native = getSize();
    if (native.x <= 0.0f || native.y <= 0.0f) {
        return; // nothing to stretch
    }
    setPosition(x, y);
    // A 640x360 movie fitted to 800x720 gets the scales 1.25 and 2.
    setScale(width / native.x, height / native.y);
}

void Movie::setColor(const sf::Color& colour) {
    m_impl->sprite.setColor(colour);
}

sf::Color Movie::getColor() const {
    return m_impl->sprite.getColor();
}

void Movie::draw(sf::RenderTarget& target, sf::RenderStates states) const {
    // Until the first upload the texture's content is undefined.
    if (!m_impl->hasPicture) {
        return;
    }
    states.transform *= getTransform();
    target.draw(m_impl->sprite, states);
}

} // namespace sfe
