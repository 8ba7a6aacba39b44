// The media commands through the real parser and handlers, with OpenAL Soft's null device: what plays,
// how loud, what is buried, and what each refusal logs.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "Resources/HeaderConstants.h"
#include "unit/ArchiveMaker.h"
#include "unit/MediaFixture.h"
#include "unit/SceneTestSupport.h"

using namespace kst;
using namespace kst::test;

namespace {

// Fixture with a small set of generated tones in the folders the commands load from. The tests
// share a rhythm: run executes the script lines, updateAll lets the entities take over settings
// and notice ended sounds, and RemoveDead on the object manager buries what an update marked as
// dead.
class MediaCommandsTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        tone("BGM/theme.wav");
        tone("BGM/other.wav");
        tone("SFX/ding.wav", 0.3);
        tone("Voices/hero_001.wav");
        tone("Voices/villain_001.wav");
        tone("Voices/crowd.wav");
    }
};

TEST_F(MediaCommandsTest, OneMusicEntityPlaysWhatTheLatestLineNamed) {
    run(lines({L"bgm theme.wav repeat", L"bgm other.wav"}));

    // The second line must take over the entity of the first; two of them would be two pieces of
    // music at once.
    EXPECT_EQ(CmdHandlers::getEntitiesWithNType(NType::SYS_BACKGROUND_MUSIC).size(), 1u);
    auto bgm = music();
    ASSERT_TRUE(bgm);
    EXPECT_EQ(*bgm->getCurActiveState().fileName, L"other.wav");
    EXPECT_EQ(bgm->getMusic()->getStatus(), sf::SoundSource::Playing);
    // The state is an own record beside SFML's status, so both have to agree.
    EXPECT_EQ(bgm->getCurActiveState().playState, sf::SoundSource::Playing);
    EXPECT_FALSE(bgm->getLoop()) << "a line without the repeat keyword plays once";
}

TEST_F(MediaCommandsTest, TheRepeatKeywordAloneMakesTheMusicLoop) {
    struct Case {
        const wchar_t* line;
        bool loops;
    };
    // The middle row puts another word in the keyword's place, which shows that a third token as
    // such does not switch looping on.
    for (const Case& c : {Case{L"bgm theme.wav repeat", true}, Case{L"bgm theme.wav again", false},
                          Case{L"bgm theme.wav", false}}) {
        run(lines({c.line}));
        ASSERT_TRUE(music());
        EXPECT_EQ(music()->getLoop(), c.loops) << NHelper::ws2s(c.line);
    }
}

TEST_F(MediaCommandsTest, VolumesFollowTheSettingsEveryUpdate) {
    setting(QV_SYS_MASTER_VOLUME, L"80");
    setting(QV_SYS_BGM_VOLUME, L"50");
    setting(QV_SYS_SFX_VOLUME, L"25");
    setting(QV_SYS_VOICE_VOLUME, L"60");
    setting(L"heroVolume", L"50");
    // The crowd is filtered by villain only, so the hero may go on speaking without silencing it.
    run(lines({L"bgm theme.wav", L"soundEffect ding ding.wav", L"voice hero hero_001.wav heroVolume",
               L"voice villain villain_001.wav", L"bgvoice crowd crowd.wav heroVolume villain"}));
    entity<NVoice>(L"villain")->getSound()->pause(); // so that the filter does not silence the crowd
    updateAll();

    // Settings are percentages multiplied together: 80 × 50 / 100 gives 40. The hero has three
    // factors, 80 × 0.6 × 0.5, which gives 24.
    EXPECT_FLOAT_EQ(music()->getMusic()->getVolume(), 40.0f) << "master 80 × music 50";
    EXPECT_FLOAT_EQ(liveVolume(L"ding"), 20.0f) << "master 80 × effects 25";
    EXPECT_FLOAT_EQ(liveVolume(L"hero"), 24.0f) << "master 80 × voices 60 × variable 50";
    EXPECT_FLOAT_EQ(liveVolume(L"crowd"), 40.0f) << "master 80 × variable 50, no voice setting";

    // Only the master changes, so the other factors show through: 50 for the music, 100 × 0.6 ×
    // 0.5 = 30 for the hero and 50 for the crowd.
    setting(QV_SYS_MASTER_VOLUME, L"100");
    updateAll();
    EXPECT_FLOAT_EQ(music()->getMusic()->getVolume(), 50.0f) << "a new setting is heard at once";
    EXPECT_FLOAT_EQ(liveVolume(L"hero"), 30.0f);
    EXPECT_FLOAT_EQ(liveVolume(L"crowd"), 50.0f);
}

