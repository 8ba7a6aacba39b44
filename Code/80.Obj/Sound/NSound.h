#pragma once
// A sound effect, and the base of voices and background voices: one buffer loaded whole and played.
#include <memory>
#include <string>

#include <SFML/Audio/Sound.hpp>
#include <SFML/Audio/SoundBuffer.hpp>

#include "80.Obj/Entity/NEntity.h"

namespace kst {

class NStream;

// The sound with its own volume (0 to 100), which the settings scale every update.
class sSound : public sf::Sound {
public:
    int volume = 100;
};

class NSound : public NEntity {
public:
    NSound(std::wstring name, NType type);
    ~NSound() override;

    void Update() override;
    // Sounds keep no per-line states: always null.
    sSprite* pushGetNewActiveEntity(int line) override;
    // Alpha is the own volume; alpha 0 stops the sound when it was audible.
    sf::Color getColor() override;
    void setColor(const sf::Color& colour) override;

    // `path` with its folder ("SFX/" or "Voices/" + name). Starts playing silently; the next update sets
    // the real volume.
    bool loadSoundFromFile(const std::wstring& path, bool loop);
    void setVolume(float value, bool live);
    int getVolume(bool live);
    bool isPlaying() const;
    sf::Sound* getSound() { return m_sound.get(); }
    sSound* getSSound() { return m_sound.get(); }
    const std::wstring& getFilename() const { return m_fileName; }

protected:
    // Each kind's volume while it plays; the effect's own: master × effects × own.
    virtual float playingVolume();

private:
    bool loadFromFiles(const std::wstring& path);
    bool loadFromStream(const std::wstring& fullPath);

    std::shared_ptr<NStream> m_stream;
    std::shared_ptr<sf::SoundBuffer> m_buffer;
    std::shared_ptr<sSound> m_sound;
    std::wstring m_fileName;
};

} // namespace kst
