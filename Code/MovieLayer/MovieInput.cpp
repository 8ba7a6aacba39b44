/*
 * Opens a movie from an SFML input stream and sets up FFmpeg decoders for its best picture and
 * sound streams. FFmpeg pulls its bytes through readPacket and seekStream, which get the stream as
 * their opaque pointer, so the stream must outlive the MovieInput. A successful open() has to come
 * before secondsOf() and before decoding; rewind() then prepares the demuxer and the decoders for
 * another pass from the start. FFmpeg's own messages and the failures met here end up in the
 * engine's log.
 */
#include "MovieLayer/MovieInput.h"

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "98.Managers/LogMgr/LogMgr.h"
#include "Utility/NHelper.h"

namespace sfe::detail {

namespace {

constexpr int kIoBufferSize = 32 * 1024;
constexpr int kDecoderThreads = 1;

int readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* stream = static_cast<sf::InputStream*>(opaque);
    const sf::Int64 read = stream->read(buffer, size);
    // FFmpeg wants AVERROR_EOF rather than 0 at the end, and a negative result from the stream
    // ends the movie the same way. A short read is fine: the count tells FFmpeg how much arrived.
    if (read <= 0) {
        return AVERROR_EOF;
    }
    return static_cast<int>(read);
}

int64_t seekStream(void* opaque, int64_t offset, int whence) {
    auto* stream = static_cast<sf::InputStream*>(opaque);
    // FFmpeg may add AVSEEK_FORCE to the mode, so it is masked off before the comparison.
    // AVSEEK_SIZE asks for the length and moves nothing. SEEK_END takes a negative offset: -128 in
    // a stream of 1000 bytes seeks to 872.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return stream->getSize();
    case SEEK_SET:
        return stream->seek(offset);
    case SEEK_CUR:
        return stream->seek(stream->tell() + offset);
    case SEEK_END:
        return stream->seek(stream->getSize() + offset);
    default:
        return -1;
    }
}

// Nested inputs (playlists, concat lists, references) would name files or URLs: none is opened.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
    kst::LogMgr::GetInstance()->Print(L"WARNING. [Movie] refused to open nested input:%s \n",
                                      kst::NHelper::s2ws(url ? url : ""));
    return AVERROR(EPERM);
}

void logFfmpegLine(void* context, int level, const char* format, va_list args) {
    // FFmpeg's levels grow as messages matter less, so a larger number than AV_LOG_WARNING is mere
    // information.
    if (level > AV_LOG_WARNING) {
        return;
    }
    // Carries over between calls whether the last text ended its line, so a message logged in
    // pieces gets its prefix once.
    thread_local int prefix = 1; // FFmpeg logs from every decoding thread
    char line[1024];
    av_log_format_line(context, level, format, args, line, sizeof(line), &prefix);
    kst::LogMgr::GetInstance()->Print(L"[FFmpeg] %s", kst::NHelper::s2ws(line));
}

void logFailure(const wchar_t* what, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    kst::LogMgr::GetInstance()->Print(L"WARNING. [Movie] %s: %s \n", what, kst::NHelper::s2ws(text));
}

} // namespace

void forwardFfmpegLog() {
    static std::once_flag once;
    // The callback is global to the process, so one registration serves every MovieInput.
    std::call_once(once, [] { av_log_set_callback(logFfmpegLine); });
}

MovieInput::MovieInput(sf::InputStream& stream) : m_stream(stream) {}

MovieInput::~MovieInput() {
    // The decoders go first, then the demuxer, and last the I/O context the demuxer reads through.
    m_video.reset();
    m_audio.reset();
    if (m_format) {
        avformat_close_input(&m_format);
    }
    if (m_io) {
        // FFmpeg may have replaced the buffer given to it in open(), so the current one is freed
        // through the context; avio_context_free leaves it alone.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

bool MovieInput::open() {
    forwardFfmpegLog();
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) {
        return false;
    }
    m_io = avio_alloc_context(buffer, kIoBufferSize, 0, &m_stream, readPacket, nullptr, seekStream);
    if (!m_io) {
        // Until the I/O context exists nothing else owns the buffer. Later failures just return,
        // and the destructor frees what was built.
        av_free(buffer);
        return false;
    }
    m_format = avformat_alloc_context();
    if (!m_format) {
        return false;
    }
    m_format->pb = m_io;
    // Tells FFmpeg that the I/O context belongs to the caller, so closing the demuxer does not
    // close it too.
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->io_open = refuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "", 0);
    int result = avformat_open_input(&m_format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        logFailure(L"not a movie", result); // avformat_open_input frees the context on failure
        return false;
    }
    // Reads some packets ahead to fill in details that a container's header may lack, such as the
    // picture size.
    if ((result = avformat_find_stream_info(m_format, nullptr)) < 0) {
        logFailure(L"no stream information", result);
        return false;
    }
    m_videoIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audioIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // An index stays at 0 or above only while its decoder is open. A stream that cannot be decoded
    // counts as absent, so a movie can still play with its picture or its sound alone.
    if (m_videoIndex >= 0 && !(m_video = openDecoder(m_videoIndex))) {
        m_videoIndex = -1;
    }
    if (m_audioIndex >= 0 && !(m_audio = openDecoder(m_audioIndex))) {
        m_audioIndex = -1;
    }
    if (!m_video && !m_audio) {
        kst::LogMgr::GetInstance()->Print(L"WARNING. [Movie] neither a picture nor a sound to play \n");
        return false;
    }
    return true;
}

// Returns null on failure; the smart pointer then frees a half-prepared context.
CodecContextPtr MovieInput::openDecoder(int streamIndex) {
    const AVCodecParameters* parameters = m_format->streams[streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        return nullptr;
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0) {
        return nullptr;
    }
    // Each decoding thread holds pictures of its own: a few keep up with the film at a bounded memory.
    context->thread_count = kDecoderThreads;
    if (int result = avcodec_open2(context.get(), codec, nullptr); result < 0) {
        logFailure(L"no decoder", result);
        return nullptr;
    }
    return context;
}

bool MovieInput::rewind() {
    if (!m_format) {
        return false;
    }
    // Stream -1 makes the target count in FFmpeg's global time base, the unit of the container's
    // start_time. The backward flag accepts a key frame at or before the target.
    int result =
        av_seek_frame(m_format, -1, m_format->start_time == AV_NOPTS_VALUE ? 0 : m_format->start_time,
                      AVSEEK_FLAG_BACKWARD);
    if (m_video) {
        // Flushing drops frames left from the old position and lets a decoder that was drained at
        // the end take packets again.
        avcodec_flush_buffers(m_video.get());
    }
    if (m_audio) {
        avcodec_flush_buffers(m_audio.get());
    }
    return result >= 0;
}

// Seconds from the stream's own start. With a time base of 1/90000 and a start of 90000, timestamp
// 180000 gives 90000 / 90000 = 1.0. The caller passes a valid index and a real timestamp, not
// AV_NOPTS_VALUE.
double MovieInput::secondsOf(int streamIndex, int64_t timestamp) const {
    const AVStream* stream = m_format->streams[streamIndex];
    int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return static_cast<double>(timestamp - start) * av_q2d(stream->time_base);
}

} // namespace sfe::detail