TEST_F(MediaCommandsTest, ABackgroundVoiceIsSilentWhileAVoiceItIsFilteredByPlays) {
    struct Case {
        const wchar_t* filter;
        const wchar_t* speaking;
        bool silent;
    };
    // The filter hero applies to a voice named hero_001 playing hero_001.wav, so it need not be
    // the full name. Without a filter every voice here silences the crowd.
    const std::vector<Case> cases = {
        {L"hero", L"hero_001", true},
        {L"hero", L"villain_001", false},
        {L"", L"villain_001", true},
    };
    for (const Case& c : cases) {
        // Clears the voices of the row before, which could otherwise silence the crowd in this
        // one.
        CObjMgr::GetInstance()->RemoveEntities();
        std::wstring bgvoice = L"bgvoice crowd crowd.wav none";
        // An empty filter is left out altogether, so the line ends after the volume token.
        if (*c.filter) {
            bgvoice += std::wstring(L" ") + c.filter;
        }
        // The temporary strings live until the end of this statement, so the pointers taken from
        // them are valid for as long as lines and run need them.
        run(lines(
            {bgvoice.c_str(), (std::wstring(L"voice ") + c.speaking + L" " + c.speaking + L".wav").c_str()}));
        updateAll();
        EXPECT_EQ(liveVolume(L"crowd") == 0.0f, c.silent)
            << "filter '" << NHelper::ws2s(c.filter) << "' while " << NHelper::ws2s(c.speaking) << " speaks";
        // The volume is worked out in the update, so stopping the voice takes effect only after
        // the next one.
        entity<NVoice>(c.speaking)->getSound()->stop();
        updateAll();
        EXPECT_GT(liveVolume(L"crowd"), 0.0f) << "audible again once the voice ends";
    }
}

TEST_F(MediaCommandsTest, VolumeValuesThatAreNoNumberCountAsSilenceAndAreWarnedOnce) {
    LogFile log;
    // The quotes are part of the value, which makes it a text and not a number.
    setting(QV_SYS_MASTER_VOLUME, L"\"loud\"");
    setting(L"heroVolume", L"300");
    run(lines({L"bgm theme.wav", L"voice hero hero_001.wav heroVolume"}));
    // Several updates meet the same bad value, so a warning written on each would be counted five
    // times at the end.
    for (int i = 0; i < 5; ++i) {
        updateAll();
    }
    EXPECT_FLOAT_EQ(music()->getMusic()->getVolume(), 0.0f);

    // With the master valid again, the hero's own factor can be seen: 300 counts as 100, so the
    // result is 100.
    setting(QV_SYS_MASTER_VOLUME, L"100");
    setting(QV_SYS_VOICE_VOLUME, L"100");
    updateAll();
    EXPECT_FLOAT_EQ(liveVolume(L"hero"), 100.0f) << "a variable holding 300 plays at full volume, no more";
    EXPECT_EQ(occurrences(log.contents(), "qv_sysMasterVolume holds:'\"loud\"'"), 1u);
}

