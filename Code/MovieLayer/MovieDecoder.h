#pragma once
// Decodes one movie on a thread of its own into two bounded queues: pictures as RGBA and sound as 16-bit
// samples. The thread waits while the queues are full; the main thread takes pictures, SFML's sound
// thread takes samples.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "MovieLayer/MovieInput.h"

struct SwsContext;
struct SwrContext;
struct AVFrame;
struct AVPacket;

namespace sfe::detail {

struct Picture {
    double seconds = 0.0;
    std::vector<std::uint8_t> pixels; // RGBA, width × height
};

class MovieDecoder {
public:
    static constexpr std::size_t kMaxPictures = 3;
    static constexpr double kMaxSoundSeconds = 0.5;

    explicit MovieDecoder(MovieInput& input);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // False when the sound cannot be converted or the picture scaled.
    bool prepare();
    void start();
    // Wakes the thread, joins it and empties the queues.
    void stop();

    unsigned width() const { return m_width; }
    unsigned height() const { return m_height; }
    bool hasSound() const { return m_channels > 0; }
    unsigned channels() const { return m_channels; }
    unsigned sampleRate() const { return m_sampleRate; }

    // The newest picture due at the time (older due ones are dropped); false when none is due.
    bool takeDuePicture(double seconds, Picture& into);
    // Hands a used picture's buffer back for reuse.
    void recycle(Picture&& picture);
    // Up to `count` interleaved samples; fewer (maybe none) when the queue runs short.
    std::size_t takeSamples(std::int16_t* into, std::size_t count);
    // The file is read to its end and every decoded picture and sample has been taken.
    bool picturesDrained();
    bool soundDrained();

private:
    void run();
    bool readAndDecode(AVPacket* packet, AVFrame* frame);
    void drain(AVCodecContext* codec, int streamIndex, AVFrame* frame);
    void receiveFrames(AVCodecContext* codec, int streamIndex, AVFrame* frame);
    void pushPicture(const AVFrame* frame);
    void pushSamples(const AVFrame* frame);
    bool waitForRoom();
    bool queuesFull() const;

    MovieInput& m_input;
    SwsContext* m_scaler = nullptr;
    SwrContext* m_resampler = nullptr;
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_channels = 0;
    unsigned m_sampleRate = 0;

    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_room;
    bool m_stopping = false;
    bool m_finished = false;
    std::deque<Picture> m_pictures;
    std::vector<std::vector<std::uint8_t>> m_spareBuffers;
    std::deque<std::int16_t> m_samples;
};

} // namespace sfe::detail
