/*
 * Decodes a whole sound into a buffer, starts it silent and lets the next update bring it to its
 * real volume. loadSoundFromFile fills m_buffer from loose files or an archive stream and attaches
 * it to m_sound. Update then recomputes the live volume through the virtual playingVolume, so a
 * derived class can replace the formula alone. Fades write the sound's own volume through
 * setColor, which feeds that formula.
 */
#include "80.Obj/Sound/NSound.h"

#include <chrono>

#include "80.Obj/Sound/AudioOutput.h"
#include "80.Obj/Sound/AudioVolumes.h"
#include "80.Obj/Sound/SoundLoadMethod.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Resources/StreamLoadMgr.h"

namespace kst {

namespace {

// Shared by all objects of this class and its derived ones, so a first success with a voice also
// decides for effects.
SoundLoadMethod& soundLoadMethod() {
    static SoundLoadMethod method(L"\n[loadSoundFromFile] LOAD METHOD SET: LOAD_FROM_STREAM \n\n",
                                  L"\n[loadSoundFromFile] LOAD METHOD SET: LOAD_FROM_FILE \n\n");
    return method;
}

// Returns what follows the folder: "SFX/door.ogg" gives "door.ogg". A path with neither folder
// gives an empty name.
std::wstring fileNameIn(const std::wstring& path) {
    for (const std::wstring& folder : {std::wstring(RES_VOICES.first), std::wstring(RES_SFX.first)}) {
        auto at = path.find(folder);
        if (at != std::wstring::npos) {
            return path.substr(at + folder.size());
        }
    }
    return L"";
}

} // namespace

NSound::NSound(std::wstring name, NType type)
    : NEntity(type, std::move(name), -1), m_stream(std::make_shared<NStream>()),
      m_buffer(std::make_shared<sf::SoundBuffer>()), m_sound(std::make_shared<sSound>()) {}

NSound::~NSound() {
    if (m_sound) {
        // sf::Sound only points at its buffer, so it is stopped and detached before the buffer can
        // be released.
        m_sound->stop();
        m_sound->resetBuffer();
    }
}

sSprite* NSound::pushGetNewActiveEntity(int /*line*/) {
    return nullptr;
}

sf::Color NSound::getColor() {
    return sf::Color(0, 0, 0, static_cast<sf::Uint8>(m_sound ? m_sound->volume & 0xFF : 0));
}

void NSound::setColor(const sf::Color& colour) {
    if (!m_sound) {
        return;
    }
    const int before = m_sound->volume;
    m_sound->volume = static_cast<int>(AudioVolumes::clamp(colour.a));
    // Only a fade that reaches silence ends the sound: one started silent to be faded in goes on.
    if (colour.a == 0 && before > 0) {
        m_sound->stop();
    }
}

void NSound::setVolume(float value, bool live) {
    if (!m_sound) {
        return;
    }
    if (live) {
        m_sound->setVolume(AudioVolumes::clamp(value));
    } else {
        m_sound->volume = static_cast<int>(AudioVolumes::clamp(value));
    }
}

int NSound::getVolume(bool live) {
    if (!m_sound) {
        return -1;
    }
    return live ? static_cast<int>(m_sound->getVolume()) : m_sound->volume;
}

bool NSound::isPlaying() const {
    return m_sound && m_sound->getStatus() == sf::SoundSource::Playing;
}

bool NSound::loadFromFiles(const std::wstring& path) {
    // A Patch copy overrides the base file, and one that fails to decode falls through to it.
    for (const auto& candidate :
         {NHelper::baseDirectory() + L"Patch/" + path, NHelper::baseDirectory() + path}) {
        if (NHelper::fileExistsExactCase(candidate) && m_buffer->loadFromFile(NHelper::ws2s(candidate))) {
            return true;
        }
    }
    return false;
}

bool NSound::loadFromStream(const std::wstring& fullPath) {
    auto& log = *LogMgr::GetInstance();
    auto stream = CStreamLoadMgr::GetInstance()->getStream(fullPath);
    if (!stream) {
        log.Print(L"[loadSoundFromFile] NStream::open FAILED. filepath:%s \n", fullPath);
        return false;
    }
    if (!m_buffer->loadFromStream(*stream)) {
        log.Print(L"[loadSoundFromFile] loadFromStream FAILED. filepath:%s \n", fullPath);
        return false;
    }
    m_stream = stream;
    return true;
}

// True does not mean that something plays: the name "none" and a machine without an audio device
// also succeed, with an empty buffer. False means neither source could be loaded.
bool NSound::loadSoundFromFile(const std::wstring& path, bool loop) {
    const auto start = std::chrono::steady_clock::now();
    m_sound->stop();
    // The sound must let go of the old buffer before the next line replaces it.
    m_sound->resetBuffer();
    m_buffer = std::make_shared<sf::SoundBuffer>();
    m_fileName = fileNameIn(path);
    if (m_fileName == L"none" || !AudioOutput::available()) {
        return true;
    }
    auto& method = soundLoadMethod();
    // Files that fail still fall through to the archive, even after files have won the decision.
    if (method.triesFiles() && loadFromFiles(path)) {
        method.decide(LOAD_FROM_FILE);
    } else if (loadFromStream(NHelper::baseDirectory() + path)) {
        method.decide(LOAD_FROM_STREAM);
    } else {
        m_sound->stop();
        NHelper::CalcTimePassed(start, L"loadSoundFromFile");
        return false;
    }
    m_sound->setBuffer(*m_buffer);
    m_sound->stop();
    // Silenced before play, or the start would be heard at the previous live volume until Update
    // applies the settings.
    m_sound->setVolume(0.0f);
    m_sound->setLoop(loop);
    m_sound->play();
    NHelper::CalcTimePassed(start, L"loadSoundFromFile");
    return true;
}

float NSound::playingVolume() {
    // Master 100, effects 50 and own volume 40 give 20.
    return AudioVolumes::master() * AudioVolumes::effects() / 100.0f * m_sound->volume / 100.0f;
}

void NSound::Update() {
    if (m_sound) {
        if (AudioVolumes::mutedBySkipping()) {
            m_sound->setVolume(0.0f);
            // Leaves before the check for a finished sound, so one that ends during skipping is
            // marked dead by a later update.
            return;
        }
        const auto status = m_sound->getStatus();
        if (status == sf::SoundSource::Playing) {
            m_sound->setVolume(AudioVolumes::clamp(playingVolume()));
        } else if (status == sf::SoundSource::Stopped && !hasTweens() && !isDead()) {
            // A paused effect waits for `play`; only a stopped one is done.
            setDead(true);
        }
    }
    NEntity::Update();
}

} // namespace kst
