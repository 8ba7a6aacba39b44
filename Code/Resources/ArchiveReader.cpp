#include "Resources/ArchiveReader.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

#include <zip.h>

#include "Resources/EntryDecoder.h"
#include "Resources/PkwareCipher.h"

// libzip finds the entry and hands over its raw stored bytes; decryption, decompression and the checks
// of size and CRC-32 happen here, in one pass over the data. libzip's own PKWARE decryption makes two
// calls into zlib per byte and would more than double the time of a read, and Debian's libzip cannot
// decode LZMA at all.

namespace kst {

namespace {

constexpr std::size_t kEncryptionHeaderSize = 12;
// An entry is held whole in memory; a declared size beyond this is refused before anything is read.
constexpr zip_uint64_t kMaxEntrySize = zip_uint64_t{2} << 30;

ArchiveReadResult failure(ArchiveReadStatus status, std::string detail) {
    return ArchiveReadResult{status, std::move(detail)};
}

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

ArchiveReadResult entryOpenFailure(zip_t* archive) {
    zip_error_t* error = zip_get_error(archive);
    std::string detail = zip_error_strerror(error);
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return failure(ArchiveReadStatus::UnsupportedMethod, detail);
    case ZIP_ER_EOF:
        return failure(ArchiveReadStatus::Truncated, detail);
    default:
        return failure(ArchiveReadStatus::WrongKeyOrDamaged, detail);
    }
}

// The entry's stored bytes as libzip reads them from the archive, decrypted on the way in.
class ZipEntrySource : public EntrySource {
public:
    ZipEntrySource(ZipFile file, std::unique_ptr<PkwareCipher> cipher, zip_uint64_t storedSize)
        : m_file(std::move(file)), m_cipher(std::move(cipher)), m_storedSize(storedSize) {}

    // The encryption header; its check byte was already tested by libzip when the password was.
    bool skipEncryptionHeader() {
        std::uint8_t header[kEncryptionHeaderSize];
        return !m_cipher || readExactly(header, sizeof(header));
    }

    std::int64_t read(std::uint8_t* into, std::size_t size) override {
        // Never asks libzip past the stored size: at its end of data libzip checks a CRC-32 over the
        // still encrypted bytes of a stored entry and reports a false error.
        zip_uint64_t left = m_storedSize - std::min(m_consumed, m_storedSize);
        if (left == 0) {
            return 0;
        }
        zip_int64_t n = zip_fread(m_file.get(), into, std::min<zip_uint64_t>(size, left));
        if (n > 0) {
            m_consumed += static_cast<zip_uint64_t>(n);
            if (m_cipher) {
                m_cipher->decrypt(into, static_cast<std::size_t>(n));
            }
        }
        return n;
    }

    ArchiveReadResult readFailure() const override {
        zip_error_t* error = zip_file_get_error(m_file.get());
        int code = zip_error_code_zip(error);
        if (code != ZIP_ER_OK && code != ZIP_ER_EOF) {
            return failure(ArchiveReadStatus::WrongKeyOrDamaged, zip_error_strerror(error));
        }
        return failure(ArchiveReadStatus::Truncated, "entry data ends after " + std::to_string(m_consumed) +
                                                         " of " + std::to_string(m_storedSize) + " bytes");
    }

private:
    ZipFile m_file;
    std::unique_ptr<PkwareCipher> m_cipher;
    zip_uint64_t m_storedSize;
    zip_uint64_t m_consumed = 0;
};

bool encrypted(const zip_stat_t& stat) {
    return stat.encryption_method == ZIP_EM_TRAD_PKWARE;
}

// Opens the entry's stored bytes. For an encrypted entry libzip first tests the password against the
// header's check byte (it knows whether that byte comes from the CRC or from the time).
ArchiveReadResult openEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                            const std::string& password, std::unique_ptr<ZipEntrySource>& source) {
    if (encrypted(stat)) {
        ZipFile check(zip_fopen_index_encrypted(archive, index, ZIP_FL_COMPRESSED, password.c_str()));
        if (!check) {
            return entryOpenFailure(archive);
        }
    }
    ZipFile raw(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED | ZIP_FL_ENCRYPTED));
    if (!raw) {
        return entryOpenFailure(archive);
    }
    source = std::make_unique<ZipEntrySource>(
        std::move(raw), encrypted(stat) ? std::make_unique<PkwareCipher>(password) : nullptr, stat.comp_size);
    if (!source->skipEncryptionHeader()) {
        return source->readFailure();
    }
    return {};
}

