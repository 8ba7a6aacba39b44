// Archive entries: the input becomes the scripts' archive "Data/data006.qvdat" of the fixture game, and
// "Scripts/main.txt" is opened from it under the build's key through the stream, as every resource
// load does, then read whole, in pieces and after seeks; the text read of scripts reads it too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzGame.h"
#include "Resources/NStream.h"

using namespace kst;

namespace {

constexpr char kArchive[] = "Data/data006.qvdat";
constexpr char kEntry[] = "Scripts/main.txt";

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
