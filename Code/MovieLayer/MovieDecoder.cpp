/*
 * Turns the packets of an opened input into two bounded queues, RGBA pictures and 16-bit samples,
 * on a thread of its own. prepare() sets up the converters; start() launches run(), which waits
 * for room, decodes packet by packet and finally drains the codecs. Consumers take pictures and
 * samples from the other end, and each successful take wakes the waiting thread. m_lock guards the
 * queues, the spare buffers and the two flags. Codecs and converters are used without it, so
 * stop() has to join the thread before they are freed or the input is rewound.
 */
#include "MovieLayer/MovieDecoder.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace sfe::detail {

namespace {

// FFmpeg's free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

} // namespace

MovieDecoder::MovieDecoder(MovieInput& input) : m_input(input) {}

MovieDecoder::~MovieDecoder() {
    // The decoding thread uses both converters, so it must have ended before they are freed.
    stop();
    sws_freeContext(m_scaler);
    swr_free(&m_resampler);
}

bool MovieDecoder::prepare() {
    if (AVCodecContext* video = m_input.video()) {
        if (video->width <= 0 || video->height <= 0) {
            return false;
        }
        m_width = static_cast<unsigned>(video->width);
        m_height = static_cast<unsigned>(video->height);
        // Source and target size are equal: only the pixel format changes.
        m_scaler = sws_getContext(video->width, video->height, video->pix_fmt, video->width, video->height,
                                  AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scaler) {
            return false;
        }
    }
    if (AVCodecContext* audio = m_input.audio()) {
        // Mono stays mono and everything else is mixed to stereo, so six channels become 2. The
        // sample rate is kept.
        m_channels = audio->ch_layout.nb_channels == 1 ? 1 : 2;
        m_sampleRate = static_cast<unsigned>(audio->sample_rate);
        AVChannelLayout out = {};
        av_channel_layout_default(&out, static_cast<int>(m_channels));
        if (swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_S16, audio->sample_rate, &audio->ch_layout,
                                audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(m_resampler) < 0 || m_sampleRate == 0) {
            // Zero channels switches sound off throughout: its packets are skipped, its codec is
            // not drained and its queue no longer counts as full.
            m_channels = 0; // the picture plays on without sound
        }
        av_channel_layout_uninit(&out);
    }
    return true;
}

void MovieDecoder::start() {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier run is
    // joined first.
    stop();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Both flags are reset before the thread exists: a leftover m_stopping would end it at
        // once, and a leftover m_finished would report the movie as over.
        m_stopping = false;
        m_finished = false;
    }
    m_thread = std::thread([this] { run(); });
}

void MovieDecoder::stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Changed under the lock, so that the thread cannot miss the wake-up between testing the
        // flag and going to sleep.
        m_stopping = true;
    }
    m_room.notify_all();
    // The lock is free here, because the thread needs it to finish.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& picture : m_pictures) {
        m_spareBuffers.push_back(std::move(picture.pixels));
    }
    m_pictures.clear();
    m_samples.clear();
}

// The caller holds m_lock. The sound limit counts single values, not sample frames: one second of
// stereo at 48000 Hz is 96000. Either queue at its limit pauses the reading of both streams.
bool MovieDecoder::queuesFull() const {
    const std::size_t soundLimit =
        static_cast<std::size_t>(kMaxSoundSeconds * m_sampleRate) * std::max(m_channels, 1u);
    return m_pictures.size() >= kMaxPictures || (m_channels > 0 && m_samples.size() >= soundLimit);
}

bool MovieDecoder::waitForRoom() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_room.wait(lock, [this] { return m_stopping || !queuesFull(); });
    return !m_stopping;
}

