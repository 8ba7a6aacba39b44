#pragma once
// The background music: one streamed track whose file, play state and own volume are recorded per line.
#include <memory>
#include <string>

#include <SFML/Audio/Music.hpp>

#include "80.Obj/Entity/NEntity.h"

namespace kst {

class NStream;

struct sMusic {
    virtual ~sMusic() = default;

    std::shared_ptr<NStream> stream;          // the archive stream, kept so that the track can be reopened
    std::shared_ptr<std::wstring> fileName;   // as the command named it
    int playState = sf::SoundSource::Stopped; // what the line asked for
    int volume = 100;                         // the music's own volume, 0 to 100
};

class NMusic : public NEntity {
public:
    NMusic(std::wstring name, int layer);
    ~NMusic() override;

    void Update() override;
    // Records a copy of the current state for the line; always null (music has no picture).
    sSprite* pushGetNewActiveEntity(int line) override;
    // Alpha is the current state's own volume; alpha 0 stops the music when it was audible.
    sf::Color getColor() override;
    void setColor(const sf::Color& colour) override;

    bool loadBgmStreamFromFile(const std::wstring& file);
    void reloadMusic();
    sMusic& pushNewState(int line);
    sMusic& getCurActiveState();
    void setPlayState(int state);
    void setVolume(float value, bool live);
    int getVolume(bool live);
    bool getLoop() const;
    void setLoop(bool loop);
    void stop();
    sf::Music* getMusic() { return m_pMusic.get(); }
    LineStateMap<sMusic>& getStates() { return m_BgmMap; }

private:
    bool openTrack(const std::wstring& file);
    bool openFromStream(const std::shared_ptr<NStream>& stream);
    bool openFromFiles(const std::wstring& file);
    void reopenAfterEditorMove();
    void applyVolume();
    void noteMissingMusicOnce();

    LineStateMap<sMusic> m_BgmMap{sMusic()};
    // The stream the music reads on SFML's thread right now; states come and go with editor trims, this
    // one lives as long as the music may read it.
    std::shared_ptr<NStream> m_playingStream;
    std::shared_ptr<sf::Music> m_pMusic;
    bool m_missingLogged = false;
};

} // namespace kst
