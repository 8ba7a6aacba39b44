#pragma once
// Sound fixtures made at run time, free of GoogleTest so that the benchmarks use them too.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kst::test {

// A stereo sine as 16-bit WAV: a mono one would be panned and measure lower. Written by hand, since
// SFML cannot save a buffer when there is no audio device.
inline bool writeTone(const std::filesystem::path& path, double seconds, double frequency = 440.0,
                      double amplitude = 0.5) {
    constexpr std::uint32_t kRate = 44100;
    constexpr std::uint16_t kChannels = 2;
    const auto frames = static_cast<std::uint32_t>(seconds * kRate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kChannels);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double value = amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * i / kRate);
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(value);
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    auto put = [&file](auto value) {
        file.write(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    file.write("RIFF", 4);
    put(std::uint32_t(36 + dataBytes));
    file.write("WAVEfmt ", 8);
    put(std::uint32_t(16));
    put(std::uint16_t(1)); // PCM
    put(kChannels);
    put(kRate);
    put(std::uint32_t(kRate * kChannels * 2));
    put(std::uint16_t(kChannels * 2));
    put(std::uint16_t(16));
    file.write("data", 4);
    put(dataBytes);
    file.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
    return static_cast<bool>(file);
}

} // namespace kst::test
