/*
 * Plays one streamed track and keeps a record per script line of the file, stream, play state and
 * own volume that line asked for. Loading opens the track and writes its name and source into the
 * current record. The setters change that same record, so a new line needs pushNewState first or
 * it would rewrite an earlier one. Update derives the audible volume from the record and the
 * settings, and marks the entity dead once the track has stopped.
 */
#include "80.Obj/Sound/NMusic.h"

#include <chrono>

#include "80.Obj/Sound/AudioOutput.h"
#include "80.Obj/Sound/AudioVolumes.h"
#include "80.Obj/Sound/SoundLoadMethod.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Resources/StreamLoadMgr.h"

namespace kst {

namespace {

// One decision shared by all music objects: the first track that opens settles whether later ones
// still look for loose files.
SoundLoadMethod& musicLoadMethod() {
    static SoundLoadMethod method(L"\n[NMusic::loadBgmStreamFromFile] LOAD METHOD SET: LOAD_FROM_STREAM \n\n",
                                  L"\n[NMusic::loadBgmStreamFromFile] LOAD METHOD SET: LOAD_FROM_FILE \n\n");
    return method;
}

// A state that has not loaded a track holds a null name and reads as empty, which
// reopenAfterEditorMove takes as no track.
std::wstring nameOf(const sMusic& state) {
    return state.fileName ? *state.fileName : std::wstring();
}

bool musicDuringEdit() {
    auto* sysVars = Core::SysVars();
    return !sysVars || sysVars->editorSwitches.musicDuringEdit;
}

} // namespace

NMusic::NMusic(std::wstring name, int layer)
    : NEntity(NType::SYS_BACKGROUND_MUSIC, std::move(name), layer), m_pMusic(std::make_shared<sf::Music>()) {
    m_BgmMap.push(sMusic());
}

NMusic::~NMusic() {
    // SFML's thread may still be reading m_playingStream, so the music is stopped and let go
    // before the stream is destroyed.
    stop();
    m_pMusic.reset();
}

void NMusic::stop() {
    if (m_pMusic) {
        m_pMusic->stop();
    }
}

sSprite* NMusic::pushGetNewActiveEntity(int line) {
    pushNewState(line);
    return nullptr;
}

sMusic& NMusic::pushNewState(int line) {
    if (!Core::isGameMode()) {
        if (m_BgmMap.lastKey() >= line) {
            stop();
        }
        m_BgmMap.eraseFrom(line);
    }
    // The copy shares the stream and file name pointers, so the track and its settings carry over
    // to the new line until a command changes them.
    sMusic copy = m_BgmMap.getCurrent();
    m_BgmMap.push(copy);
    return m_BgmMap.getCurrent();
}

sMusic& NMusic::getCurActiveState() {
    if (m_BgmMap.empty()) {
        LogMgr::GetInstance()->Print(L"WARNING. (NMusic::getCurActiveState) m_BgmMap.empty() \n");
    }
    return m_BgmMap.getCurrent();
}

void NMusic::setPlayState(int state) {
    if (!m_pMusic) {
        return;
    }
    // The request is recorded even if the player cannot follow it, for example when no track was
    // opened; applyVolume reads it later.
    getCurActiveState().playState = state;
    switch (state) {
    case sf::SoundSource::Stopped:
        m_pMusic->stop();
        break;
    case sf::SoundSource::Paused:
        m_pMusic->pause();
        break;
    default:
        m_pMusic->play();
        break;
    }
}

// A live value goes straight to the player and lasts only until applyVolume next overwrites it;
// otherwise the record changes, and a fraction is dropped, so 79.9 is kept as 79.
void NMusic::setVolume(float value, bool live) {
    if (!m_pMusic) {
        return;
    }
    if (live) {
        m_pMusic->setVolume(AudioVolumes::clamp(value));
    } else {
        getCurActiveState().volume = static_cast<int>(AudioVolumes::clamp(value));
    }
}

int NMusic::getVolume(bool live) {
    if (!m_pMusic) {
        return -1;
    }
    return live ? static_cast<int>(m_pMusic->getVolume()) : getCurActiveState().volume;
}

bool NMusic::getLoop() const {
    return m_pMusic && m_pMusic->getLoop();
}

void NMusic::setLoop(bool loop) {
    if (m_pMusic) {
        m_pMusic->setLoop(loop);
    }
}

sf::Color NMusic::getColor() {
    return sf::Color(0, 0, 0, static_cast<sf::Uint8>(getCurActiveState().volume & 0xFF));
}

void NMusic::setColor(const sf::Color& colour) {
    sMusic& state = getCurActiveState();
    // Read before it is overwritten: going from 30 to alpha 0 stops the track, while going from 0
    // to 0 leaves it running.
    const int before = state.volume;
    state.volume = static_cast<int>(AudioVolumes::clamp(colour.a));
    // Only a fade that reaches silence ends the track: a track started silent to be faded in goes on.
    if (colour.a == 0 && before > 0) {
        setPlayState(sf::SoundSource::Stopped);
    }
}

bool NMusic::openFromStream(const std::shared_ptr<NStream>& stream) {
    if (!m_pMusic->openFromStream(*stream)) {
        return false;
    }
    // SFML reads from the stream without owning it, so it is held here. Assigning after a
    // successful open keeps the previous stream alive until the music has let go of it.
    m_playingStream = stream;
    return true;
}

bool NMusic::openFromFiles(const std::wstring& file) {
    const std::wstring fullPath = NHelper::baseDirectory() + RES_BGM.first + file;
    const std::wstring patchPath = NHelper::baseDirectory() + L"Patch/" + RES_BGM.first + file;
    // The Patch copy comes first and so overrides the base file; if it exists but cannot be
    // opened, the base file is still tried.
    for (const auto& path : {patchPath, fullPath}) {
        if (NHelper::fileExistsExactCase(path) && m_pMusic->openFromFile(NHelper::ws2s(path))) {
            m_playingStream.reset();
            return true;
        }
    }
    return false;
}

bool NMusic::openTrack(const std::wstring& file) {
    auto& log = *LogMgr::GetInstance();
    auto& method = musicLoadMethod();
    if (method.triesFiles() && openFromFiles(file)) {
        method.decide(LOAD_FROM_FILE);
        // The state may have been copied from a line with a stream, and reloadMusic would then
        // reopen that older track instead of this file.
        getCurActiveState().stream.reset();
    } else {
        const std::wstring fullPath = NHelper::baseDirectory() + RES_BGM.first + file;
        auto stream = CStreamLoadMgr::GetInstance()->getStream(fullPath);
        if (!stream) {
            log.Print(L"\n[NMusic::loadBgmStreamFromFile] ERROR. NStream::open FAILED. filepath:%s \n", file);
            return false;
        }
        if (!openFromStream(stream)) {
            log.Print(L"\n[NMusic::loadBgmStreamFromFile] ERROR. openFromStream FAILED. filepath:%s \n",
                      file);
            return false;
        }
        getCurActiveState().stream = stream;
        method.decide(LOAD_FROM_STREAM);
    }
    return true;
}

bool NMusic::loadBgmStreamFromFile(const std::wstring& file) {
    const auto start = std::chrono::steady_clock::now();
    stop();
    // Without a device nothing can be heard: the track is only recorded.
    if (AudioOutput::available() && !openTrack(file)) {
        return false;
    }
    // A fresh string is made rather than the old one changed, because earlier lines may share the
    // old one. After a failed load the state keeps its previous name.
    getCurActiveState().fileName = std::make_shared<std::wstring>(file);
    NHelper::CalcTimePassed(start, L"loadBgmStreamFromFile");
    return true;
}

void NMusic::reloadMusic() {
    auto& log = *LogMgr::GetInstance();
    sMusic& state = getCurActiveState();
    const std::wstring file = nameOf(state);
    // An open stream is reused without another lookup; otherwise the track goes through the full
    // load by name.
    if (state.stream && state.stream->isOpen()) {
        auto stream = state.stream;
        if (openFromStream(stream)) {
            log.Print(L"reloaded music stream:%s \n", file);
        } else {
            log.Print(L"ERROR. failed to reload music stream:%s \n", file);
        }
        return;
    }
    if (loadBgmStreamFromFile(file)) {
        log.Print(L"reloaded music file:%s \n", file);
    } else {
        log.Print(L"ERROR. failed to reload music file:%s \n", file);
    }
}

// Moving the editor to a line with another track reopens that track.
void NMusic::reopenAfterEditorMove() {
    // Trimming can change which state is current, so the names are compared around it. A track
    // without a stream is left alone, as is a move from or to a state without a track.
    const std::wstring before = nameOf(m_BgmMap.getCurrent(false));
    m_BgmMap.trim();
    const sMusic& now = m_BgmMap.getCurrent(false);
    const std::wstring after = nameOf(now);
    if (!after.empty() && !before.empty() && before != after && now.stream) {
        reloadMusic();
    }
}

void NMusic::applyVolume() {
    if (m_pMusic->getStatus() != sf::SoundSource::Playing) {
        return;
    }
    if (!Core::isGameMode() && !musicDuringEdit()) {
        m_pMusic->setVolume(0.0f);
        return;
    }
    const sMusic& state = m_BgmMap.getCurrent();
    // A player at volume 0 is left silent unless the record asks for playing.
    if (m_pMusic->getVolume() != 0.0f || state.playState == sf::SoundSource::Playing) {
        // Master 80, music 50 and own volume 50 give 80 * 50 / 100 = 40, then 40 * 50 / 100 = 20.
        float volume = AudioVolumes::master() * AudioVolumes::music() / 100.0f * state.volume / 100.0f;
        m_pMusic->setVolume(AudioVolumes::clamp(volume));
    }
}

void NMusic::noteMissingMusicOnce() {
    if (!m_missingLogged) {
        LogMgr::GetInstance()->Print(L"[NMusic::Update] ERROR! m_pMusic == nullptr || m_BgmMap.size() < 1");
        m_missingLogged = true;
    }
}

void NMusic::Update() {
    if (!Core::isGameMode()) {
        reopenAfterEditorMove();
    }
    if (m_pMusic && !m_BgmMap.empty()) {
        m_missingLogged = false;
        applyVolume();
    } else {
        noteMissingMusicOnce();
    }
    // A paused track is not Stopped and stays alive, and a running tween also keeps a stopped one
    // alive until it ends.
    if ((!m_pMusic || m_pMusic->getStatus() == sf::SoundSource::Stopped) && !hasTweens() && !isDead()) {
        setDead(true);
    }
    NEntity::Update();
}

} // namespace kst
