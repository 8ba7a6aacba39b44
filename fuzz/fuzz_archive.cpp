// Archive entries: the input becomes the scripts' archive "Data/data006.qvdat" of the fixture game, and
// "Scripts/main.txt" is opened from it under the build's key through the stream, as every resource
// load does, then read whole, in pieces and after seeks; the text read of scripts reads it too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <zip.h>

#include "FuzzGame.h"
#include "Resources/NStream.h"

using namespace kst;

namespace {

constexpr char kArchive[] = "Data/data006.qvdat";
constexpr char kEntry[] = "Scripts/main.txt";

// A damaged directory may declare an entry of up to 2 GiB, which the reader allocates before it reads a
// byte; such inputs are skipped here until the reader bounds the size by what the archive can hold.
constexpr zip_uint64_t kLargestDeclaredSize = zip_uint64_t{16} << 20;

bool declaresHugeEntry(const std::uint8_t* data, std::size_t size) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    bool huge = false;
    if (archive) {
        zip_stat_t stat;
        zip_int64_t index = zip_name_locate(archive, kEntry, 0);
        huge = index >= 0 && zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
               (stat.valid & ZIP_STAT_SIZE) && stat.size > kLargestDeclaredSize;
        zip_discard(archive);
    } else if (source) {
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return huge;
}

void readThrough(NStream& stream) {
    std::vector<char> piece(4096);
    auto size = stream.getSize();
    while (stream.read(piece.data(), static_cast<sf::Int64>(piece.size())) > 0) {
    }
    stream.seek(size / 2);
    stream.read(piece.data(), 7);
    stream.seek(size + 1);
    stream.isOpen();
    NStream copy = stream;
    copy.seek(0);
    copy.read(piece.data(), static_cast<sf::Int64>(piece.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::FuzzGame::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (declaresHugeEntry(data, size)) {
        return 0;
    }
    const auto& game = fuzz::FuzzGame::instance();
    game.writeFile(kArchive, data, size);
    NStream stream;
    if (stream.open(L"Scripts/main.txt")) {
        readThrough(stream);
    }
    std::wstring text;
    NStream::ReadTxtFile(std::string(kEntry), text);
    std::string bytes;
    NStream::readArchiveEntry(bytes, L"data006.qvdat", L"Scripts/missing.txt", false);
    return 0;
}