TEST_F(MediaCommandsTest, OwnVolumesStayWithinTheirRange) {
    run(lines({L"bgm theme.wav", L"soundEffect ding ding.wav"}));
    auto ding = entity<NSound>(L"ding");
    ding->setVolume(250.0f, false);
    // The volume of a sound is kept in the alpha of its colour, with 100 and not 255 as the top.
    EXPECT_EQ(ding->getColor().a, 100) << "alpha never wraps round";
    music()->setVolume(-5.0f, false);
    // Alpha is an unsigned byte, so -5 stored as it is would become 251; it has to be limited to 0
    // before the conversion.
    EXPECT_EQ(music()->getColor().a, 0);
}

TEST_F(MediaCommandsTest, MusicStartedSilentIsFadedInNotStopped) {
    run(lines({L"bgm0 theme.wav", L"volume sysBGM 100% 2000"}));

    auto bgm = music();
    ASSERT_TRUE(bgm);
    EXPECT_EQ(bgm->getMusic()->getStatus(), sf::SoundSource::Playing);
    ASSERT_TRUE(bgm->hasTweens());
    // The last entry of the container, the tween that the volume line added.
    const Tween& fade = std::prev(bgm->getTweens().end())->second;
    EXPECT_EQ(fade.getType(), TweenType::Colour);
    EXPECT_EQ(fade.getDuration(), 2000.0);
    // The four values are the colour channels. Only the last one moves, from 0 to 100, because
    // alpha carries the volume.
    EXPECT_EQ(fade.getInitVals(false), (Tween::Values{0, 0, 0, 0}));
    EXPECT_EQ(fade.getDestVals(), (Tween::Values{0, 0, 0, 100}));

    // The fade's first steps write alpha 0 into music that is silent already: it plays on.
    bgm->setColor(sf::Color(0, 0, 0, 0));
    EXPECT_EQ(bgm->getMusic()->getStatus(), sf::SoundSource::Playing);
    // Makes the music audible, so that the next zero is a fall to silence and not a repeat of it.
    // Only that fall may stop the music.
    bgm->setColor(sf::Color(0, 0, 0, 50));
    updateAll();
    EXPECT_FLOAT_EQ(bgm->getMusic()->getVolume(), 50.0f);
    // Faded out from audible, it stops and is done.
    bgm->setColor(sf::Color(0, 0, 0, 0));
    EXPECT_EQ(bgm->getMusic()->getStatus(), sf::SoundSource::Stopped);
    EXPECT_EQ(bgm->getCurActiveState().playState, sf::SoundSource::Stopped);
}

TEST_F(MediaCommandsTest, MalformedVolumeLinesDoNothingAndDoNotWait) {
    run(lines({L"bgm theme.wav"}));
    // In turn: no percent sign, a sign without a number, a word for a number, and no value at all.
    // The third has a duration, which must not be waited for either.
    for (const TokenList& tokens : std::vector<TokenList>{{L"volume", L"sysBGM", L"50"},
                                                          {L"volume", L"sysBGM", L"%"},
                                                          {L"volume", L"sysBGM", L"loud%", L"1500"},
                                                          {L"volume", L"sysBGM"}}) {
        // The result is the time to wait in milliseconds, with -1 for none. The second argument
        // asks for waiting, so -1 here comes from the malformed line alone.
        EXPECT_EQ(CmdHandlers::ExecuteVolume(tokens, true), -1) << NHelper::ws2s(NHelper::joinTokens(tokens));
        EXPECT_FALSE(music()->hasTweens());
        EXPECT_EQ(music()->getColor().a, 100);
    }
}

TEST_F(MediaCommandsTest, ASynchronousVolumeLineWaitsForItsDurationOnlyWhenItFoundATarget) {
    run(lines({L"bgm theme.wav"}));
    // The fade lasts 1500 and the line is synchronous, so the script waits as long. An unknown
    // name or a line that is not synchronous gives -1.
    EXPECT_EQ(CmdHandlers::ExecuteVolume({L"volume", L"sysBGM", L"20%", L"1500"}, true), 1500);
    EXPECT_EQ(CmdHandlers::ExecuteVolume({L"volume", L"nobody", L"20%", L"1500"}, true), -1);
    EXPECT_EQ(CmdHandlers::ExecuteVolume({L"volume", L"sysBGM", L"20%", L"1500"}, false), -1);
}

