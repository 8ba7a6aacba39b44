// Movies made with the ffmpeg tool play through the movie command in a real window: what shows where and
// when, how a waiting script is released, and that broken or hostile files fail without a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "98.Managers/TweenMgr/TweenMgr.h"
#include "MovieLayer/Movie.h"
#include "Resources/HeaderConstants.h"
#include "unit/ArchiveMaker.h"
#include "unit/MediaFixture.h"
#include "unit/SceneTestSupport.h"

using namespace kst;
using namespace kst::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 240;
// Pure green is far from both movie colours in near(): red and blue each differ from it by 255 in
// two channels, so a pixel can't pass as both movie and backdrop.
const sf::Color kBackdrop(0, 255, 0);

// Red for two seconds, then blue for two, with a stereo tone throughout.
const char kRedThenBlue[] =
    "-f lavfi -i color=red:s=64x48:r=25:d=2 -f lavfi -i color=blue:s=64x48:r=25:d=2 "
    "-f lavfi -i sine=f=440:r=44100:d=4 -filter_complex [0:v][1:v]concat=n=2:v=1:a=0[v] "
    "-map [v] -map 2:a -ac 2 -c:v mpeg4 -q:v 2 -c:a libvorbis";

// Mpeg4 is lossy, so decoded colours drift a little from the named ones. A channel may be off by
// up to 24: a red of 231 still counts as 255, 230 does not. Alpha is not compared.
bool near(sf::Color a, sf::Color b) {
    auto close = [](int x, int y) {
        return std::abs(x - y) <= 24;
    };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

std::string describe(sf::Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

class MovieTest : public MediaTest {
protected:
    // The two-colour movie is encoded again for each test. A fatal failure here, such as ffmpeg
    // not being installed, makes gtest skip the test body.
    void SetUp() override {
        MediaTest::SetUp();
        Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(kWidth, kHeight), "movie test");
        ASSERT_TRUE(runFfmpeg(kRedThenBlue, path("Movies/rb.mkv")));
    }
    // The window is released last, once the base class has removed the entities and closed the
    // object manager, so no movie is left when it goes.
    void TearDown() override {
        CObjMgr::GetInstance()->RemoveEntities();
        MediaTest::TearDown();
        Core::pRenderWindow.reset();
    }

    // The frame loop's updates until the time since the start, or until the condition holds.
    template <class Until> double playUntil(Clock::time_point start, double seconds, Until done) {
        // The time is checked first and the condition before each update, so a condition that
        // already holds returns without updating anything. The time limit keeps a script that is
        // never released from hanging the test.
        while (since(start) < seconds && !done()) {
            updateAll();
            // A picture lasts 40 ms at 25 per second, so a pause of 5 ms gives several updates per
            // picture without spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // This is the time since start, not the time spent in this call, and it can pass the limit
        // by one update and one pause. Calls that share a start therefore follow one timeline: 0.8
        // and then 3.0 plays on for another 2.2 seconds.
        return since(start);
    }
    double playUntil(Clock::time_point start, double seconds) {
        return playUntil(start, seconds, [] { return false; });
    }
    static double since(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    struct Pixel {
        const char* what;
        unsigned x;
        unsigned y;
        sf::Color colour;
    };
    // The scene is drawn once and all the points are read from that one image, so they describe
    // the same moment of the movie.
    static void expectPixels(const std::vector<Pixel>& pixels) {
        const sf::Image shown = drawnScene(kBackdrop);
        for (const Pixel& p : pixels) {
            EXPECT_TRUE(near(shown.getPixel(p.x, p.y), p.colour))
                << p.what << " at (" << p.x << ", " << p.y << ") is " << describe(shown.getPixel(p.x, p.y));
        }
    }

    // Null when the name belongs to no entity or to one that is not an NMovie; the tests for
    // refused and removed movies rely on that.
    static std::shared_ptr<NMovie> movie(const std::wstring& name = L"m") { return entity<NMovie>(name); }
    static ParserState state(const std::shared_ptr<Parser>& parser) { return parser->getParserState(); }
};

TEST_F(MovieTest, TheMovieIsStretchedOverItsRectangleAndShowsWhatIsDue) {
    // Taken before the movie is opened, so the movie can't have played longer than the time
    // measured from here.
    const auto start = Clock::now();
    run(lines({L"movie m rb.mkv 20 10 0 100 80"}));
    ASSERT_TRUE(movie());
    EXPECT_EQ(movie()->getSize(), sf::Vector2f(100, 80));
    EXPECT_EQ(movie()->getMovie()->getSize(), sf::Vector2f(64, 48)) << "its native size";

    playUntil(start, 0.8);
    // The rectangle covers x from 20 to 120 and y from 10 to 90. The points lie two pixels inside
    // or outside its edges, and 0.8 s is well within the two red seconds.
    expectPixels({{"inside, early", 70, 50, sf::Color::Red},
                  {"the rectangle's far corner", 118, 88, sf::Color::Red},
                  {"right of it", 122, 50, kBackdrop},
                  {"below it", 70, 92, kBackdrop},
                  {"left of it", 18, 50, kBackdrop}});
    // The blue part runs from 2 to 4 seconds, so 3.0 leaves a second of slack on both sides.
    playUntil(start, 3.0);
    expectPixels({{"inside, later", 70, 50, sf::Color::Blue}, {"right of it", 122, 50, kBackdrop}});
}

TEST_F(MovieTest, NoWidthAndHeightShowTheMovieAtItsOwnSize) {
    const auto start = Clock::now();
    run(lines({L"movie m rb.mkv 20 10 0 0 0"}));
    ASSERT_TRUE(movie());
    EXPECT_EQ(movie()->getSize(), sf::Vector2f(64, 48));
    playUntil(start, 0.8);
    // At 64x48 from (20, 10) the movie ends at x 84 and y 58, so 82 and 56 are inside while 86 and
    // 60 are outside.
    expectPixels({{"its last column", 82, 30, sf::Color::Red},
                  {"past it", 86, 30, kBackdrop},
                  {"its last row", 40, 56, sf::Color::Red},
                  {"below it", 40, 60, kBackdrop}});
}

TEST_F(MovieTest, AScriptWaitingForTheMovieGoesOnAtItsEndAndNotBefore) {
    const auto start = Clock::now();
    auto main = run(lines({L"movie m rb.mkv 0 0 0 0 0", L"wait movieFin", L"var after = 1"}));
    ASSERT_EQ(state(main), ParserState::WAIT_MOVIEFIN);
    playUntil(start, 3.6);
    EXPECT_EQ(state(main), ParserState::WAIT_MOVIEFIN) << "still playing at 3.6 s";
    // The movie lasts 4 seconds. If the script is never released the loop gives up at 8, and the
    // state check below fails instead of the test hanging. The bounds of 3.9 and 5.5 allow a
    // little timer error and a slow machine.
    const double released = playUntil(start, 8.0, [&] { return state(main) != ParserState::WAIT_MOVIEFIN; });
    EXPECT_EQ(state(main), ParserState::PARSE_CONT);
    EXPECT_GT(released, 3.9);
    EXPECT_LT(released, 5.5);
    expectPixels({{"the last picture stays", 30, 20, sf::Color::Blue}});
}

TEST_F(MovieTest, ARepeatingMovieReleasesTheScriptAtItsFirstEndAndStartsAgain) {
    const auto start = Clock::now();
    auto main = run(lines({L"movie m rb.mkv 0 0 0 0 0 repeat", L"wait movieFin"}));
    const double released = playUntil(start, 8.0, [&] { return state(main) != ParserState::WAIT_MOVIEFIN; });
    EXPECT_EQ(state(main), ParserState::PARSE_CONT);
    EXPECT_LT(released, 5.5);
    // The wait above returns just after the first end, so a new start puts the check at 0.8 s into
    // the second round, within red. Without a restart the last blue picture would still be
    // showing.
    const auto again = Clock::now();
    playUntil(again, 0.8);
    EXPECT_EQ(movie()->getMovie()->getStatus(), sfe::Playing);
    expectPixels({{"red again", 30, 20, sf::Color::Red}});
}

TEST_F(MovieTest, AMoviePlaysFromTheArchives) {
    // The bytes of rb.mkv are packed under another name, so the loose rb.mkv can't be what plays.
    ASSERT_TRUE(makeArchive(path("Data/data004.qvdat"), path("staging"),
                            {{"Movies/packed.mkv", readBinaryFile(path("Movies/rb.mkv"))}}, ZipMethod::Copy,
                            archiveKey()));
    LogFile log;
    const auto start = Clock::now();
    auto main = run(lines({L"movie m packed.mkv 0 0 0 0 0", L"wait movieFin"}));
    playUntil(start, 0.8);
    expectPixels({{"red from the archive", 30, 20, sf::Color::Red}});
    playUntil(start, 8.0, [&] { return state(main) != ParserState::WAIT_MOVIEFIN; });
    EXPECT_EQ(state(main), ParserState::PARSE_CONT);
    EXPECT_NE(log.contents().find("[NMovie::loadMovieFromFile] LOAD METHOD SET: LOAD_FROM_STREAM"),
              std::string::npos);
}

TEST_F(MovieTest, RefusedMovieLinesSayWhyAndShowNothing) {
    struct Case {
        const wchar_t* line;
        const char* logged; // empty: refused without a word
    };
    // Takes the name hero for a character, which the fourth case needs for its refusal.
    registerProp(NType::CHARACTER, L"hero", 0);
    const std::vector<Case> cases = {
        {L"movie m rb.mkv 0 0 0 10 10 again", "ERROR. (ExecuteMovie) INVALID PARAMETER:'again'"},
        {L"movie m missing.mkv 0 0 0 0 0", "NStream::open FAILED. filepath:missing.mkv"},
        {L"movie m missing.mkv 0 0 0 0 0", "ERROR. FILE:missing.mkv DOES NOT EXIST!"},
        {L"movie hero rb.mkv 0 0 0 0 0",
         "ERROR. name:hero already exists but not a movie file. is type:character"},
        {L"movie m rb.mkv left 0 0 0 0", ""},
    };
    for (const Case& c : cases) {
        // A new log for each line, so that a message from an earlier case can't satisfy this one.
        LogFile log;
        run(lines({c.line}));
        const std::string text = log.contents();
        if (*c.logged) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << NHelper::ws2s(c.line);
        } else {
            EXPECT_EQ(text.find("ERROR"), std::string::npos) << NHelper::ws2s(c.line);
        }
        EXPECT_FALSE(movie()) << NHelper::ws2s(c.line);
    }
    // The same line plays in other tests, so the read method alone is what stops it here.
    sysVars().TextReadMethod = 2;
    run(lines({L"movie m rb.mkv 0 0 0 0 0"}));
    EXPECT_FALSE(movie()) << "skipping text starts no movie without repeat";
}

TEST_F(MovieTest, BrokenAndHostileFilesFailWithoutAHang) {
    const std::string whole = readBinaryFile(path("Movies/rb.mkv"));
    writeFile("Movies/empty.mkv", "");
    writeFile("Movies/noise.mkv", std::string(5000, '\x5a'));
    // The first third keeps the real header but breaks off in the middle of the data, so this file
    // may well open and start playing.
    writeFile("Movies/truncated.mkv", whole.substr(0, whole.size() / 3));
    // Both lists name rb.mkv, a playable movie in the same folder, so following the entry would
    // put a picture on the screen.
    writeFile("Movies/list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nrb.mkv\n#EXT-X-ENDLIST\n");
    writeFile("Movies/list.ffconcat", "ffconcat version 1.0\nfile rb.mkv\n");
    for (const wchar_t* name :
         {L"empty.mkv", L"noise.mkv", L"truncated.mkv", L"list.m3u8", L"list.ffconcat"}) {
        // The rounds share the name m, so the movie of the last round has to go first.
        CObjMgr::GetInstance()->RemoveEntities();
        const auto start = Clock::now();
        // The joined string is a temporary that lives until this whole statement ends, so its
        // c_str() stays valid while run reads the lines.
        auto main =
            run(lines({(std::wstring(L"movie m ") + name + L" 0 0 0 0 0").c_str(), L"wait movieFin"}));
        // Six seconds is longer than the whole movie, so a damaged file that plays what it has can
        // still end in time.
        playUntil(start, 6.0, [&] { return state(main) != ParserState::WAIT_MOVIEFIN; });
        EXPECT_NE(state(main), ParserState::WAIT_MOVIEFIN)
            << NHelper::ws2s(name) << " keeps the script waiting";
        // A list may be refused or may open as a movie; both pass. If it opened, the backdrop must
        // still show through.
        if (movie() && std::wstring(name).find(L"list") != std::wstring::npos) {
            expectPixels({{"a list shows nothing it names", 30, 20, kBackdrop}});
        }
    }
}

TEST_F(MovieTest, AMovieWithoutPictureIsNotFitted) {
    ASSERT_TRUE(
        runFfmpeg("-f lavfi -i sine=f=440:r=44100:d=1 -ac 2 -c:a libvorbis", path("Movies/tone.ogg")));
    const auto start = Clock::now();
    auto main = run(lines({L"movie m tone.ogg 10 10 0 100 100", L"wait movieFin"}));
    ASSERT_TRUE(movie());
    // With no picture the native size is 0 by 0, and fitting it to 100 by 100 would divide by
    // zero, so the scale must stay at 1. The wait must still end when the sound does.
    EXPECT_EQ(movie()->getMovie()->getSize(), sf::Vector2f(0, 0));
    EXPECT_EQ(movie()->getMovie()->getScale(), sf::Vector2f(1, 1));
    playUntil(start, 5.0, [&] { return state(main) != ParserState::WAIT_MOVIEFIN; });
    EXPECT_EQ(state(main), ParserState::PARSE_CONT);
}

TEST_F(MovieTest, APictureLargerThanAnyTextureFailsToOpen) {
    // The limit depends on the graphics driver, so it is asked for at run time. One raw picture
    // only 8 pixels high keeps the file small: a width of 16400 takes about 394 KB.
    const unsigned wide = sf::Texture::getMaximumSize() + 16;
    ASSERT_TRUE(runFfmpeg("-f lavfi -i color=red:s=" + std::to_string(wide) +
                              "x8:r=1:d=1 -c:v rawvideo -pix_fmt rgb24",
                          path("Movies/wide.nut")));
    LogFile log;
    run(lines({L"movie m wide.nut 0 0 0 0 0"}));
    const std::string text = log.contents();
    EXPECT_NE(text.find("is larger than the largest texture"), std::string::npos);
    // A failed open ends in the same line as a missing file, so the message checked above is what
    // tells the two apart.
    EXPECT_NE(text.find("ERROR. FILE:wide.nut DOES NOT EXIST!"), std::string::npos);
}

TEST_F(MovieTest, AlphaIsTheMoviesVolumeAndTheEditorIsSilent) {
    setting(QV_SYS_MASTER_VOLUME, L"80");
    // The last line brings the volume back to full, so the alpha of 255 below shows that volume
    // all reaches movies too.
    run(lines({L"movie m rb.mkv 0 0 0 0 0", L"volume m 50%", L"pause m", L"volume all 100%"}));
    ASSERT_TRUE(movie());
    EXPECT_EQ(movie()->getColor(), sf::Color(255, 255, 255, 255)) << "only alpha changes";
    EXPECT_EQ(movie()->getMovie()->getStatus(), sfe::Playing) << "pause leaves movies alone";
    EXPECT_EQ(CTweenMgr::GetInstance()->getTransformable(movie().get()), movie()->getMovie())
        << "move, rotate and zoom reach the movie itself";
    run(lines({L"volume m 50%"}));
    // Half of 255 is 127.5, cut to 127. With the master volume at 80 the movie then plays at 80 *
    // 127 / 255, about 39.8, once an update has passed it on.
    EXPECT_EQ(movie()->getColor(), sf::Color(255, 255, 255, 127));
    updateAll();
    EXPECT_NEAR(movie()->getMovie()->getVolume(), 80.0f * 127.0f / 255.0f, 0.01f);
    editorMode();
    updateAll();
    EXPECT_EQ(movie()->getMovie()->getVolume(), 0.0f);
}

TEST_F(MovieTest, BuryingTheMovieOrClosingMidMovieReleasesTheScript) {
    for (int way = 0; way < 2; ++way) {
        const auto start = Clock::now();
        auto main = run(lines({L"movie m rb.mkv 0 0 0 0 0", L"wait movieFin"}));
        // Half a second is far from the end at 4, so only the removal can release the script. No
        // update runs between the removal and the check, so the release must happen during the
        // removal itself.
        playUntil(start, 0.5);
        if (way == 0) {
            movie()->setDead(true);
            CObjMgr::GetInstance()->RemoveDead();
        } else {
            CObjMgr::GetInstance()->RemoveEntities();
        }
        EXPECT_FALSE(movie());
        EXPECT_EQ(state(main), ParserState::PARSE_CONT) << (way == 0 ? "buried" : "all removed");
    }
}

} // namespace
