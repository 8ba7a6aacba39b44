// The media commands: music, sound effects, voices, background voices, their volume and pausing, and
// movies.
#include <algorithm>
#include <climits>
#include <memory>

#include "80.Obj/Movie/NMovie.h"
#include "80.Obj/Sound/AudioVolumes.h"
#include "80.Obj/Sound/NBGVoice.h"
#include "80.Obj/Sound/NMusic.h"
#include "80.Obj/Sound/NVoice.h"
#include "80.Obj/Text/NBacklog.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/TweenMgr/Tween.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "MovieLayer/Movie.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"

namespace kst::CmdHandlers {

namespace {

// Name given to a new music entity. ExecuteBgm looks for an existing one by type, not by this
// name.
const wchar_t kMusicName[] = L"sysBGM";
constexpr float kFullVolume = 100.0f;

// The "0" form of a command starts silent (or transparent), to be faded in.
bool startsSilent(const TokenList& tokens) {
    return !tokens.empty() && !tokens[0].empty() && tokens[0].back() == L'0';
}

int startVolume(const TokenList& tokens) {
    // A command word ending in "0", such as "bgm0", starts at volume 0, any other at 100.
    return startsSilent(tokens) ? 0 : static_cast<int>(kFullVolume);
}

bool isRepeatKeyword(const std::wstring& token) {
    const auto keyword = CCommandMgr::GetInstance()->getDisplayString(L"CmdOptions_repeat");
    return !keyword.empty() && token == keyword;
}

void logMissingFile(const std::wstring& token) {
    LogMgr::GetInstance()->Print(L"\nERROR. FILE:%s DOES NOT EXIST! \n", token);
}

// The entity of the name when it is of the kind, else a new one made by `make` (`isNew`); null, logged,
// when another kind has the name.
template <class Kind, class Make>
std::shared_ptr<Kind> reuseOrMake(const std::wstring& name, NType type, const wchar_t* refusal, bool& isNew,
                                  Make make) {
    // A new entity is not registered here: the caller does that after its file has loaded, so a
    // failed load leaves nothing behind in the registry. A script variable of the same name is
    // refused as well, since getEntityWithName answers with the variable placeholder. An empty
    // name finds nothing and makes a new entity on each call.
    auto existing = getEntityWithName(name);
    isNew = !existing;
    if (isNew) {
        return make();
    }
    if (existing->getType() != type) {
        LogMgr::GetInstance()->Print(refusal, name, existing->getNTypeString());
        return nullptr;
    }
    return std::dynamic_pointer_cast<Kind>(existing);
}

// Taken by value because InsNovelEntity needs a modifiable pointer to the base type, which a
// pointer to a derived kind cannot be bound to directly.
void registerNew(std::shared_ptr<NEntity> entity, int layer) {
    const std::wstring name = entity->getName();
    InsNovelEntity(entity, layer, name);
}

void stopSoundOf(const std::shared_ptr<NEntity>& entity) {
    // A null entity fails the cast and is passed over, so callers may hand in the result of a
    // lookup unchecked.
    if (auto* sound = dynamic_cast<NSound*>(entity.get()); sound && sound->getSound()) {
        sound->getSound()->stop();
    }
}

// ---- volume ----

using Values = Tween::Values;

// The colour as a tween's start values. The tween manager will offer this for every kind; until then
// the media commands read it themselves.
Values colourValues(NEntity& entity) {
    const sf::Color colour = entity.getColor();
    return {static_cast<float>(colour.r), static_cast<float>(colour.g), static_cast<float>(colour.b),
            static_cast<float>(colour.a)};
}

// Brings both kinds to the same scale. A movie's alpha of 51 is a volume of 20, while a sound's
// alpha of 20 already is the volume.
float currentVolume(NEntity& entity) {
    const float alpha = static_cast<float>(entity.getColor().a);
    return entity.getType() == NType::MOVIE ? alpha * kFullVolume / 255.0f : alpha;
}

// Sounds carry their volume in alpha; a movie keeps its tint and takes the volume as alpha 0-255.
Values volumeDestination(NEntity& entity, float volume) {
    // Clamped first, so a relative change cannot run past the volume range. For a movie 50 becomes
    // an alpha of 127.5 next to its own red, green and blue; for a sound it stays 50 and the other
    // channels are 0.
    volume = AudioVolumes::clamp(volume);
    if (entity.getType() == NType::MOVIE) {
        Values dest = colourValues(entity);
        dest[3] = volume * 255.0f / kFullVolume;
        return dest;
    }
    return {0.0f, 0.0f, 0.0f, volume};
}

void applyAtOnce(NEntity& entity, const Values& dest) {
    // Converting a float outside 0 to 255 to a byte is undefined in C++, so each channel is
    // limited first. Fractions are dropped: 127.5 becomes 127.
    auto channel = [&](std::size_t i) {
        return static_cast<sf::Uint8>(std::clamp(dest[i], 0.0f, 255.0f));
    };
    entity.setColor(sf::Color(channel(0), channel(1), channel(2), channel(3)));
}

bool hasVolume(const NEntity& entity) {
    return isSoundEntity(entity.getType()) || entity.getType() == NType::MOVIE;
}

void pushVolumeTween(NEntity& entity, float value, bool relative, double durationMs, bool sync) {
    // The new state comes first, so that the start values are read from, and the change is made
    // to, the state of the current script line.
    entity.pushGetNewActiveEntity(Core::getMainParserLine());
    const Values init = colourValues(entity);
    if (init.size() != 4) {
        ReportFailedCheck("initVals.size() == 4", "CmdHandlerMedia", __LINE__, "ExecuteVolume");
        return;
    }
    // A relative value is added to the present volume: 80 with -30 goes to 50. An absolute one
    // replaces it.
    const Values dest = volumeDestination(entity, relative ? currentVolume(entity) + value : value);
    // With no duration there is nothing to animate, and outside game mode the end value is set
    // directly, so the entity shows the result of the line.
    if (durationMs <= 0.0 || !Core::isGameMode()) {
        applyAtOnce(entity, dest);
        return;
    }
    Tween tween(TweenType::Colour, 1, Tween::Clock::now(), durationMs, sync, false);
    tween.setInitVals(init, true);
    tween.setDestVals(dest);
    entity.addTween(std::move(tween));
}

// ---- pause and play ----

void setPlaying(const TokenList& tokens, bool play) {
    int count = 0;
    for (const auto& entity : CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, count)) {
        if (!entity || !isSoundEntity(entity->getType())) {
            continue;
        }
        entity->pushGetNewActiveEntity(Core::getMainParserLine());
        // Music is switched through its own play state, while the other kinds act on the SFML
        // sound they hold. One that holds no sound is left alone, though it has already been given
        // a new state.
        if (auto* music = dynamic_cast<NMusic*>(entity.get())) {
            music->setPlayState(play ? sf::SoundSource::Playing : sf::SoundSource::Paused);
        } else if (auto* sound = dynamic_cast<NSound*>(entity.get()); sound && sound->getSound()) {
            play ? sound->getSound()->play() : sound->getSound()->pause();
        }
    }
}

// ---- movie ----

bool movieNumbersValid(const TokenList& tokens) {
    // Tokens 3 to 7 have to be numbers; the end of the range, token 8, is not included. The size
    // test comes first because the range would otherwise reach past the end of the list.
    return tokens.size() >= 8 && NHelper::areNumbers(TokenList(tokens.begin() + 3, tokens.begin() + 8));
}

int intToken(const std::wstring& token) {
    int value = 0;
    NHelper::parseInt(token, value);
    return value;
}

bool skippingText() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->TextReadMethod == 2;
}

} // namespace