TEST_F(MediaCommandsTest, TheRelativeFormChangesTheVolumeByTheValue) {
    // The steps add up: 100 less 20 is 80, and 80 less 90 would be -10, which is held at 0.
    run(lines({L"bgm theme.wav", L"volume2 sysBGM -20%", L"volume2 sysBGM -90%"}));
    EXPECT_EQ(music()->getColor().a, 0) << "80 less 90 stops at silence";
    // A new bgm line starts at full volume again, so a single step of 20 ends at 80 and not at 0.
    run(lines({L"bgm theme.wav", L"volume2 sysBGM -20%"}));
    EXPECT_EQ(music()->getColor().a, 80);
}

TEST_F(MediaCommandsTest, VolumeLeavesPicturesAlone) {
    auto picture = registerProp(NType::CHARACTER, L"hero", 0);
    // Alpha means opacity for a picture and volume for a sound. A volume line for all that wrote
    // to both would make the picture vanish.
    picture->getCurActiveEntity()->setColor(sf::Color(10, 20, 30, 255));
    run(lines({L"bgm theme.wav", L"volume all 0%"}));

    EXPECT_EQ(picture->getCurActiveEntity()->getColor(), sf::Color(10, 20, 30, 255));
    EXPECT_EQ(music()->getColor().a, 0);
}

TEST_F(MediaCommandsTest, PauseAndPlayActOnSoundsAndRecordTheMusicsState) {
    // Names the targets one by one; the play line below reaches the same two by their kinds.
    run(lines({L"bgm theme.wav", L"soundEffect ding ding.wav", L"pause sysBGM, ding"}));
    EXPECT_EQ(music()->getMusic()->getStatus(), sf::SoundSource::Paused);
    // The music's state must follow the pause, not just the SFML object.
    EXPECT_EQ(music()->getCurActiveState().playState, sf::SoundSource::Paused);
    EXPECT_EQ(entity<NSound>(L"ding")->getSound()->getStatus(), sf::SoundSource::Paused);

    run(lines({L"play bgm, sfx"}));
    EXPECT_EQ(music()->getMusic()->getStatus(), sf::SoundSource::Playing);
    EXPECT_EQ(music()->getCurActiveState().playState, sf::SoundSource::Playing);
    EXPECT_EQ(entity<NSound>(L"ding")->getSound()->getStatus(), sf::SoundSource::Playing);
}

TEST_F(MediaCommandsTest, APausedEffectWaitsAndAStoppedOneIsBuried) {
    // Three ways of not sounding: paused, stopped, and never given a file. Only the first may
    // survive the burial.
    run(lines({L"soundEffect paused ding.wav", L"soundEffect stopped ding.wav", L"soundEffect silent none",
               L"pause paused"}));
    entity<NSound>(L"stopped")->getSound()->stop();
    // Burying takes two steps: the update marks the finished effects as dead, and RemoveDead takes
    // them out.
    updateAll();
    CObjMgr::GetInstance()->RemoveDead();

    EXPECT_TRUE(entity<NSound>(L"paused")) << "a paused effect is not done";
    EXPECT_FALSE(entity<NSound>(L"stopped"));
    EXPECT_FALSE(entity<NSound>(L"silent")) << "the file name none plays nothing and is buried";
}

TEST_F(MediaCommandsTest, AnEffectRestartedInTheFrameItEndedIsNotBuried) {
    run(lines({L"soundEffect ding ding.wav"}));
    entity<NSound>(L"ding")->getSound()->stop();
    updateAll(); // found stopped: dead
    // The name is still registered with its dead mark, so the new line has to lift the mark.
    // Otherwise RemoveDead would take away a sound that has just begun.
    run(lines({L"soundEffect ding ding.wav"}));
    CObjMgr::GetInstance()->RemoveDead();
    ASSERT_TRUE(entity<NSound>(L"ding"));
    EXPECT_TRUE(entity<NSound>(L"ding")->isPlaying());
}

