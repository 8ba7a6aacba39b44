/*
 * Plays a movie inside a fixed rectangle and ties its end to a waiting script. A load makes a
 * fresh player, opens it from a file or a stream and fits it to the rectangle, but does not start
 * playback. Update then advances the picture, lets the script go on once playback has stopped,
 * restarts a repeating movie and sets the volume from the colour's alpha. Draw hands the movie to
 * the render target.
 */
#include "80.Obj/Movie/NMovie.h"

#include <chrono>

#include <SFML/Graphics/RenderTarget.hpp>

#include "80.Obj/Sound/AudioVolumes.h"
#include "80.Obj/Sound/SoundLoadMethod.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "MovieLayer/Movie.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Resources/StreamLoadMgr.h"

namespace kst {

namespace {

SoundLoadMethod& movieLoadMethod() {
    static SoundLoadMethod method(L"\n[NMovie::loadMovieFromFile] LOAD METHOD SET: LOAD_FROM_STREAM \n\n",
                                  L"\n[NMovie::loadMovieFromFile] LOAD METHOD SET: LOAD_FROM_FILE \n\n");
    return method;
}

// Whether the current parser waits for a movie to end.
std::shared_ptr<Parser> parserWaitingForMovie() {
    // Asking HasInstance first lets a movie be destroyed when there is no parser manager; with no
    // manager or no parser there is simply nothing to release.
    if (!ParserMgr::HasInstance() || ParserMgr::GetInstance()->getParserCount() == 0) {
        return nullptr;
    }
    auto parser = ParserMgr::GetInstance()->CurParser();
    const auto state = parser->getParserState();
    return state == ParserState::WAIT_MOVIEFIN || state == ParserState::WAIT_MOVIEFIN_USERCANEND ? parser
                                                                                                 : nullptr;
}

// Only the two movie-waiting states are turned back to PARSE_CONT, so calling this again, or while
// the script waits for something else, changes nothing.
void releaseWaitingParser() {
    if (auto parser = parserWaitingForMovie()) {
        parser->setParserState(ParserState::PARSE_CONT);
    }
}

} // namespace

NMovie::NMovie() {
    setNType(NType::MOVIE);
}

NMovie::NMovie(std::wstring name, int layer) : NEntity(NType::MOVIE, std::move(name), layer) {}

NMovie::~NMovie() {
    // A script still waiting is released first, since no later Update of this movie could do it.
    releaseWaitingParser();
    m_movie.reset();
    m_stream.reset();
}

void NMovie::stop() {
    if (m_movie) {
        m_movie->stop();
    }
    releaseWaitingParser();
}

bool NMovie::openFromFile(const std::wstring& path) {
    return NHelper::fileExistsExactCase(path) && m_movie->openFromFile(NHelper::ws2s(path));
}

bool NMovie::openFromStream(const std::wstring& path, const std::wstring& name) {
    auto& log = *LogMgr::GetInstance();
    auto stream = CStreamLoadMgr::GetInstance()->getStream(path);
    if (!stream) {
        log.Print(L"\n[NMovie::loadMovieFromFile] ERROR. NStream::open FAILED. filepath:%s \n", name);
        return false;
    }
    if (!m_movie->openFromStream(*stream)) {
        log.Print(L"\n[NMovie::loadMovieFromFile] ERROR. openFromStream FAILED. filepath:%s \n", name);
        return false;
    }
    // Kept only after a successful open, because the movie goes on reading from the stream and
    // must not outlive it.
    m_stream = stream;
    return true;
}

bool NMovie::loadMovieFromFile(const std::wstring& name, int x, int y, int width, int height, bool repeat) {
    const auto start = std::chrono::steady_clock::now();
    m_movie.reset(); // the old movie stops reading its stream before the stream may go
    m_movie = std::make_shared<sfe::Movie>();
    m_stream.reset();
    m_picturesShown = 0;
    const std::wstring path = NHelper::baseDirectory() + RES_MOVIES.first + name;
    auto& method = movieLoadMethod();
    if (method.triesFiles() && openFromFile(path)) {
        method.decide(LOAD_FROM_FILE);
    } else if (openFromStream(path, name)) {
        method.decide(LOAD_FROM_STREAM);
    } else {
        return false;
    }
    m_streamfilename = std::make_shared<std::wstring>(name);
    m_repeat = repeat;
    const sf::Vector2f native = m_movie->getSize();
    // Each side falls back to the native size by itself: a 640 by 360 movie loaded with width 320
    // and height 0 becomes 320 by 360, so the proportions may change.
    m_size = sf::Vector2f(width > 0 ? static_cast<float>(width) : native.x,
                          height > 0 ? static_cast<float>(height) : native.y);
    m_movie->fit(static_cast<float>(x), static_cast<float>(y), m_size.x, m_size.y);
    NHelper::CalcTimePassed(start, L"loadMovieFromFile");
    return true;
}

std::wstring NMovie::getStreamFilename() {
    if (!m_streamfilename) {
        ReportFailedCheck("m_streamfilename != nullptr", __FILE__, __LINE__, "getStreamFilename");
        return L"";
    }
    return *m_streamfilename;
}

sf::Vector2f NMovie::getSize() const {
    return m_movie ? m_size : sf::Vector2f(0.0f, 0.0f);
}

sf::Color NMovie::getColor() {
    return m_movie ? m_movie->getColor() : sf::Color(0, 0, 0, 255);
}

void NMovie::setColor(const sf::Color& colour) {
    if (m_movie && m_movie->getColor() != colour) {
        m_movie->setColor(colour);
        Core::markFrameChanged();
    }
}

// The editor shows movies silently.
void NMovie::applyVolume() {
    if (!Core::isGameMode()) {
        m_movie->setVolume(0.0f);
        return;
    }
    // With a master volume of 80 and an alpha of 128, about 50 percent, the movie plays at about
    // 40; at alpha 0 it is silent.
    const float alpha = static_cast<float>(m_movie->getColor().a);
    m_movie->setVolume(AudioVolumes::clamp(AudioVolumes::master() * (alpha * 100.0f / 255.0f) / 100.0f));
}

void NMovie::Update() {
    if (m_movie) {
        const auto before = m_movie->getStatus();
        if (m_movie->update()) {
            ++m_picturesShown;
            Core::markFrameChanged();
        }
        // Read after update(), so a movie that ends during this call releases the script at once.
        if (m_movie->getStatus() == sfe::Stopped) {
            releaseWaitingParser();
        }
        // Uses the status from before update(): a repeating movie that ends in this call counts as
        // stopped only in the next one, and is rewound and started then.
        if (m_repeat && before == sfe::Stopped) {
            m_movie->setPlayingOffset(sf::Time::Zero);
            m_movie->play();
        }
        applyVolume();
    }
    NEntity::Update();
}

// Movies keep to their own rectangle: no camera, parent, blend mode or shader applies.
void NMovie::Draw(int /*mainLine*/) {
    if (auto* target = Core::NRenderTarget(); m_movie && target) {
        target->draw(*m_movie);
    }
}

} // namespace kst