bool isSoundEntity(NType type) {
    return type == NType::SYS_BACKGROUND_MUSIC || type == NType::SOUND_EFFECT || type == NType::SOUND_VOICE ||
           type == NType::SOUND_BGVOICE;
}

// An empty list gives false. A null entry, or an entity that is neither sound nor music, counts as
// not playing.
bool isAnySoundPlaying(const std::vector<std::shared_ptr<NEntity>>& entities) {
    return std::any_of(entities.begin(), entities.end(), [](const std::shared_ptr<NEntity>& entity) {
        if (auto* sound = dynamic_cast<NSound*>(entity.get())) {
            return sound->isPlaying();
        }
        auto* music = dynamic_cast<NMusic*>(entity.get());
        return music && music->getMusic() && music->getMusic()->getStatus() == sf::SoundSource::Playing;
    });
}

// Only silences the voices; the entities stay registered and can be loaded and started again.
void stopVoices(const std::vector<std::shared_ptr<NEntity>>& voices) {
    for (const auto& voice : voices) {
        stopSoundOf(voice);
    }
}

void ExecuteBgm(const TokenList& tokens) {
    if (tokens.size() < 2) {
        return;
    }
    // The repeat keyword counts only as the third and last token; with more tokens the music plays
    // once.
    const bool repeat = tokens.size() == 3 && isRepeatKeyword(tokens[2]);
    // Looked up by type, so music already registered is reused and the new file takes the place of
    // the old one.
    auto music = std::dynamic_pointer_cast<NMusic>(getEntityWithNType(NType::SYS_BACKGROUND_MUSIC));
    const bool isNew = !music;
    if (isNew) {
        music = std::make_shared<NMusic>(kMusicName, 0);
    }
    music->getTweens().eraseFrom(INT_MIN); // a running fade stops
    music->pushNewState(Core::getMainParserLine());
    // On a failed load the command ends here, before a new entity is registered.
    if (music->getStates().empty() || !music->loadBgmStreamFromFile(NHelper::unquote(tokens[1]))) {
        logMissingFile(tokens[1]);
        return;
    }
    music->setLoop(repeat);
    music->setVolume(0.0f, true);
    music->setVolume(static_cast<float>(startVolume(tokens)), false);
    music->setPlayState(sf::SoundSource::Playing);
    if (Core::isGameMode()) {
        music->Update();
    }
    music->setDead(false);
    if (isNew) {
        registerNew(music, 0);
    }
}