void MovieDecoder::run() {
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    // Room is checked once per packet, so the frames of one packet may exceed the limits a little.
    while (packet && frame && waitForRoom() && readAndDecode(packet.get(), frame.get())) {
    }
    if (packet && frame) {
        // After a stop this still runs, but receiveFrames() gives up after one frame and stop()
        // clears what was queued.
        drain(m_input.video(), m_input.videoIndex(), frame.get());
        drain(m_input.audio(), m_input.audioIndex(), frame.get());
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Set last, so that the drained questions cannot answer true while frames are still to come.
    m_finished = true;
}

// False at the end of the file or on a read error.
bool MovieDecoder::readAndDecode(AVPacket* packet, AVFrame* frame) {
    if (av_read_frame(m_input.format(), packet) < 0) {
        return false;
    }
    // Stays null for packets of other streams, which are then dropped.
    AVCodecContext* codec = nullptr;
    if (packet->stream_index == m_input.videoIndex()) {
        codec = m_input.video();
    } else if (packet->stream_index == m_input.audioIndex() && m_channels > 0) {
        codec = m_input.audio();
    }
    // An empty packet repeats the picture before it: nothing new to show.
    if (codec && packet->size > 0 && avcodec_send_packet(codec, packet) >= 0) {
        receiveFrames(codec, packet->stream_index, frame);
    }
    av_packet_unref(packet);
    return true;
}

void MovieDecoder::drain(AVCodecContext* codec, int streamIndex, AVFrame* frame) {
    if (!codec || (streamIndex == m_input.audioIndex() && m_channels == 0)) {
        return;
    }
    // A null packet makes the codec hand out the frames it still holds back for reordering;
    // without it the last pictures would be missing.
    if (avcodec_send_packet(codec, nullptr) >= 0) {
        receiveFrames(codec, streamIndex, frame);
    }
}

void MovieDecoder::receiveFrames(AVCodecContext* codec, int streamIndex, AVFrame* frame) {
    // One packet may yield no frame or several. The loop ends when the codec wants more input, is
    // empty or fails.
    while (avcodec_receive_frame(codec, frame) >= 0) {
        if (streamIndex == m_input.videoIndex()) {
            pushPicture(frame);
        } else {
            pushSamples(frame);
        }
        av_frame_unref(frame);
        std::lock_guard<std::mutex> lock(m_lock);
        // Lets stop() wait for one frame at most instead of a whole drain.
        if (m_stopping) {
            return;
        }
    }
}

void MovieDecoder::pushPicture(const AVFrame* frame) {
    Picture picture;
    const int64_t timestamp =
        frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
    picture.seconds = m_input.secondsOf(m_input.videoIndex(), timestamp);
    {
        // The lock is held only to fetch a buffer and later to queue the picture; the slow
        // conversion between runs without it, so that the consumers are not held up.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_spareBuffers.empty()) {
            picture.pixels = std::move(m_spareBuffers.back());
            m_spareBuffers.pop_back();
        }
    }
    // Four bytes per pixel: 1280x720 needs 3686400. The cast comes first so that the product is
    // computed in size_t.
    picture.pixels.resize(static_cast<std::size_t>(m_width) * m_height * 4);
    // RGBA is packed, so only the first plane is used, with a stride of 5120 bytes at width 1280.
    uint8_t* planes[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(m_width * 4), 0, 0, 0};
    sws_scale(m_scaler, frame->data, frame->linesize, 0, static_cast<int>(m_height), planes, strides);
    std::lock_guard<std::mutex> lock(m_lock);
    m_pictures.push_back(std::move(picture));
}

void MovieDecoder::pushSamples(const AVFrame* frame) {
    // An upper bound per channel, including samples the resampler still holds.
    const int capacity = swr_get_out_samples(m_resampler, frame->nb_samples);
    if (capacity <= 0) {
        return;
    }
    std::vector<std::int16_t> converted(static_cast<std::size_t>(capacity) * m_channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
    const int samples = swr_convert(m_resampler, out, capacity,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // The result counts samples per channel: 1000 in stereo are 2000 values, and the unused rest
    // of the buffer is left out.
    m_samples.insert(m_samples.end(), converted.begin(),
                     converted.begin() + static_cast<std::ptrdiff_t>(samples) * m_channels);
}

bool MovieDecoder::takeDuePicture(double seconds, Picture& into) {
    std::lock_guard<std::mutex> lock(m_lock);
    bool found = false;
    // Late pictures are skipped: with 0.00, 0.04, 0.08 and 0.12 queued and the clock at 0.09, the
    // caller gets 0.08, two buffers become spare and 0.12 stays. If none is due, into is left
    // untouched.
    while (!m_pictures.empty() && m_pictures.front().seconds <= seconds) {
        if (found) {
            m_spareBuffers.push_back(std::move(into.pixels));
        }
        into = std::move(m_pictures.front());
        m_pictures.pop_front();
        found = true;
    }
    if (found) {
        m_room.notify_all();
    }
    return found;
}

void MovieDecoder::recycle(Picture&& picture) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!picture.pixels.empty()) {
        m_spareBuffers.push_back(std::move(picture.pixels));
    }
}

std::size_t MovieDecoder::takeSamples(std::int16_t* into, std::size_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    // May be less than asked for, even 0; that means nothing is queued now, not that the sound is
    // over.
    const std::size_t taken = std::min(count, m_samples.size());
    std::copy_n(m_samples.begin(), taken, into);
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(taken));
    if (taken > 0) {
        m_room.notify_all();
    }
    return taken;
}

bool MovieDecoder::picturesDrained() {
    std::lock_guard<std::mutex> lock(m_lock);
    // An empty queue alone may just mean that decoding is behind.
    return m_finished && m_pictures.empty();
}

bool MovieDecoder::soundDrained() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_finished && m_samples.empty();
}

} // namespace sfe::detail
