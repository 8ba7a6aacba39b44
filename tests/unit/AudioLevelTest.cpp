// What a player hears: OpenAL Soft's wave backend writes the mix to a file in real time, and sox measures
// the tone's level in each stretch of it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <SFML/Audio/Sound.hpp>

#include "Resources/HeaderConstants.h"
#include "unit/MediaFixture.h"

using namespace kst;
using namespace kst::test;
using Clock = std::chrono::steady_clock;

namespace {

// The file's time is the wall time since the device opened, so a stretch is known by when it was played.
struct Stretch {
    const char* what;
    double start;
    double seconds;
};

class AudioLevelTest : public MediaTest {
protected:
    void SetUp() override {
        m_wave =
            std::filesystem::temp_directory_path() / ("kestrin-wave-" + std::to_string(getpid()) + ".wav");
        m_config = m_wave;
        m_config.replace_extension(".conf");
        std::ofstream(m_config) << "[general]\ndrivers=wave\n[wave]\nfile=" << m_wave.string() << "\n";
        setenv("ALSOFT_CONF", m_config.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1); // it overrides the file's drivers line
        MediaTest::SetUp();
        tone("BGM/theme.wav", 12.0);
        tone("SFX/long.wav", 12.0);
        m_deviceHolder.emplace(); // opens the device: the file's time starts here
        m_opened = Clock::now();
    }
    void TearDown() override {
        std::filesystem::remove(m_wave);
        std::filesystem::remove(m_config);
        MediaTest::TearDown();
    }

    // Plays on for a while with the frame loop's updates, and names the stretch that was heard.
    Stretch playFor(const char* what, double seconds) {
        const double start = since(m_opened);
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            updateAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Stretch{what, start, seconds};
    }

    // The last audio object closes the device, which completes the file.
    void closeDevice() {
        CObjMgr::GetInstance()->RemoveEntities();
        m_deviceHolder.reset();
    }

    // The level of the 440 Hz tone in the middle of the stretch, in dB.
    double levelOf(const Stretch& stretch) const {
        const double margin = 0.3;
        std::ostringstream command;
        command << "sox --ignore-length '" << m_wave.string() << "' -n trim " << stretch.start + margin << " "
                << stretch.seconds - 2 * margin << " sinc -t 20 400-480 stats 2>&1";
        std::string output;
        if (FILE* pipe = popen(command.str().c_str(), "r")) {
            char line[512];
            while (fgets(line, sizeof(line), pipe)) {
                output += line;
            }
            pclose(pipe);
        }
        std::smatch found;
        if (!std::regex_search(output, found, std::regex(R"(RMS lev dB\s+(-?[0-9.]+|-inf))"))) {
            ADD_FAILURE() << "sox said: " << output;
            return 0.0;
        }
        return found[1] == "-inf" ? -200.0 : std::stod(found[1]);
    }

    static double since(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    std::filesystem::path m_wave;
    std::filesystem::path m_config;
    std::optional<sf::Sound> m_deviceHolder;
    Clock::time_point m_opened;
};

TEST_F(AudioLevelTest, MusicIsHeardAtTheSettingsAndItsOwnVolume) {
    setting(QV_SYS_MASTER_VOLUME, L"100");
    setting(QV_SYS_BGM_VOLUME, L"100");
    run(lines({L"bgm theme.wav"}));
    const Stretch full = playFor("100 × 100", 1.5);

    setting(QV_SYS_MASTER_VOLUME, L"80");
    setting(QV_SYS_BGM_VOLUME, L"50");
    const Stretch settings = playFor("master 80 × music 50", 1.5);

    setting(QV_SYS_MASTER_VOLUME, L"100");
    setting(QV_SYS_BGM_VOLUME, L"100");
    music()->setColor(sf::Color(0, 0, 0, 50)); // what a fade from 0 to 100 writes half way
    const Stretch halfFade = playFor("own volume 50", 1.5);

    run(lines({L"pause sysBGM"}));
    const Stretch paused = playFor("paused", 1.5);
    run(lines({L"play sysBGM"}));
    const Stretch resumed = playFor("played again", 1.5);
    closeDevice();

    const double reference = levelOf(full);
    EXPECT_LT(reference, -3.0);
    EXPECT_GT(reference, -20.0);
    EXPECT_NEAR(levelOf(settings) - reference, -7.96, 0.5) << settings.what;
    EXPECT_NEAR(levelOf(halfFade) - reference, -6.02, 0.5) << halfFade.what;
    EXPECT_LT(levelOf(paused) - reference, -40.0) << paused.what;
    EXPECT_NEAR(levelOf(resumed) - reference, -6.02, 0.5) << resumed.what;
}

TEST_F(AudioLevelTest, SkippingTextMutesAnEffectWhileTheReadingRunsOn) {
    setting(QV_SYS_MASTER_VOLUME, L"100");
    setting(QV_SYS_SFX_VOLUME, L"100");
    run(lines({L"soundEffect long long.wav"}));
    const Stretch heard = playFor("heard", 1.5);

    sysVars().TextReadMethod = 2;
    auto reading = mainParser(L"");
    reading->setParserState(ParserState::PARSE_CONT);
    const Stretch skipping = playFor("skipping", 1.5);
    closeDevice();

    EXPECT_LT(levelOf(skipping) - levelOf(heard), -40.0);
}

} // namespace