// Loads and starts an effect under the name in token 1, reusing the entity if an effect already
// has that name. The repeat keyword is read only when there are exactly four tokens.
void ExecuteSoundEffect(const TokenList& tokens) {
    if (!Core::isGameMode() || tokens.size() < 3 || tokens[2].empty()) {
        return;
    }
    bool isNew = false;
    auto sound =
        reuseOrMake<NSound>(tokens[1], NType::SOUND_EFFECT,
                            L"ERROR. name:%s already exists but not a sound effect. is type:%s \n", isNew,
                            [&] { return std::make_shared<NSound>(tokens[1], NType::SOUND_EFFECT); });
    if (!sound) {
        return;
    }
    const bool repeat = tokens.size() == 4 && isRepeatKeyword(tokens[3]);
    if (!sound->loadSoundFromFile(RES_SFX.first + NHelper::unquote(tokens[2]), repeat)) {
        logMissingFile(tokens[2]);
        return;
    }
    sound->setVolume(static_cast<float>(startVolume(tokens)), false);
    // Restarted in the frame it ended, a reused effect must not be buried with its old flag.
    sound->setDead(false);
    sound->Update();
    // A reused effect is in the registry already; InsNovelEntity would refuse it as a duplicate
    // name.
    if (isNew) {
        registerNew(sound, 0);
    }
}