// A stored entry's data is its content: its two sizes (the encryption header aside) must agree. One that
// declares more than it holds is cut short; one that holds more has data nobody asked for.
ArchiveReadResult checkStoredSizes(const zip_stat_t& stat) {
    zip_uint64_t header = encrypted(stat) ? kEncryptionHeaderSize : 0;
    zip_uint64_t stored = stat.comp_size >= header ? stat.comp_size - header : 0;
    if (stat.comp_method != ZIP_CM_STORE || stored == stat.size) {
        return {};
    }
    std::string detail = "stored entry of " + std::to_string(stored) + " bytes declares " +
                         std::to_string(stat.size) + " bytes";
    return failure(stored < stat.size ? ArchiveReadStatus::Truncated : ArchiveReadStatus::WrongKeyOrDamaged,
                   detail);
}

ArchiveReadResult readIndexedEntry(zip_t* archive, zip_uint64_t index, const std::string& password,
                                   std::string& bytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    constexpr zip_uint64_t kNeeded =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded) {
        return failure(ArchiveReadStatus::ArchiveDamaged, "entry without size or method");
    }
    if (!EntryDecoder::isSupportedMethod(stat.comp_method)) {
        return failure(ArchiveReadStatus::UnsupportedMethod,
                       "compression method " + std::to_string(stat.comp_method));
    }
    if (stat.encryption_method != ZIP_EM_NONE && stat.encryption_method != ZIP_EM_TRAD_PKWARE) {
        return failure(ArchiveReadStatus::UnsupportedMethod,
                       "encryption method " + std::to_string(stat.encryption_method));
    }
    if (stat.size > kMaxEntrySize || stat.size > bytes.max_size()) {
        return failure(ArchiveReadStatus::TooLarge, "declared size " + std::to_string(stat.size) + " bytes");
    }
    if (ArchiveReadResult sizes = checkStoredSizes(stat); !sizes) {
        return sizes;
    }
    std::unique_ptr<ZipEntrySource> source;
    if (ArchiveReadResult opened = openEntry(archive, index, stat, password, source); !opened) {
        return opened;
    }
    EntryFacts entry;
    entry.method = stat.comp_method;
    entry.size = stat.size;
    entry.storedSize = stat.comp_size;
    entry.hasCrc = (stat.valid & ZIP_STAT_CRC) != 0;
    entry.crc = stat.crc;
    return EntryDecoder::decode(entry, *source, bytes);
}

// Opens the archive anew and finds the entry of exactly this name in it.
ArchiveReadResult locateEntry(const std::string& archivePath, const std::string& entryName,
                              ZipArchive& archive, zip_uint64_t& index) {
    int openError = ZIP_ER_OK;
    archive.reset(zip_open(archivePath.c_str(), ZIP_RDONLY, &openError));
    if (!archive) {
        bool missing = openError == ZIP_ER_NOENT || openError == ZIP_ER_OPEN;
        return failure(missing ? ArchiveReadStatus::ArchiveMissing : ArchiveReadStatus::ArchiveDamaged,
                       zipErrorText(openError));
    }
    zip_int64_t found = zip_name_locate(archive.get(), entryName.c_str(), 0);
    if (found < 0) {
        return failure(ArchiveReadStatus::NoEntry, {});
    }
    index = static_cast<zip_uint64_t>(found);
    return {};
}

} // namespace

ArchiveReadResult ArchiveReader::readEntry(const std::string& archivePath, const std::string& entryName,
                                           const std::string& password, std::string& bytes) {
    bytes.clear();
    ZipArchive archive;
    zip_uint64_t index = 0;
    if (ArchiveReadResult located = locateEntry(archivePath, entryName, archive, index); !located) {
        return located;
    }
    ArchiveReadResult result = readIndexedEntry(archive.get(), index, password, bytes);
    if (!result) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return result;
}

ArchiveReadResult ArchiveReader::findEntry(const std::string& archivePath, const std::string& entryName,
                                           std::uint64_t& size) {
    size = 0;
    ZipArchive archive;
    zip_uint64_t index = 0;
    if (ArchiveReadResult located = locateEntry(archivePath, entryName, archive, index); !located) {
        return located;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        return failure(ArchiveReadStatus::ArchiveDamaged, "entry without size");
    }
    size = stat.size;
    return {};
}

} // namespace kst
