#pragma once
// What the music, sound and movie tests share: a game folder with the media keywords, tones written with
// SFML, movies made with the ffmpeg tool, the volume settings, and the media entities by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <cstdint>
#include <fstream>

#include "80.Obj/Movie/NMovie.h"
#include "80.Obj/Sound/NBGVoice.h"
#include "80.Obj/Sound/NMusic.h"
#include "80.Obj/Sound/NVoice.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Resources/StreamLoadMgr.h"
#include "unit/ScriptGameFolder.h"

namespace kst::test {

// A stereo sine as 16-bit WAV: a mono one would be panned and measure lower. Written by hand, since
// SFML cannot save a buffer when there is no audio device.
inline bool writeTone(const std::filesystem::path& path, double seconds, double frequency = 440.0,
                      double amplitude = 0.5) {
    constexpr std::uint32_t kRate = 44100;
    constexpr std::uint16_t kChannels = 2;
    const auto frames = static_cast<std::uint32_t>(seconds * kRate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kChannels);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double value = amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * i / kRate);
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(value);
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    auto put = [&file](auto value) { file.write(reinterpret_cast<const char*>(&value), sizeof(value)); };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    file.write("RIFF", 4);
    put(std::uint32_t(36 + dataBytes));
    file.write("WAVEfmt ", 8);
    put(std::uint32_t(16));
    put(std::uint16_t(1)); // PCM
    put(kChannels);
    put(kRate);
    put(std::uint32_t(kRate * kChannels * 2));
    put(std::uint16_t(kChannels * 2));
    put(std::uint16_t(16));
    file.write("data", 4);
    put(dataBytes);
    file.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
    return static_cast<bool>(file);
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
