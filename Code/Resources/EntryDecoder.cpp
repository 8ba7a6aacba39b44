#include "Resources/EntryDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

namespace kst {

namespace {

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kMethodBzip2 = 12;
constexpr std::uint16_t kMethodLzma = 14;

// The ZIP LZMA header: version (2 bytes), size of the properties (2 bytes), the properties.
constexpr std::size_t kLzmaPropertiesSize = 5;
constexpr std::size_t kLzmaHeaderSize = 4 + kLzmaPropertiesSize;
constexpr std::size_t kInputChunk = 256 * 1024;
// Output is checked against the CRC-32 in pieces this large, while it is still in the cache.
constexpr std::size_t kOutputSlice = 256 * 1024;

ArchiveReadResult failure(ArchiveReadStatus status, std::string detail) {
    return ArchiveReadResult{status, std::move(detail)};
}

std::string ofBytes(std::uint64_t got, std::uint64_t size) {
    return std::to_string(got) + " of " + std::to_string(size) + " bytes";
}

// ---- one step of a decoder turns some input into some output ----

enum class StepResult { More, End, DataError, MemoryError };
struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    StepResult result = StepResult::More;
};

class InflateDecoder {
public:
    ~InflateDecoder() {
        if (m_started) {
            inflateEnd(&m_stream);
        }
    }
    bool start(EntrySource&, std::string& detail) {
        m_started = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; // raw deflate, as ZIP stores it
        detail = m_started ? "" : "zlib refused to start";
        return m_started;
    }
    Step step(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize, bool) {
        m_stream.next_in = const_cast<Bytef*>(in);
        m_stream.avail_in =
            static_cast<uInt>(std::min<std::size_t>(inSize, std::numeric_limits<uInt>::max()));
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(outSize);
        uInt inBefore = m_stream.avail_in;
        int ret = inflate(&m_stream, Z_NO_FLUSH);
        Step step{inBefore - m_stream.avail_in, outSize - m_stream.avail_out, StepResult::More};
        if (ret == Z_STREAM_END) {
            step.result = StepResult::End;
        } else if (ret == Z_MEM_ERROR) {
            step.result = StepResult::MemoryError;
        } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
            step.result = StepResult::DataError;
        }
        return step;
    }

private:
    z_stream m_stream{};
    bool m_started = false;
};

class Bzip2Decoder {
public:
    ~Bzip2Decoder() {
        if (m_started) {
            BZ2_bzDecompressEnd(&m_stream);
        }
    }
    bool start(EntrySource&, std::string& detail) {
        m_started = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK;
        detail = m_started ? "" : "bzip2 refused to start";
        return m_started;
    }
    Step step(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize, bool) {
        m_stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in));
        m_stream.avail_in =
            static_cast<unsigned>(std::min<std::size_t>(inSize, std::numeric_limits<unsigned>::max()));
        m_stream.next_out = reinterpret_cast<char*>(out);
        m_stream.avail_out = static_cast<unsigned>(outSize);
        unsigned inBefore = m_stream.avail_in;
        int ret = BZ2_bzDecompress(&m_stream);
        Step step{inBefore - m_stream.avail_in, outSize - m_stream.avail_out, StepResult::More};
        if (ret == BZ_STREAM_END) {
            step.result = StepResult::End;
        } else if (ret == BZ_MEM_ERROR) {
            step.result = StepResult::MemoryError;
        } else if (ret != BZ_OK) {
            step.result = StepResult::DataError;
        }
        return step;
    }

private:
    bz_stream m_stream{};
    bool m_started = false;
};

class LzmaDecoder {
public:
    explicit LzmaDecoder(std::uint64_t size) : m_size(size) {}
    ~LzmaDecoder() { lzma_end(&m_stream); }

