#pragma once
// What the music, sound and movie tests share: a game folder with the media keywords, tones written with
// SFML, movies made with the ffmpeg tool, the volume settings, and the media entities by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SFML/Audio/SoundBuffer.hpp>

#include "80.Obj/Movie/NMovie.h"
#include "80.Obj/Sound/NBGVoice.h"
#include "80.Obj/Sound/NMusic.h"
#include "80.Obj/Sound/NVoice.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Resources/StreamLoadMgr.h"
#include "unit/ScriptGameFolder.h"

namespace kst::test {

// A stereo sine: a mono one would be panned and measure lower.
inline bool writeTone(const std::filesystem::path& path, double seconds, double frequency = 440.0,
                      double amplitude = 0.5) {
    constexpr unsigned kRate = 44100;
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<sf::Int16> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double value = amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * i / kRate);
        samples[2 * i] = samples[2 * i + 1] = static_cast<sf::Int16>(value);
    }
    sf::SoundBuffer buffer;
    std::filesystem::create_directories(path.parent_path());
    return buffer.loadFromSamples(samples.data(), samples.size(), 2, kRate) && buffer.saveToFile(path.string());
}

// Runs the ffmpeg tool quietly; true when it made the file.
inline bool runFfmpeg(const std::string& arguments, const std::filesystem::path& output) {
    std::filesystem::create_directories(output.parent_path());
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + output.string() + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(output);
}

class MediaTest : public ScriptGameTest {
protected:
    void TearDown() override {
        CObjMgr::CloseInstance();
        ScriptGameTest::TearDown();
    }
    Localisation localisation() const override {
        Localisation words;
        words.options["repeat"] = "repeat";
        words.options["none"] = "none";
        words.options["movieFin"] = "movieFin";
        words.options["userCanEnd"] = "userCanEnd";
        words.types = {{"all", "all"}, {"bgm", "bgm"}, {"sfx", "sfx"}, {"voice", "voice"}};
        return words;
    }

    void tone(const std::string& relative, double seconds = 3.0) const {
        ASSERT_TRUE(writeTone(path(relative), seconds));
    }
    static void setting(const std::wstring& name, const std::wstring& literal) {
        auto table = sysVars().variables.getCurrent();
        table[name] = VarRecord{static_cast<std::uint8_t>(VarType::NUMBER), 0, literal};
        sysVars().variables.push(table);
    }
    static void updateAll() { CObjMgr::GetInstance()->UpdateEntities(); }

    template <class Kind> static std::shared_ptr<Kind> entity(const std::wstring& name) {
        return std::dynamic_pointer_cast<Kind>(CmdHandlers::getEntityWithName(name));
    }
    static std::shared_ptr<NMusic> music() { return entity<NMusic>(L"sysBGM"); }
    static float liveVolume(const std::wstring& name) {
        auto sound = entity<NSound>(name);
        return sound ? sound->getSound()->getVolume() : -1.0f;
    }
};

} // namespace kst::test
