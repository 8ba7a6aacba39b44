#pragma once
// The demuxer and its decoders over one input stream. Every byte comes through our own I/O context, so
// a name never reaches FFmpeg as a URL and a playlist or concat file cannot open anything else.
#include <memory>
#include <string>

#include <SFML/System/InputStream.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace sfe::detail {

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

class MovieInput {
public:
    explicit MovieInput(sf::InputStream& stream);
    ~MovieInput();
    MovieInput(const MovieInput&) = delete;
    MovieInput& operator=(const MovieInput&) = delete;

    // False, logged, for anything that is not a playable movie.
    bool open();
    bool rewind();

    AVFormatContext* format() const { return m_format; }
    AVCodecContext* video() const { return m_video.get(); }
    AVCodecContext* audio() const { return m_audio.get(); }
    int videoIndex() const { return m_videoIndex; }
    int audioIndex() const { return m_audioIndex; }
    double secondsOf(int streamIndex, int64_t timestamp) const;

private:
    CodecContextPtr openDecoder(int streamIndex);

    sf::InputStream& m_stream;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    CodecContextPtr m_video;
    CodecContextPtr m_audio;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
};

// FFmpeg's warnings and errors reach the engine's log.
void forwardFfmpegLog();

} // namespace sfe::detail