void ExecuteVoice(const TokenList& tokens, bool recordInBacklog) {
    if (!Core::isGameMode() || tokens.size() < 3) {
        return;
    }
    const std::wstring& name = tokens[1];
    bool isNew = false;
    auto voice = reuseOrMake<NVoice>(name, NType::SOUND_VOICE,
                                     L"ERROR. name:%s already exists but not a voice file. is type: %s \n",
                                     isNew, [&] { return std::make_shared<NVoice>(name); });
    if (!voice) {
        return;
    }
    // An ordinary voice line cuts off a replay started from the backlog, so the two do not speak
    // over each other.
    if (name != BACKLOG_REPLAY_VOICE) {
        stopSoundOf(getEntityWithName(BACKLOG_REPLAY_VOICE));
    }
    std::wstring file = tokens[2];
    // A leading "*" on the file asks for the other voices to stop, and a replay does so without
    // it. The mark is then removed, so "*a.ogg" is loaded, logged and recorded as "a.ogg".
    const bool stopsOthers = NHelper::startsWith(file, L"*") || name == BACKLOG_REPLAY_VOICE;
    if (NHelper::startsWith(file, L"*")) {
        file.erase(0, 1);
    }
    if (stopsOthers) {
        // This happens before the load, so the other voices fall silent even if the new file
        // cannot be loaded. A reused voice is stopped along with them.
        stopVoices(getEntitiesWithNType(NType::SOUND_VOICE));
    }
    if (!voice->loadSoundFromFile(RES_VOICES.first + NHelper::unquote(file), false)) {
        logMissingFile(file);
        return;
    }
    if (tokens.size() >= 4) {
        voice->setVolumeVariable(tokens[3]);
    }
    voice->setVolume(static_cast<float>(startVolume(tokens)), false);
    voice->setDead(false);
    voice->Update();
    // A replay passes false here, so it neither adds a second backlog entry nor changes which
    // voice counts as the last one. The name is kept even when there is no backlog.
    if (recordInBacklog) {
        if (auto* entities = Core::Entities(); entities && entities->pBacklog) {
            entities->pBacklog->pushVoice(file);
        }
        Core::SysVars()->lastVoice = name;
    }
    if (isNew) {
        registerNew(voice, 0);
    }
}

void execVoiceReplay(const TokenList& /*tokens*/) {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return;
    }
    // The last voice is kept as a name, not as a pointer, so it has to be looked up again: its
    // entity may be gone, or the name may now belong to something else.
    auto entity = getEntityWithName(sysVars->lastVoice);
    if (!entity) {
        return;
    }
    if (entity->getType() != NType::SOUND_VOICE) {
        LogMgr::GetInstance()->Print(
            L"ERROR. (execVoiceReplay) most recent voice file name:%s isn't a voice file. is type: %s \n",
            sysVars->lastVoice, entity->getNTypeString());
        return;
    }
    auto* voice = static_cast<NVoice*>(entity.get());
    if (voice->getFilename().empty()) {
        return;
    }
    auto command = CCommandMgr::GetInstance()->getCommand(L"voice");
    // The word comes from the command table, so the token list looks as a script would write it.
    // Its last character matters, since a final "0" would start the voice silent.
    const std::wstring word = command ? command->getTokenCommand() : L"voice";
    // Goes through the ordinary voice command, which finds the entity by its name again and
    // reloads its file.
    ExecuteVoice({word, entity->getName(), voice->getFilename()}, false);
}

void ExecuteBgVoice(const TokenList& tokens) {
    if (!Core::isGameMode() || tokens.size() < 3) {
        return;
    }
    bool isNew = false;
    auto voice = reuseOrMake<NBGVoice>(tokens[1], NType::SOUND_BGVOICE,
                                       L"ERROR. name:%s already exists but not a bgVoice file. is type:%s \n",
                                       isNew, [&] { return std::make_shared<NBGVoice>(tokens[1]); });
    if (!voice) {
        return;
    }
    // Background voices are loaded as repeating, without a keyword for it in the script.
    if (!voice->loadSoundFromFile(RES_VOICES.first + NHelper::unquote(tokens[2]), true)) {
        logMissingFile(tokens[2]);
        return;
    }
    voice->setDead(false);
    if (isNew) {
        registerNew(voice, 0);
    }
    // Both the keyword of the command file and the plain word "none" mean no volume variable. They
    // hold the place of token 3 so that a filter can follow as token 4.
    if (tokens.size() >= 4 && tokens[3] != CCommandMgr::GetInstance()->getDisplayString(L"CmdOptions_none") &&
        tokens[3] != L"none") {
        voice->setVolumeVariable(tokens[3]);
    }
    if (tokens.size() >= 5) {
        voice->setVoiceFilter(tokens[4]);
    }
    voice->setVolume(static_cast<float>(startVolume(tokens)), false);
}

