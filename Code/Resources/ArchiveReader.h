#pragma once
// Reads one entry of a ZIP archive whole into memory: stored, deflate, bzip2 and LZMA, under traditional
// PKWARE encryption. A read either returns every byte of the entry, checked against its size and CRC-32,
// or fails with the reason; it never hands back part of an entry.
#include <cstdint>
#include <string>

namespace kst {

enum class ArchiveReadStatus {
    Ok,
    ArchiveMissing,    // the file cannot be opened for reading
    ArchiveDamaged,    // not a ZIP file, or its central directory cannot be read
    NoEntry,           // no entry has exactly this name
    UnsupportedMethod, // a compression or encryption method this reader does not know
    WrongKeyOrDamaged, // the password is refused, the data does not decode, or the CRC-32 differs
    Truncated,         // the entry's data ends before its declared size
    TooLarge,          // the declared size cannot be held in memory
};

struct ArchiveReadResult {
    ArchiveReadStatus status = ArchiveReadStatus::Ok;
    std::string detail; // the underlying library's words, for the log line

    explicit operator bool() const { return status == ArchiveReadStatus::Ok; }
};

class ArchiveReader {
public:
    ArchiveReader() = delete;

    // Opens the archive anew for this call (safe on any thread; nothing stays open). `bytes` holds the
    // whole entry on success and is empty on failure.
    static ArchiveReadResult readEntry(const std::string& archivePath, const std::string& entryName,
                                       const std::string& password, std::string& bytes);
    // Finds the entry of exactly this name and its declared size without decrypting or reading its data.
    static ArchiveReadResult findEntry(const std::string& archivePath, const std::string& entryName,
                                       std::uint64_t& size);
};

} // namespace kst
