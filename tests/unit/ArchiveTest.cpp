/*
 * Builds encrypted zip archives in a temporary folder, reads them back through ArchiveReader and
 * NStream, and checks the bytes as well as the status of failed reads. One fixture repeats its
 * tests for each method that allZipMethods returns; the other uses a single Deflate archive for
 * bad archive files, wrong entry names and log lines. Damage is made by hand: the archive is held
 * in a string, a header is found by signature and name, a field or data byte is changed, and the
 * file is rewritten before the read. EntryDecoder is also driven directly from bytes in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <zip.h>
#include <zlib.h>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Resources/ArchiveReader.h"
#include "Resources/EntryDecoder.h"
#include "Resources/NStream.h"
#include "support/TempFolder.h"
#include "unit/ArchiveMaker.h"

namespace kst::test {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of ZipMethodInfo; elsewhere a failed case would be shown as raw bytes.
void PrintTo(const ZipMethodInfo& info, std::ostream* out) {
    *out << info.name;
}
} // namespace kst::test

using namespace kst;
using test::ZipMethodInfo;
namespace fs = std::filesystem;

namespace {

// Zip fields are little-endian: the bytes 34 12 give 0x1234. The casts to unsigned char matter
// because a plain char of 0x80 or more may be negative and would spread its sign over the upper
// bits. The caller keeps at + 1 inside the string.
std::uint16_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return le16(bytes, at) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}
// Overwrites four bytes in place, lowest first, so the string keeps its length and the offsets of
// all later headers stay valid.
void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Offset of the header with this signature whose name is `name` (local header: name at 30, central
// header: name at 46).
std::size_t findHeader(const std::string& zip, const char* signature, std::size_t nameOffset,
                       std::size_t nameLengthOffset, const std::string& name) {
    // The signature may also turn up by chance in compressed data, so a hit counts only if the
    // name matches too; otherwise the search resumes one byte further on.
    for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
        // Near the end of the string compare() sees fewer bytes than the header announces, so the
        // announced length is checked against the name as well.
        if (zip.compare(at + nameOffset, le16(zip, at + nameLengthOffset), name) == 0 &&
            le16(zip, at + nameLengthOffset) == name.size()) {
            return at;
        }
    }
    return std::string::npos;
}
std::size_t centralHeaderOf(const std::string& zip, const std::string& name) {
    return findHeader(zip, "PK\x01\x02", 46, 28, name);
}
std::size_t localHeaderOf(const std::string& zip, const std::string& name) {
    return findHeader(zip, "PK\x03\x04", 30, 26, name);
}

// The traditional PKWARE cipher, only to find a wrong key that its check byte cannot tell apart.
class PkwareKeys {
public:
    // Mixing the password into the starting keys is what makes the key stream depend on it. One
    // object then deciphers one stream, from its first byte onwards.
    explicit PkwareKeys(const std::string& password) {
        for (unsigned char c : password) {
            update(c);
        }
    }
    unsigned char decrypt(unsigned char c) {
        // Only bits 8 to 15 of the product survive the cast, so the 32-bit overflow of the
        // multiplication does no harm.
        std::uint32_t t = m_keys[2] | 2u;
        auto plain = static_cast<unsigned char>(c ^ ((t * (t ^ 1u)) >> 8));
        // The keys advance with the plain byte, not the encrypted one, so bytes have to be passed
        // in order and none may be skipped.
        update(plain);
        return plain;
    }

private:
    // One byte's step of the reflected CRC-32, without the inversions before and after that a
    // complete checksum has; the cipher uses the bare step.
    static std::uint32_t crc(std::uint32_t value, unsigned char byte) {
        value ^= byte;
        for (int k = 0; k < 8; ++k) {
            value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
        }
        return value;
    }
    // The order is fixed: key 1 takes the low byte of the new key 0, and key 2 takes the high byte
    // of the new key 1.
    void update(unsigned char plain) {
        m_keys[0] = crc(m_keys[0], plain);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFFu)) * 134775813u + 1u;
        m_keys[2] = crc(m_keys[2], static_cast<unsigned char>(m_keys[1] >> 24));
    }
    std::uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// One in 256 wrong keys decrypts the header's check byte right; only the data and its CRC can tell.
std::string wrongKeyPassingCheckByte(const std::string& zip, const std::string& name,
                                     const std::string& key) {
    std::size_t local = localHeaderOf(zip, name);
    if (local == std::string::npos) {
        return {};
    }
    std::uint16_t flags = le16(zip, local + 6);
    // With flag bit 3 set the CRC was not yet known when the header was written, so the check byte
    // is the high byte of the modification time at offset 10. Otherwise it is the high byte of the
    // CRC at offset 14.
    auto expected =
        static_cast<unsigned char>((flags & 0x8) ? le16(zip, local + 10) >> 8 : le32(zip, local + 14) >> 24);
    // The 12-byte encryption header follows the 30 fixed bytes, the name and the extra field of
    // the local header.
    std::size_t header = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
    // With a chance of 1 in 256 per candidate, 100000 tries practically always find one; if none
    // passes, the empty result tells the caller.
    for (int n = 0; n < 100000; ++n) {
        std::string candidate = "Wrong" + std::to_string(n);
        // Pads to the real key's length, so that length cannot give the candidate away: for 25
        // characters, "Wrong7" gets 19 times 'x'. The longest candidate, "Wrong99999", has 10
        // characters, and a shorter key would make the subtraction wrap.
        candidate.append(key.size() - candidate.size(), 'x');
        PkwareKeys keys(candidate);
        unsigned char last = 0;
        for (int i = 0; i < 12; ++i) {
            // All twelve bytes have to be deciphered to bring the keys to the right state, though
            // only the last one is compared.
            last = keys.decrypt(static_cast<unsigned char>(zip[header + i]));
        }
        if (last == expected && candidate != key) {
            return candidate;
        }
    }
    return {};
}

// Asks libzip, independently of the reader under test, which method number the archive records.
// Both an archive that does not open and a missing entry give -1.
int methodOfEntry(const fs::path& archive, const std::string& name) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!zip) {
        return -1;
    }
    zip_stat_t stat;
    int method = zip_stat(zip, name.c_str(), 0, &stat) == 0 ? stat.comp_method : -1;
    // The archive was only read, so it is discarded, which frees the handle without writing
    // anything.
    zip_discard(zip);
    return method;
}

// The four entries cover a large file, a name outside ASCII, an empty file and a single byte.
const std::string kLargeEntry = "Images/bg.png";
const std::string kJapaneseEntry = "Images/背景.txt";
const std::string kEmptyEntry = "Images/empty.txt";
const std::string kTinyEntry = "Scripts/tiny.txt";

class ArchiveMethodTest : public ::testing::TestWithParam<ZipMethodInfo> {
protected:
    void SetUp() override {
        key = test::archiveKey();
        // The tests below build wrong keys of 25 characters, so a key of another length would no
        // longer be refused for its content alone. A fatal failure in SetUp also keeps the test
        // body from running.
        ASSERT_EQ(key.size(), 25u) << "the build's archive key file is missing or malformed";
        entries = {{kLargeEntry, test::compressibleBytes(300 * 1024, 1)},
                   {kJapaneseEntry, test::compressibleBytes(4000, 2)},
                   {kEmptyEntry, ""},
                   {kTinyEntry, "x"}};
        ASSERT_TRUE(test::makeArchive(archive, folder / "staging", entries, GetParam().method, key));
        // The copy in memory is what the tests search and patch; it has to match the file on disk
        // at the start.
        zip = test::readBinaryFile(archive);
    }

    ArchiveReadResult read(const std::string& name, std::string& bytes, const std::string& password) {
        return ArchiveReader::readEntry(archive.string(), name, password, bytes);
    }
    // Rewrites the archive after changing a field of an entry's central directory header.
    void patchCentralField(const std::string& name, std::size_t field, std::int64_t delta) {
        std::size_t central = centralHeaderOf(zip, name);
        ASSERT_NE(central, std::string::npos);
        // The sum is taken in 64 bits and cut to 32, so a negative delta shrinks the field. Only
        // the central header changes; the local header keeps the true sizes.
        putLe32(zip, central + field, static_cast<std::uint32_t>(le32(zip, central + field) + delta));
        test::writeBinaryFile(archive, zip);
    }

    // The folder is declared before the archive path because members are initialised in this order
    // and the path is built from it.
    test::TempFolder folder{"kestrin-archive"};
    fs::path archive = folder / "data003.qvdat";
    std::string key;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string zip;
};

// Byte offsets of the two size fields from the start of a central directory header.
constexpr std::size_t kCompressedSizeField = 20;
constexpr std::size_t kUncompressedSizeField = 24;

TEST_P(ArchiveMethodTest, EveryEntryReadsBackByteForByte) {
    // Without this check the test could pass on an archive packed with another method, and the
    // method in question would go untested.
    ASSERT_EQ(methodOfEntry(archive, kLargeEntry), GetParam().zipNumber) << "7zz did not use the method";
    for (const auto& [name, content] : entries) {
        // The old content shows that a read replaces the string instead of appending to it, which
        // matters most for the empty entry.
        std::string bytes = "stale";
        ArchiveReadResult result = read(name, bytes, key);
        EXPECT_EQ(result.status, ArchiveReadStatus::Ok) << name << ": " << result.detail;
        // Comparing inside EXPECT_TRUE keeps a failure from printing 300 KB of binary data; the
        // two sizes are reported instead.
        EXPECT_TRUE(bytes == content)
            << name << ": " << bytes.size() << " bytes, expected " << content.size();
    }
}

TEST_P(ArchiveMethodTest, AWrongKeyFailsEvenWhenTheCheckBytePasses) {
    // This key gets past the check byte, so the refusal has to come from decoding or from the CRC.
    std::string passing = wrongKeyPassingCheckByte(zip, kLargeEntry, key);
    ASSERT_FALSE(passing.empty());
    for (const std::string& wrong : {std::string(25, '0'), passing}) {
        std::string bytes;
        ArchiveReadResult result = read(kLargeEntry, bytes, wrong);
        EXPECT_EQ(result.status, ArchiveReadStatus::WrongKeyOrDamaged) << result.detail;
        EXPECT_TRUE(bytes.empty());
    }
}

struct DamageCase {
    const char* what;
    std::size_t field;
    std::int64_t delta;
    ArchiveReadStatus expected;
    ArchiveReadStatus expectedForLzma; // LZMA meets its end marker early: to it that is bad data
};

TEST_P(ArchiveMethodTest, ADamagedEntryFailsWholeAndNamesWhy) {
    using S = ArchiveReadStatus;
    // The large entry holds 307200 bytes: the second case declares 307300, the third 307100, and
    // the last one 0xF004B000, which still fits the 32-bit field.
    const std::vector<DamageCase> cases = {
        {"data cut short", kCompressedSizeField, -4000, S::Truncated, S::Truncated},
        {"declares more than it holds", kUncompressedSizeField, +100, S::Truncated, S::WrongKeyOrDamaged},
        {"holds more than it declares", kUncompressedSizeField, -100, S::WrongKeyOrDamaged,
         S::WrongKeyOrDamaged},
        {"declares gigabytes", kUncompressedSizeField, 0xF0000000, S::TooLarge, S::TooLarge},
    };
    const std::string original = zip;
    for (const auto& damage : cases) {
        // patchCentralField changes the string as well as the file, so each case starts again from
        // the undamaged bytes; otherwise the deltas would add up.
        zip = original;
        patchCentralField(kLargeEntry, damage.field, damage.delta);
        std::string bytes;
        ArchiveReadResult result = read(kLargeEntry, bytes, key);
        bool lzma = GetParam().method == test::ZipMethod::LZMA;
        EXPECT_EQ(result.status, lzma ? damage.expectedForLzma : damage.expected)
            << damage.what << ": " << result.detail;
        EXPECT_TRUE(bytes.empty()) << damage.what;
    }
}

TEST_P(ArchiveMethodTest, AFlippedByteInTheDataFailsTheRead) {
    std::size_t local = localHeaderOf(zip, kLargeEntry);
    ASSERT_NE(local, std::string::npos);
    // Steps over the local header and the 12-byte encryption header, then 20000 bytes into the
    // data. The compressed entry has to be longer than that, or the flip would land outside it.
    std::size_t middle = local + 30 + le16(zip, local + 26) + le16(zip, local + 28) + 12 + 20000;
    // XOR with a non-zero mask always changes the byte, whatever its value was.
    zip[middle] = static_cast<char>(zip[middle] ^ 0x40);
    test::writeBinaryFile(archive, zip);
    std::string bytes;
    ArchiveReadResult result = read(kLargeEntry, bytes, key);
    // What a flipped bit does to compressed data depends on the key the bytes were encrypted with: the
    // stream may stop decoding, end early or decode to data whose CRC differs. Each is a failed read.
    EXPECT_TRUE(result.status == ArchiveReadStatus::WrongKeyOrDamaged ||
                result.status == ArchiveReadStatus::Truncated)
        << static_cast<int>(result.status) << ": " << result.detail;
    EXPECT_TRUE(bytes.empty());
}

// A stored entry whose directory declares far more than its data holds is refused from its two sizes
// alone, before a byte of it is read.
TEST_P(ArchiveMethodTest, ADirectoryClaimingAGigabyteFailsTheRead) {
    // The field becomes 0x4004B000. Unlike the larger value in the damage table this does not
    // count as TooLarge, so the read fails for what the data holds and not for the size limit.
    patchCentralField(kLargeEntry, kUncompressedSizeField, 0x40000000);
    std::string bytes;
    ArchiveReadResult result = read(kLargeEntry, bytes, key);
    bool lzma = GetParam().method == test::ZipMethod::LZMA;
    EXPECT_EQ(result.status, lzma ? ArchiveReadStatus::WrongKeyOrDamaged : ArchiveReadStatus::Truncated)
        << result.detail;
    EXPECT_TRUE(bytes.empty());
    // The status alone would not tell an early refusal from data that ran out, so the detail text
    // is checked for the stored entry.
    if (GetParam().method == test::ZipMethod::Copy) {
        EXPECT_NE(result.detail.find("declares"), std::string::npos) << result.detail;
    }
}

INSTANTIATE_TEST_SUITE_P(AllMethods, ArchiveMethodTest, ::testing::ValuesIn(test::allZipMethods()),
                         [](const ::testing::TestParamInfo<ZipMethodInfo>& info) { return info.param.name; });

class ArchiveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        key = test::archiveKey();
        ASSERT_TRUE(test::makeArchive(archive, folder / "staging",
                                      {{"Images/a.png", test::compressibleBytes(50000, 3)}},
                                      test::ZipMethod::Deflate, key));
    }
    test::TempFolder folder{"kestrin-archive"};
    fs::path archive = folder / "data003.qvdat";
    std::string key;
};

TEST_F(ArchiveFileTest, MissingDamagedAndTruncatedArchivesAndMissingNamesFail) {
    std::string whole = test::readBinaryFile(archive);
    // A zip's directory stands at the end of the file, so the first half has entry data but no
    // directory to open it by.
    test::writeBinaryFile(folder / "cut.qvdat", whole.substr(0, whole.size() / 2));
    test::writeBinaryFile(folder / "noise.qvdat", test::compressibleBytes(4096, 9));
    struct Case {
        fs::path archive;
        std::string entry;
        ArchiveReadStatus expected;
    };
    const std::vector<Case> cases = {
        {folder / "absent.qvdat", "Images/a.png", ArchiveReadStatus::ArchiveMissing},
        {folder / "cut.qvdat", "Images/a.png", ArchiveReadStatus::ArchiveDamaged},
        {folder / "noise.qvdat", "Images/a.png", ArchiveReadStatus::ArchiveDamaged},
        {archive, "Images/b.png", ArchiveReadStatus::NoEntry},
        {archive, "images/a.png", ArchiveReadStatus::NoEntry}, // names match with exact case
        {archive, "Images\\a.png", ArchiveReadStatus::NoEntry},
        {archive, "a.png", ArchiveReadStatus::NoEntry},
    };
    for (const auto& c : cases) {
        // The string has to be emptied even when the archive cannot be opened, so no caller takes
        // old content for the entry's.
        std::string bytes = "stale";
        EXPECT_EQ(ArchiveReader::readEntry(c.archive.string(), c.entry, key, bytes).status, c.expected)
            << c.archive << " " << c.entry;
        EXPECT_TRUE(bytes.empty());
    }
}

// Plain bytes handed to the decoder as the archive would, in small reads.
class BytesSource : public EntrySource {
public:
    explicit BytesSource(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::int64_t read(std::uint8_t* into, std::size_t size) override {
        // m_at never passes the length, so the subtraction cannot wrap. Once everything is handed
        // out, n is 0 and so is the result, which marks the end.
        std::size_t n = std::min(size, m_bytes.size() - m_at);
        std::memcpy(into, m_bytes.data() + m_at, n);
        m_at += n;
        return static_cast<std::int64_t>(n);
    }
    ArchiveReadResult readFailure() const override { return {ArchiveReadStatus::Truncated, "source ended"}; }

private:
    std::string m_bytes;
    std::size_t m_at = 0;
};

std::string rawDeflate(const std::string& plain) {
    z_stream stream{};
    // Negative window bits give raw deflate without the zlib header and trailer, which is the form
    // zip entries hold.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. Its upper limit leaves room for the whole result,
    // so a single deflate call with Z_FINISH completes it.
    std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer from the upper limit down to the bytes actually written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The output grows with the data: a declared gigabyte over a few kilobytes of data ends the read at the
// end of the data without a gigabyte ever being allocated.
TEST(EntryDecoderTest, AnOverstatedSizeAllocatesOnlyWhatTheDataFills) {
    const std::string plain = test::compressibleBytes(5000, 4);
    struct Case {
        const char* name;
        std::uint16_t method;
        std::string data;
        bool storedSizeOverstated; // the directory's stored size lies too
    };
    const std::string deflated = rawDeflate(plain);
    const Case cases[] = {{"stored", 0, plain, false},
                          {"deflate", 8, deflated, false},
                          {"deflate, stored size overstated", 8, deflated, true}};
    for (const auto& c : cases) {
        EntryFacts entry;
        entry.method = c.method;
        // Declares 1 GiB while the source yields at most 5000 plain bytes. The third case also
        // claims 512 MiB of stored data, so neither size can be used for an allocation.
        entry.size = std::uint64_t{1} << 30;
        entry.storedSize = c.storedSizeOverstated ? std::uint64_t{1} << 29 : c.data.size();
        BytesSource source(c.data);
        std::string bytes;
        ArchiveReadResult result = EntryDecoder::decode(entry, source, bytes);
        EXPECT_EQ(result.status, ArchiveReadStatus::Truncated) << c.name << ": " << result.detail;
        // Capacity shows the memory reserved even if the string is empty after the failure; 4 MiB
        // leaves room for buffers that grow in steps.
        EXPECT_LT(bytes.capacity(), std::size_t{4} << 20) << c.name;
    }
}

// Every failed read leaves one line that names the archive and the entry.
TEST_F(ArchiveFileTest, EveryFailedReadIsLoggedWithArchiveAndPath) {
    fs::path game = folder / "game";
    fs::create_directories(game / "Data");
    std::string whole = test::readBinaryFile(archive);
    test::writeBinaryFile(game / "Data" / "data003.qvdat", whole);
    // The record that ends a zip's directory takes at least 22 bytes, so losing the last 30 makes
    // the archive unreadable.
    test::writeBinaryFile(game / "Data" / "data002.qvdat", whole.substr(0, whole.size() - 30));
    // This archive is intact but packed with another key, so only deciphering its entry can fail.
    ASSERT_TRUE(test::makeArchive(game / "Data" / "data007.qvdat", folder / "other", {{"SFX/a.ogg", "sound"}},
                                  test::ZipMethod::Copy, std::string(25, 'Z')));
    std::string truncated = whole;
    std::size_t central = centralHeaderOf(truncated, "Images/a.png");
    // The directory now gives the entry 1000 bytes less than it has, so the archive opens and the
    // data ends early.
    putLe32(truncated, central + kCompressedSizeField,
            le32(truncated, central + kCompressedSizeField) - 1000);
    test::writeBinaryFile(game / "Data" / "data001.qvdat", truncated);
    NHelper::setBaseDirectory(game.wstring() + L"/");

    fs::path logFile = folder / "debug.txt";
    ASSERT_TRUE(LogMgr::GetInstance()->Open(logFile.wstring()));
    struct Case {
        std::wstring archive;
        std::wstring path;
        std::string words;
    };
    // The unreadable and absent archives fail before any name is looked up, so their paths need
    // not exist in them.
    const std::vector<Case> cases = {
        {L"data009.qvdat", L"Voices/a.ogg", "archive not found"},
        {L"data002.qvdat", L"Fonts/a.ttf", "damaged archive"},
        {L"data003.qvdat", L"Images/missing.png", "no such entry"},
        {L"data007.qvdat", L"SFX/a.ogg", "wrong key or damaged entry"},
        {L"data001.qvdat", L"Images/a.png", "truncated entry"},
    };
    for (const auto& c : cases) {
        std::string bytes = "stale";
        EXPECT_FALSE(NStream::readArchiveEntry(bytes, c.archive, c.path, false));
        EXPECT_TRUE(bytes.empty());
    }
    // Closed before it is read back, so that buffered lines are in the file.
    LogMgr::GetInstance()->Close();
    std::string log = test::readBinaryFile(logFile);
    for (const auto& c : cases) {
        std::string archivePath = NHelper::ws2s(game.wstring() + L"/Data/" + c.archive);
        std::string expected = "archive:'" + archivePath + "' path:'" + NHelper::ws2s(c.path) + "'";
        std::size_t at = log.find(expected);
        ASSERT_NE(at, std::string::npos) << expected << "\nin:\n" << log;
        // Only the text between the start of the line and the archive name is searched, so the
        // reason has to stand in the same line, ahead of the paths.
        std::size_t lineStart = log.rfind('\n', at);
        EXPECT_NE(log.substr(lineStart, at - lineStart).find(c.words), std::string::npos) << c.words;
    }
    EXPECT_EQ(log.find(test::archiveKey()), std::string::npos) << "the key must never reach the log";
    LogMgr::CloseInstance();
}

} // namespace