int ExecuteVolume(const TokenList& tokens, bool sync) {
    int count = 0;
    auto targets = CTweenMgr::GetInstance()->getTweenEntitiesFull(tokens, count);
    // The target names come straight after the command word and `count` says how many tokens they
    // take. In {volume, a, b, 50%, 1000} it is 2, so the value is token 3 and the duration token
    // 4.
    const std::size_t valueAt = static_cast<std::size_t>(count) + 1;
    if (tokens.size() <= valueAt) {
        return -1;
    }
    double durationMs = 0.0;
    // The duration may be left out. It then stays 0, as it does for a token that is no number, and
    // the volume changes at once.
    if (tokens.size() > valueAt + 1 && NHelper::areNumbers(tokens[valueAt + 1])) {
        NHelper::parseDouble(tokens[valueAt + 1], durationMs);
    }
    const std::wstring& valueToken = tokens[valueAt];
    double value = 0.0;
    // The value needs a percent sign after at least one more character: "50%" is read as 50, while
    // "50" and "%" end the command without a change.
    if (valueToken.size() < 2 || valueToken.back() != L'%' ||
        !NHelper::areNumbers(valueToken.substr(0, valueToken.size() - 1)) ||
        !NHelper::parseDouble(valueToken.substr(0, valueToken.size() - 1), value)) {
        return -1;
    }
    // A command word ending in "2" makes the value relative: "volume2 a -20%" lowers the volume of
    // a by 20 points, while "volume a 20%" sets it to 20.
    const bool relative = !tokens[0].empty() && tokens[0].back() == L'2';
    bool found = false;
    for (const auto& entity : targets) {
        if (!entity || entity->isDeadOrRemoving() || !hasVolume(*entity)) {
            continue;
        }
        found = true;
        pushVolumeTween(*entity, static_cast<float>(value), relative, durationMs, sync);
    }
    // Returns the milliseconds of a synchronous change, or -1 when there is nothing to wait for. A
    // synchronous call that found no usable target also gives -1, so the script is not held up for
    // nothing.
    return sync && found ? static_cast<int>(durationMs) : -1;
}

void ExecutePause(const TokenList& tokens) {
    setPlaying(tokens, false);
}

void ExecutePlay(const TokenList& tokens) {
    setPlaying(tokens, true);
}

void ExecuteMovie(const TokenList& tokens) {
    if (!movieNumbersValid(tokens)) {
        return;
    }
    bool repeat = false;
    // A ninth token must be the repeat keyword, and another word refuses the whole command instead
    // of playing the movie once.
    if (tokens.size() == 9) {
        if (!isRepeatKeyword(tokens[8])) {
            LogMgr::GetInstance()->Print(L"\nERROR. (ExecuteMovie) INVALID PARAMETER:'%s' \n", tokens[8]);
            return;
        }
        repeat = true;
    }
    // While text is being skipped a movie that plays once is left out, but a repeating one still
    // starts.
    if (skippingText() && !repeat) {
        return;
    }
    // The layer is used only for a new movie. A reused one stays on the layer it was registered
    // on, whatever token 5 says.
    const int layer = intToken(tokens[5]);
    bool isNew = false;
    auto movie = reuseOrMake<NMovie>(tokens[1], NType::MOVIE,
                                     L"ERROR. name:%s already exists but not a movie file. is type:%s \n",
                                     isNew, [&] { return std::make_shared<NMovie>(tokens[1], layer); });
    if (!movie) {
        return;
    }
    // A movie that is being reused is stopped before another file is loaded into the same entity.
    if (auto* playing = movie->getMovie(); playing && !isNew) {
        playing->stop();
    }
    if (!movie->loadMovieFromFile(NHelper::unquote(tokens[2]), intToken(tokens[3]), intToken(tokens[4]),
                                  intToken(tokens[6]), intToken(tokens[7]), repeat)) {
        logMissingFile(tokens[2]);
        return;
    }
    // Sets white with full or zero alpha, which also removes any tint a reused movie had. With the
    // "0" form the movie plays unseen and, since its alpha is also its volume, at volume 0 until
    // it is faded in.
    movie->setColor(sf::Color(255, 255, 255, startsSilent(tokens) ? 0 : 255));
    movie->getMovie()->play();
    movie->setDead(false);
    if (isNew) {
        registerNew(movie, layer);
    }
}

} // namespace kst::CmdHandlers