TEST_F(MediaCommandsTest, BuriedOrRemovedMusicFallsSilentAtOnce) {
    run(lines({L"bgm theme.wav"}));
    std::shared_ptr<NMusic> kept = music(); // a handle elsewhere must not keep it audible
    // Stopped and started again first, so that the music is really playing when it is buried.
    kept->setPlayState(sf::SoundSource::Stopped);
    kept->setPlayState(sf::SoundSource::Playing);
    kept->setDead(true);
    CObjMgr::GetInstance()->RemoveDead();
    EXPECT_EQ(kept->getMusic()->getStatus(), sf::SoundSource::Stopped);
    EXPECT_EQ(kept->getCurActiveState().playState, sf::SoundSource::Stopped);

    run(lines({L"bgm theme.wav"}));
    // Fetched anew, because the handle still points to the entity that was buried above.
    kept = music();
    // The second way out: removing all entities at once must silence the music just as burying
    // does.
    CObjMgr::GetInstance()->RemoveEntities();
    EXPECT_EQ(kept->getMusic()->getStatus(), sf::SoundSource::Stopped);
}

TEST_F(MediaCommandsTest, AStarredVoiceStopsTheOthersAndAPlainOneLetsThemPlay) {
    run(lines({L"voice b villain_001.wav", L"voice a hero_001.wav"}));
    EXPECT_TRUE(entity<NVoice>(L"b")->isPlaying());
    EXPECT_TRUE(entity<NVoice>(L"a")->isPlaying());

    // The star is a mark for the command and not part of the file name, as the check of
    // getFilename shows.
    run(lines({L"voice a *hero_001.wav"}));
    EXPECT_FALSE(entity<NVoice>(L"b")->isPlaying());
    EXPECT_TRUE(entity<NVoice>(L"a")->isPlaying());
    EXPECT_EQ(entity<NVoice>(L"a")->getFilename(), L"hero_001.wav");
    // The entity's name is remembered, not its file; this is what a replay goes by.
    EXPECT_EQ(sysVars().lastVoice, L"a");
}

TEST_F(MediaCommandsTest, VoiceReplayPlaysTheLatestVoiceAgain) {
    run(lines({L"voice a hero_001.wav"}));
    // Ended first, so a voice heard after the replay line can only come from the replay.
    entity<NVoice>(L"a")->getSound()->stop();
    sysVars().lastVoice = L"a";
    run(lines({L"voiceReplay"}));
    EXPECT_TRUE(entity<NVoice>(L"a")->isPlaying());
    updateAll();
    CObjMgr::GetInstance()->RemoveDead();
    // The same stop, update and burial that removes a finished effect. A voice has to stay, or
    // there would be nothing left to replay.
    entity<NVoice>(L"a")->getSound()->stop();
    updateAll();
    CObjMgr::GetInstance()->RemoveDead();
    EXPECT_TRUE(entity<NVoice>(L"a")) << "a voice stays registered after it has finished";
}

TEST_F(MediaCommandsTest, ContinuingStopsTheVoicesUnlessTheyAreToPlayOn) {
    const auto voices = [] {
        return CmdHandlers::getEntitiesWithNType(NType::SOUND_VOICE);
    };
    run(lines({L"voice a hero_001.wav"}));
    // With 1 the voices play on. This case comes first because the other one stops the voice and
    // would leave nothing to test.
    sysVars().voicePlayType = 1;
    CmdHandlers::ExecuteContinueRead({L"continueRead"});
    EXPECT_TRUE(CmdHandlers::isAnySoundPlaying(voices()));

    sysVars().voicePlayType = 0;
    CmdHandlers::ExecuteContinueRead({L"continueRead"});
    EXPECT_FALSE(CmdHandlers::isAnySoundPlaying(voices()));
}

