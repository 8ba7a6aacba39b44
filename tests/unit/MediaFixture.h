#pragma once
// What the music, sound and movie tests share: a game folder with the media keywords, tones written with
// SFML, movies made with the ffmpeg tool, the volume settings, and the media entities by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "80.Obj/Movie/NMovie.h"
#include "80.Obj/Sound/NBGVoice.h"
#include "80.Obj/Sound/NMusic.h"
#include "80.Obj/Sound/NVoice.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Resources/StreamLoadMgr.h"
#include "support/ToneFile.h"
#include "unit/ScriptGameFolder.h"

namespace kst::test {

// Runs the ffmpeg tool quietly; true when it made the file.
inline bool runFfmpeg(const std::string& arguments, const std::filesystem::path& output) {
    std::filesystem::create_directories(output.parent_path());
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + output.string() + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(output);
}

class MediaTest : public ScriptGameTest {
protected:
    // The entities go before the process ends: without a device SFML reports on its error stream from
    // their destructors, which must not run after that stream is gone.
    void TearDown() override {
        CObjMgr::GetInstance()->RemoveEntities();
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
