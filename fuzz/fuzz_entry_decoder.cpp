// The entry decoder on its own, without the archive around it: stored, deflate, bzip2 and LZMA data
// with a declared size and CRC-32, read in pieces of varying length as libzip hands them over.
//
// Input: byte 0 picks the method (bits 0-1) and whether the CRC is checked (bit 2); bytes 1-3 are the
// declared size (little-endian, of which the low 20 bits count: at most 1 MiB, so that an input costs
// microseconds, not a large allocation); bytes 4-7 the CRC-32; the rest is the stored data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Resources/EntryDecoder.h"

using namespace kst;

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint32_t kSizeMask = (1u << 20) - 1;
constexpr std::uint16_t kMethods[] = {0, 8, 12, 14};

// Hands out the data in pieces whose lengths follow the data itself, so that every decoder also sees
// its input cut at odd places.
class PiecewiseSource : public EntrySource {
public:
    PiecewiseSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::int64_t read(std::uint8_t* into, std::size_t size) override {
        if (m_position == m_size) {
            return 0;
        }
        std::size_t piece = 1 + (m_data[m_position] % 61) * 97;
        std::size_t n = std::min({size, piece, m_size - m_position});
        std::copy(m_data + m_position, m_data + m_position + n, into);
        m_position += n;
        return static_cast<std::int64_t>(n);
    }
    ArchiveReadResult readFailure() const override {
        return ArchiveReadResult{ArchiveReadStatus::Truncated, "input ended"};
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

std::uint32_t littleEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize) {
        return 0;
    }
    EntryFacts entry;
    entry.method = kMethods[data[0] & 3];
    entry.hasCrc = (data[0] & 4) != 0;
    entry.size = littleEndian(data + 1, 3) & kSizeMask;
    entry.crc = littleEndian(data + 4, 4);
    std::string bytes(static_cast<std::size_t>(entry.size), '\0');
    PiecewiseSource source(data + kHeaderSize, size - kHeaderSize);
    EntryDecoder::decode(entry, source, bytes);
    return 0;
}