TEST_F(MediaCommandsTest, SkippingTextMutesEffectsAndStopsVoicesWhileTheReadingRunsOn) {
    setting(QV_SYS_MASTER_VOLUME, L"100");
    run(lines({L"soundEffect ding ding.wav", L"voice a hero_001.wav", L"bgvoice crowd crowd.wav"}));
    entity<NVoice>(L"a")->getSound()->pause(); // leaves the crowd audible
    updateAll();
    ASSERT_GT(liveVolume(L"ding"), 0.0f);

    sysVars().TextReadMethod = 2;
    auto reading = mainParser(L"");
    // Text is skipped only when the read method is 2 and the parser is in this state; the test
    // changes the two separately.
    reading->setParserState(ParserState::PARSE_CONT);
    // Started again, since the paused voice would pass the check below without having been
    // stopped.
    entity<NVoice>(L"a")->getSound()->play();
    updateAll();
    EXPECT_EQ(liveVolume(L"ding"), 0.0f);
    EXPECT_EQ(liveVolume(L"crowd"), 0.0f);
    // The background voice is muted but runs on, unlike the ordinary voice, which is stopped.
    EXPECT_EQ(entity<NBGVoice>(L"crowd")->getSound()->getStatus(), sf::SoundSource::Playing);
    EXPECT_FALSE(entity<NVoice>(L"a")->isPlaying());

    // The read method is still 2; the change of parser state alone brings the sound back.
    reading->setParserState(ParserState::WAIT_CMDFIN);
    updateAll();
    EXPECT_GT(liveVolume(L"ding"), 0.0f) << "audible again while the reading waits";
}

TEST_F(MediaCommandsTest, TheEditorPlaysMusicOnlyWithItsSwitchOnAndNoOtherSound) {
    editorMode();
    setting(QV_SYS_MASTER_VOLUME, L"100");
    run(lines({L"bgm theme.wav", L"soundEffect ding ding.wav", L"voice a hero_001.wav"}));
    EXPECT_FALSE(entity<NSound>(L"ding"));
    EXPECT_FALSE(entity<NVoice>(L"a"));
    ASSERT_TRUE(music());
    // The switch works on the volume and not on the entity: the music is registered either way and
    // falls silent or sounds with the next update.
    sysVars().editorSwitches.musicDuringEdit = false;
    updateAll();
    EXPECT_FLOAT_EQ(music()->getMusic()->getVolume(), 0.0f);
    sysVars().editorSwitches.musicDuringEdit = true;
    updateAll();
    EXPECT_FLOAT_EQ(music()->getMusic()->getVolume(), 100.0f);
}

TEST_F(MediaCommandsTest, RefusalsAreLoggedAndChangeNothing) {
    struct Case {
        const wchar_t* line;
        const char* logged;
    };
    // Occupies the name hero with a picture, so the sound commands that use it find an entity of
    // the wrong kind.
    registerProp(NType::CHARACTER, L"hero", 0);
    const std::vector<Case> cases = {
        {L"bgm missing.wav", "ERROR. FILE:missing.wav DOES NOT EXIST!"},
        {L"soundEffect hero ding.wav",
         "ERROR. name:hero already exists but not a sound effect. is type:character"},
        {L"voice hero hero_001.wav",
         "ERROR. name:hero already exists but not a voice file. is type: character"},
        {L"bgvoice hero crowd.wav",
         "ERROR. name:hero already exists but not a bgVoice file. is type:character"},
        {L"soundEffect ding missing.wav", "[loadSoundFromFile] NStream::open FAILED."},
        {L"voice v *missing.wav", "ERROR. FILE:missing.wav DOES NOT EXIST!"},
    };
    for (const Case& c : cases) {
        // A new log for each row, so a message from an earlier row cannot satisfy a later one.
        LogFile log;
        run(lines({c.line}));
        EXPECT_NE(log.contents().find(c.logged), std::string::npos) << NHelper::ws2s(c.line);
    }
    EXPECT_FALSE(music()) << "a music entity whose file is missing is discarded";
    // The refused lines must leave the picture registered under its name.
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"hero")->getType(), NType::CHARACTER);
}