    // Reads the ZIP LZMA header from the data and sets up the raw LZMA1 decoder for the entry's size.
    bool start(EntrySource& source, std::string& detail) {
        std::uint8_t header[kLzmaHeaderSize];
        if (!source.readExactly(header, sizeof(header))) {
            detail = "LZMA header cut short";
            return false;
        }
        if (header[2] != kLzmaPropertiesSize || header[3] != 0) {
            detail = "unexpected LZMA properties size";
            return false;
        }
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, header + 4, kLzmaPropertiesSize) != LZMA_OK) {
            detail = "invalid LZMA properties";
            return false;
        }
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // Matches never reach before the start of the entry, so a dictionary larger than the entry is
        // never used; capping it keeps a damaged header from asking for gigabytes.
        options->dict_size = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(options->dict_size, m_size)));
        // The end marker (general-purpose bit 1) may or may not follow the declared size: the decoder
        // stops at the size and accepts a marker there, and only there.
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options->ext_size_low = static_cast<std::uint32_t>(m_size & 0xFFFFFFFFu);
        options->ext_size_high = static_cast<std::uint32_t>(m_size >> 32);
        lzma_ret ret = lzma_raw_decoder(&m_stream, filters);
        std::free(options); // lzma_properties_decode allocated it with malloc
        if (ret != LZMA_OK) {
            detail = "LZMA decoder refused the properties";
            return false;
        }
        return true;
    }

    Step step(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
              bool inputEnded) {
        m_stream.next_in = in;
        m_stream.avail_in = inSize;
        m_stream.next_out = out;
        m_stream.avail_out = outSize;
        lzma_ret ret = lzma_code(&m_stream, inputEnded ? LZMA_FINISH : LZMA_RUN);
        Step step{inSize - m_stream.avail_in, outSize - m_stream.avail_out, StepResult::More};
        if (ret == LZMA_STREAM_END) {
            step.result = StepResult::End;
        } else if (ret == LZMA_MEM_ERROR) {
            step.result = StepResult::MemoryError;
        } else if (ret != LZMA_OK && ret != LZMA_BUF_ERROR) {
            step.result = StepResult::DataError;
        }
        return step;
    }

private:
    lzma_stream m_stream = LZMA_STREAM_INIT;
    std::uint64_t m_size;
};

// ---- driving a decoder over the whole entry ----

std::uint8_t* outputOf(std::string& bytes) {
    return reinterpret_cast<std::uint8_t*>(bytes.data());
}

ArchiveReadResult checkCrc(const EntryFacts& entry, uLong crc) {
    if (entry.hasCrc && crc != entry.crc) {
        return failure(ArchiveReadStatus::WrongKeyOrDamaged, "CRC error");
    }
    return {};
}

