#pragma once
// Turns the plain (decrypted) stored bytes of a ZIP entry into its content: stored, deflate, bzip2 and
// LZMA. The output is checked against the entry's size and CRC-32 on the way; a failure leaves nothing
// that could pass for the entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Resources/ArchiveReader.h"

namespace kst {

// The entry's stored bytes, in order.
class EntrySource {
public:
    virtual ~EntrySource() = default;
    // Up to `size` bytes; 0 at the end of the stored data, -1 on a read error.
    virtual std::int64_t read(std::uint8_t* into, std::size_t size) = 0;
    // Why the data ended before the decoder was done (a read error, or simply too few bytes).
    virtual ArchiveReadResult readFailure() const = 0;

    bool readExactly(std::uint8_t* into, std::size_t size);
};

struct EntryFacts {
    std::uint16_t method = 0;
    std::uint64_t size = 0;       // declared uncompressed size
    std::uint64_t storedSize = 0; // bytes of data in the archive, as the directory declares them
    bool hasCrc = false;
    std::uint32_t crc = 0;
};

class EntryDecoder {
public:
    EntryDecoder() = delete;

    static bool isSupportedMethod(std::uint16_t method);
    // `bytes` (empty) grows with the decoded data up to the declared size; it is filled to exactly that
    // size or the result says why not.
    static ArchiveReadResult decode(const EntryFacts& entry, EntrySource& source, std::string& bytes);
};

} // namespace kst