TEST_F(MediaCommandsTest, TheMusicUpdateErrorIsLoggedWhenItStartsOnly) {
    editorMode();
    // The empty lines put the music further down, so there is a line before its first state to
    // move to.
    run(lines({L"", L"", L"bgm theme.wav"}));
    LogFile log;
    // Before the music's first line: the editor trims every state away.
    ParserMgr::GetInstance()->MainParser()->setCurLine(music()->getStates().firstKey() - 1);
    // The error condition lasts through all four updates, yet only the first may log it.
    for (int i = 0; i < 4; ++i) {
        music()->Update();
    }
    EXPECT_EQ(occurrences(log.contents(), "[NMusic::Update] ERROR!"), 1u);
}

} // namespace

namespace {

// No device: OpenAL Soft is given a backend that does not exist.
class NoAudioDeviceTest : public MediaCommandsTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, because OpenAL Soft has to find the variable when it looks
        // for a backend.
        setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
        MediaCommandsTest::SetUp();
    }
};

TEST_F(NoAudioDeviceTest, AMissingDeviceIsWarnedOnceAndTheLogDoesNotGrowWithEveryUpdate) {
    LogFile log;
    run(lines({L"bgm theme.wav", L"soundEffect ding ding.wav", L"voice a hero_001.wav"}));
    // Two hundred updates, with a log line at every twentieth, ten in all. A message repeated on
    // each update would show in the counts below.
    for (int i = 0; i < 200; ++i) {
        updateAll();
        if (i % 20 == 0) {
            LogMgr::GetInstance()->Print(L"frame \n"); // lines carry what SFML wrote meanwhile
        }
    }
    const std::string text = log.contents();
    EXPECT_EQ(occurrences(text, "WARNING. no audio device could be opened"), 1u);
    EXPECT_EQ(occurrences(text, "ERROR"), 0u) << "a game without sound plays on silently";
    EXPECT_EQ(occurrences(text, "An internal OpenAL call failed"), 0u);
    EXPECT_EQ(occurrences(text, "Failed to open the audio device"), 0u);
}

} // namespace

namespace {

TEST_F(MediaCommandsTest, MusicFromTheArchivesKeepsItsStreamWhileTheEditorTrimsItsStates) {
    // Packs the bytes of the theme under a name that has no loose file in the folder, so the music
    // can only come from the archive.
    ASSERT_TRUE(makeArchive(path("Data/data001.qvdat"), path("staging"),
                            {{"BGM/packed.wav", readBinaryFile(path("BGM/theme.wav"))}}, ZipMethod::Copy,
                            archiveKey()));
    LogFile log;
    editorMode();
    run(lines({L"", L"", L"bgm packed.wav"}));
    ASSERT_TRUE(music());
    ASSERT_TRUE(music()->getCurActiveState().stream) << "the state keeps the stream to reopen it";
    // The editor moves before the music's line: its states go, while SFML's thread reads on.
    ParserMgr::GetInstance()->MainParser()->setCurLine(music()->getStates().firstKey() - 1);
    // Runs for about 200 milliseconds. Unused streams are released in every round, so a stream
    // kept alive only by the trimmed states would go while the music is still reading from it; the
    // playing music must hold it as well.
    for (int i = 0; i < 20; ++i) {
        music()->Update();
        CStreamLoadMgr::GetInstance()->releaseUnusedStreams();
        // Gives SFML's streaming thread time to read on between the rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(music()->getMusic()->getStatus(), sf::SoundSource::Playing);
    // An offset above zero shows that data was really played, which the status alone does not.
    EXPECT_GT(music()->getMusic()->getPlayingOffset().asMilliseconds(), 0);
    EXPECT_NE(log.contents().find("[NMusic::loadBgmStreamFromFile] LOAD METHOD SET: LOAD_FROM_STREAM"),
              std::string::npos);
}

} // namespace