// Makes room for `wanted` more bytes after the `produced` ones. The output grows with the data rather than
// being made at the declared size first: a damaged directory can declare gigabytes for a few bytes of
// data, and the read must fail at the end of those bytes without having filled gigabytes of memory.
// The string's own growth doubles its capacity, so the copies add up to less than the entry's size.
bool makeRoom(std::string& bytes, std::size_t produced, std::size_t wanted) {
    if (bytes.size() >= produced + wanted) {
        return true;
    }
    try {
        bytes.resize(produced + wanted);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Room for the whole entry at once as long as it decodes to at most this many times its stored data, which
// real entries hardly ever exceed; beyond it the output grows as the data comes.
constexpr std::uint64_t kExpectedExpansion = 16;
// The stored size comes from the same directory as the declared one and may be just as damaged, so what
// is reserved before any data has come is bounded by a fixed amount too; past it the string doubles.
constexpr std::uint64_t kLargestUpFrontReserve = std::uint64_t{2} << 20;

void reserveForExpectedSize(const EntryFacts& entry, std::string& bytes) {
    std::uint64_t expected =
        std::min({entry.size, std::max<std::uint64_t>(entry.storedSize, 1) * kExpectedExpansion,
                  kLargestUpFrontReserve});
    try {
        bytes.reserve(static_cast<std::size_t>(expected));
    } catch (const std::exception&) {
        // Not enough memory in one piece: the output still grows piece by piece until it fails itself.
    }
}

ArchiveReadResult noMemory(const EntryFacts& entry) {
    return failure(ArchiveReadStatus::TooLarge, "no memory for " + std::to_string(entry.size) + " bytes");
}

// Stored data goes straight into the output.
ArchiveReadResult copyStored(const EntryFacts& entry, EntrySource& source, std::string& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t produced = 0;
    while (produced < entry.size) {
        std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(entry.size - produced, kOutputSlice));
        if (!makeRoom(bytes, produced, wanted)) {
            return noMemory(entry);
        }
        std::uint8_t* out = outputOf(bytes) + produced;
        std::int64_t n = source.read(out, wanted);
        if (n <= 0) {
            return source.readFailure();
        }
        crc = crc32(crc, out, static_cast<uInt>(n));
        produced += static_cast<std::size_t>(n);
    }
    bytes.resize(produced);
    std::uint8_t probe = 0;
    std::int64_t extra = source.read(&probe, 1);
    if (extra < 0) {
        return source.readFailure();
    }
    if (extra > 0) {
        return failure(ArchiveReadStatus::WrongKeyOrDamaged, "stored data goes on past the declared size");
    }
    return checkCrc(entry, crc);
}

// Every step's output is checked against the CRC-32 at once, and output beyond the declared size is an
// error, never silently dropped.
template <class Decoder>
ArchiveReadResult decodeAll(Decoder& decoder, const EntryFacts& entry, EntrySource& source,
                            std::string& bytes) {
    std::string detail;
    if (!decoder.start(source, detail)) {
        return failure(ArchiveReadStatus::WrongKeyOrDamaged, detail);
    }
    auto input = std::make_unique<std::uint8_t[]>(kInputChunk);
    std::size_t inPos = 0, inSize = 0;
    bool inputEnded = false;
    std::size_t produced = 0;
    std::uint8_t spare = 0; // where output past the declared size would land
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        if (inPos == inSize && !inputEnded) {
            std::int64_t n = source.read(input.get(), kInputChunk);
            if (n < 0) {
                return source.readFailure();
            }
            inputEnded = n == 0;
            inPos = 0;
            inSize = static_cast<std::size_t>(n);
        }
        std::size_t left = static_cast<std::size_t>(entry.size - produced);
        std::size_t wanted = std::min(left, kOutputSlice);
        if (!makeRoom(bytes, produced, wanted)) {
            return noMemory(entry);
        }
        std::uint8_t* target = left > 0 ? outputOf(bytes) + produced : &spare;
        Step step =
            decoder.step(input.get() + inPos, inSize - inPos, target, left > 0 ? wanted : 1, inputEnded);
        inPos += step.consumed;
        if (left == 0 && step.produced > 0) {
            return failure(ArchiveReadStatus::WrongKeyOrDamaged,
                           "data decodes past the declared size of " + std::to_string(entry.size) + " bytes");
        }
        crc = crc32(crc, target, static_cast<uInt>(step.produced));
        produced += step.produced;
        if (step.result == StepResult::End) {
            break;
        }
        if (step.result == StepResult::DataError) {
            return failure(ArchiveReadStatus::WrongKeyOrDamaged,
                           "undecodable data after " + ofBytes(produced, entry.size));
        }
        if (step.result == StepResult::MemoryError) {
            return failure(ArchiveReadStatus::TooLarge, "no memory for the decoder");
        }
        bool progressed = step.consumed > 0 || step.produced > 0;
        if (!progressed && inPos == inSize && inputEnded) {
            return failure(ArchiveReadStatus::Truncated, "data ends after " + ofBytes(produced, entry.size));
        }
        if (!progressed && inPos < inSize) {
            return failure(ArchiveReadStatus::WrongKeyOrDamaged,
                           "decoder stuck after " + ofBytes(produced, entry.size));
        }
    }
    bytes.resize(produced);
    if (produced != entry.size) {
        return failure(ArchiveReadStatus::Truncated, "data decodes to " + ofBytes(produced, entry.size));
    }
    return checkCrc(entry, crc);
}

} // namespace

bool EntrySource::readExactly(std::uint8_t* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        std::int64_t n = read(into + got, size - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool EntryDecoder::isSupportedMethod(std::uint16_t method) {
    return method == kMethodStored || method == kMethodDeflate || method == kMethodBzip2 ||
           method == kMethodLzma;
}

ArchiveReadResult EntryDecoder::decode(const EntryFacts& entry, EntrySource& source, std::string& bytes) {
    reserveForExpectedSize(entry, bytes);
    switch (entry.method) {
    case kMethodStored:
        return copyStored(entry, source, bytes);
    case kMethodDeflate: {
        InflateDecoder decoder;
        return decodeAll(decoder, entry, source, bytes);
    }
    case kMethodBzip2: {
        Bzip2Decoder decoder;
        return decodeAll(decoder, entry, source, bytes);
    }
    case kMethodLzma: {
        LzmaDecoder decoder(entry.size);
        return decodeAll(decoder, entry, source, bytes);
    }
    default:
        return failure(ArchiveReadStatus::UnsupportedMethod,
                       "compression method " + std::to_string(entry.method));
    }
}

} // namespace kst
