/*
 * Checks the read stream over archive entries and memory, the rules that map a resource path to
 * its archive, and the text read that chooses between archives and loose files. The stream tests
 * treat NStream as an SFML input stream, where -1 means failure and a short count means the end of
 * the data. The text tests depend on order: the first successful ReadTxtFile decides whether later
 * reads look in archives or in loose files, so each test needs to begin with that choice open. The
 * rest covers the byte scramble and the key functions, through both the class and the exported
 * functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Interface/EngineExports.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "unit/GameFolder.h"

using namespace kst;
namespace fs = std::filesystem;

namespace {

// The size only dimensions the buffer; the result is cut to what read really returned. Both calls
// answer -1 on a closed stream, and the clamp to 0 turns that into an empty string instead of a
// huge unsigned length. The rewind makes the result independent of earlier reads.
std::string readAll(NStream& stream) {
    std::string bytes(static_cast<std::size_t>(std::max<sf::Int64>(stream.getSize(), 0)), '\0');
    stream.seek(0);
    bytes.resize(static_cast<std::size_t>(std::max<sf::Int64>(stream.read(bytes.data(), bytes.size()), 0)));
    return bytes;
}

// The path is taken by value, so the caller's string keeps its slashes.
std::wstring backslashed(std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own game folder and
// archives do not carry over.
class NStreamTest : public ::testing::Test {
protected:
    test::GameFolder game;
};

// ---- the stream ----

TEST_F(NStreamTest, ReadSeekTellAndSizeBehaveAsAnInputStream) {
    ASSERT_TRUE(game.openLog());
    NStream stream = NStream::makeMemoryStream("0123456789", L"Shaders/wave.frag");
    EXPECT_EQ(stream.getName(), "Shaders/wave.frag");
    char buffer[16] = {};
    EXPECT_EQ(stream.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(stream.getSize(), 10);
    EXPECT_EQ(stream.tell(), 4) << "getSize must leave the position where it was";
    EXPECT_EQ(stream.seek(8), 8);
    // From position 8 only "89" is left, so five requested bytes give 2. Such a short read sets
    // eofbit and failbit; the next call has to notice, log and clear them, or the following read
    // and the seek back to 0 would fail for good.
    EXPECT_EQ(stream.read(buffer, 5), 2) << "a read past the end returns what was left";
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(stream.read(buffer, 5), 0);
    EXPECT_EQ(stream.seek(0), 0) << "the end of the data does not close the stream";
    EXPECT_EQ(stream.read(buffer, 10), 10);
    // A refused seek must leave the position alone: tell still answers 10, where the full read
    // ended.
    EXPECT_EQ(stream.seek(11), -1) << "no position past the end";
    EXPECT_EQ(stream.tell(), 10);
    std::string log = game.closeLog();
    EXPECT_NE(log.find("[NStream::isOpen] FAILED. name:'Shaders/wave.frag', rdstate:3 (goodbit:false, "
                       "badbit:false, failbit:true, eofbit:true) ATTEMPTING CLEAR \n"),
              std::string::npos)
        << log;
}

TEST_F(NStreamTest, AClosedStreamAnswersMinusOneToEverything) {
    ASSERT_TRUE(game.openLog());
    // Two ways of being closed are compared: a stream that was never opened and one closed after
    // use. Both must answer alike.
    NStream never;
    NStream closed = NStream::makeMemoryStream("abc", L"Images/a.png");
    closed.close();
    for (NStream* stream : {&never, &closed}) {
        char byte = 0;
        EXPECT_FALSE(stream->isOpen());
        EXPECT_EQ(stream->read(&byte, 1), -1);
        EXPECT_EQ(stream->seek(0), -1);
        EXPECT_EQ(stream->tell(), -1);
        EXPECT_EQ(stream->getSize(), -1);
    }
    std::string log = game.closeLog();
    // The name outlives close(), so the log can still say which resource was asked for.
    EXPECT_NE(log.find("[NStream::isOpen] FAILED. name:'Images/a.png' file is nullptr \n"),
              std::string::npos);
}

TEST_F(NStreamTest, CopiesShareTheBytesButNotTheReadPosition) {
    NStream first = NStream::makeMemoryStream("abcdef", L"Images/a.png");
    char buffer[8] = {};
    first.read(buffer, 2);
    // The copy takes over the position, 2, and from then on the two move apart: reading "cd"
    // brings the copy to 4, while the original stays at 2 and goes on to read "cdef". The bytes
    // themselves exist once, with a share count of 2.
    NStream second = first;
    EXPECT_EQ(second.shareCount(), 2);
    EXPECT_EQ(second.read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "cd") << "a copy starts where its original stood";
    EXPECT_EQ(first.tell(), 2) << "reading the copy must not move the original";
    EXPECT_EQ(first.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
}

// ---- archive names and paths ----

TEST_F(NStreamTest, EachResourceFolderHasItsArchiveAndPatchOverridesThemAll) {
    struct Case {
        std::wstring path;
        std::wstring folder;
        std::wstring archive;
    };
    const std::vector<Case> cases = {
        {L"BGM/a.ogg", L"BGM/", L"data001.qvdat"},
        {L"Fonts/a.ttf", L"Fonts/", L"data002.qvdat"},
        {L"Images/a/b.png", L"Images/", L"data003.qvdat"},
        {L"Movies/a.ogv", L"Movies/", L"data004.qvdat"},
        {L"Particles/a.png", L"Particles/", L"data005.qvdat"},
        {L"Scripts/a.txt", L"Scripts/", L"data006.qvdat"},
        {L"SFX/a.wav", L"SFX/", L"data007.qvdat"},
        {L"Shaders/a.frag", L"Shaders/", L"data008.qvdat"},
        {L"Voices/a.ogg", L"Voices/", L"data009.qvdat"},
        {L"Images", L"Images/", L"data003.qvdat"},
    };
    // The last case has no slash at all; folderOf still returns the name with one, because the
    // archive table is keyed that way. With the patch flag set, the folder plays no part in the
    // archive's name.
    for (const auto& c : cases) {
        EXPECT_EQ(NStream::folderOf(c.path), c.folder);
        EXPECT_EQ(NStream::getArchiveName(c.folder, false), c.archive);
        EXPECT_EQ(NStream::getArchiveName(c.folder, true), L"Patch.qvdat");
    }
    // This goes through the real table, so an entry added later is held to the same rules: a
    // folder that ends in a slash and an archive ending in .qvdat. Capitals are ruled out because
    // a file system that tells case apart would not find the archive under another spelling.
    for (const auto& resource : kResourceFolders) {
        std::wstring folder = resource.first, archive = resource.second;
        EXPECT_EQ(folder.back(), L'/');
        EXPECT_EQ(archive.substr(archive.size() - 6), L".qvdat");
        EXPECT_TRUE(
            std::none_of(archive.begin(), archive.end(), [](wchar_t c) { return c >= L'A' && c <= L'Z'; }));
    }
    EXPECT_TRUE(NHelper::startsWith(BACKLOG_SCROLLBAR_BALL, BACKLOG_PREFIX));
}

TEST_F(NStreamTest, AFolderWithoutArchiveFailsWithTheNoSuchQvdatLine) {
    ASSERT_TRUE(game.openLog());
    NStream stream;
    // Config/ has no archive of its own, so the open fails before any entry is looked up. The
    // empty path has to fail just as quietly, without an exception.
    EXPECT_FALSE(stream.open(L"Config/settings.xml", L"", false));
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.open(L"", L"", false));
    std::string log = game.closeLog();
    EXPECT_NE(log.find("\nERROR! NO SUCH QVDAT EXISTS! name:'Config/' (patch:false)\n"), std::string::npos)
        << log;
}

TEST_F(NStreamTest, OpenFindsTheEntryWhateverTheSlashesAndTheBaseDirectoryInFront) {
    // 70000 bytes is more than 65535, so the entry cannot pass through a single 64 KiB buffer or a
    // 16-bit length unnoticed.
    std::string content = test::compressibleBytes(70000, 4);
    ASSERT_TRUE(game.archive("Data/data003.qvdat", {{"Images/bg/a.png", content}}));
    // The player's own layout: the engine runs in "Dlls" and the game is one folder up.
    fs::create_directories(game.root() / "Dlls");
    fs::path previous = fs::current_path();
    fs::current_path(game.root() / "Dlls");
    // The base directory in front of a path belongs to the disk and not to the archive. All four
    // spellings must therefore shrink to the entry name Images/bg/a.png, with backslashes turned
    // into slashes first or last.
    NHelper::setBaseDirectory(L"../");
    for (const std::wstring& path :
         {std::wstring(L"Images/bg/a.png"), std::wstring(L"Images\\bg\\a.png"),
          std::wstring(L"../Images/bg/a.png"), std::wstring(L"..\\Images\\bg\\a.png")}) {
        NStream stream;
        ASSERT_TRUE(stream.open(path, L"", false)) << NHelper::ws2s(path);
        EXPECT_EQ(stream.getName(), "Images/bg/a.png");
        EXPECT_EQ(stream.getSize(), static_cast<sf::Int64>(content.size()));
        // The strings are compared inside EXPECT_TRUE so that a failure does not print both
        // 70000-byte contents.
        EXPECT_TRUE(readAll(stream) == content);
    }
    fs::current_path(previous);
}

TEST_F(NStreamTest, ThePatchArchiveHoldsWholeResourcePaths) {
    ASSERT_TRUE(game.archive("Data/data003.qvdat", {{"Images/a.png", "plain"}}));
    // The patch archive lies in the game's root and not under Data, and it uses the same entry
    // name as the normal archive. Only the flag given to open decides which of the two contents is
    // read.
    ASSERT_TRUE(game.archive("Patch.qvdat", {{"Images/a.png", "patched"}}));
    NStream plain, patched;
    ASSERT_TRUE(plain.open(backslashed(game.base() + L"Images/a.png"), L"", false));
    ASSERT_TRUE(patched.open(L"Images/a.png", L"", true));
    EXPECT_EQ(readAll(plain), "plain");
    EXPECT_EQ(readAll(patched), "patched");
}

TEST_F(NStreamTest, AFailedOpenLeavesTheStreamClosed) {
    ASSERT_TRUE(game.archive("Data/data003.qvdat", {{"Images/a.png", "plain"}}));
    NStream stream;
    ASSERT_TRUE(stream.open(L"Images/a.png", L"", false));
    // The archive opens but lacks the entry. The stream must drop the bytes of a.png, or the
    // caller would go on reading the previous resource.
    EXPECT_FALSE(stream.open(L"Images/b.png", L"", false));
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(stream.getSize(), -1);
}

// ---- the text read ----

TEST_F(NStreamTest, AFirstScriptFromTheArchivesTiesEveryLaterTextReadToThem) {
    ASSERT_TRUE(game.archive("Data/data006.qvdat", {{"Scripts/main.txt", "archived main"},
                                                    {"Scripts/台本.txt", "日本語の台本"},
                                                    {"Scripts/both.txt", "archived both"}}));
    game.looseFile("Scripts/both.txt", "loose both");
    game.looseFile("Scripts/loose.txt", "loose only");
    std::wstring text;
    // main.txt exists only in the archive, so this read settles the choice. From here on both.txt
    // comes from the archive although a loose one exists, and loose.txt is not found although it
    // is on disk.
    ASSERT_TRUE(NStream::ReadTxtFile(std::string("Scripts/main.txt"), text));
    EXPECT_EQ(text, L"archived main");
    // A name and a text outside ASCII check both conversions: the path into an entry name and the
    // bytes into wide characters.
    ASSERT_TRUE(NStream::ReadTxtFile(std::string("Scripts/台本.txt"), text));
    EXPECT_EQ(text, L"日本語の台本");
    ASSERT_TRUE(NStream::ReadTxtFile(game.base() + L"Scripts/both.txt", text));
    EXPECT_EQ(text, L"archived both");
    EXPECT_FALSE(NStream::ReadTxtFile(std::string("Scripts/loose.txt"), text));
}

TEST_F(NStreamTest, AFirstScriptFromALooseFileTiesEveryLaterTextReadToLooseFiles) {
    ASSERT_TRUE(game.archive("Data/data006.qvdat", {{"Scripts/main.txt", "archived main"}}));
    game.looseFile("Scripts/loose.txt", "loose only");
    std::wstring text;
    // The mirror image: loose.txt is in no archive, so this read ties the game to loose files, and
    // main.txt, present only in the archive, can no longer be read.
    ASSERT_TRUE(NStream::ReadTxtFile(std::string("Scripts/loose.txt"), text));
    EXPECT_EQ(text, L"loose only");
    EXPECT_FALSE(NStream::ReadTxtFile(std::string("Scripts/main.txt"), text));
}

TEST_F(NStreamTest, ALoosePatchFileComesBeforeThePlainOne) {
    game.looseFile("Scripts/a.txt", "plain");
    // Loose patches repeat the whole resource path below Patch/, just as the patch archive holds
    // whole paths.
    game.looseFile("Patch/Scripts/a.txt", "patched");
    game.looseFile("Scripts/empty.txt", "");
    game.looseFile("scripts/case.txt", "wrong case");
    std::wstring text;
    ASSERT_TRUE(NStream::ReadTxtFile(std::string("Scripts/a.txt"), text));
    EXPECT_EQ(text, L"patched");
    EXPECT_FALSE(NStream::ReadTxtFile(std::string("Scripts/empty.txt"), text))
        << "an empty script is not read";
    // The path asked for differs from the stored one only in the case of its folder, and that is
    // enough for it not to be found.
    EXPECT_FALSE(NStream::ReadTxtFile(std::string("Scripts/case.txt"), text));
}

TEST_F(NStreamTest, ThePatchArchiveComesBeforeTheScriptsArchiveAndEmptyEntriesAreNotRead) {
    ASSERT_TRUE(game.archive("Data/data006.qvdat", {{"Scripts/a.txt", "plain"}, {"Scripts/empty.txt", ""}}));
    ASSERT_TRUE(game.archive("Patch.qvdat", {{"Scripts/a.txt", "patched"}}));
    std::wstring text;
    // Both archives hold this entry, and the patch is asked first. The second file exists in the
    // normal archive with no content, which counts as not readable, the same as for a loose file.
    ASSERT_TRUE(NStream::ReadTxtFile(std::string("Scripts/a.txt"), text));
    EXPECT_EQ(text, L"patched");
    EXPECT_FALSE(NStream::ReadTxtFile(std::string("Scripts/empty.txt"), text));
}

TEST_F(NStreamTest, TheExistenceTestFindsWhatTheTextReadWouldAndLeavesItsChoiceOpen) {
    ASSERT_TRUE(
        game.archive("Data/data003.qvdat", {{"Images/packed.png", "packed"}, {"Images/empty.png", ""}}));
    ASSERT_TRUE(game.archive("Patch.qvdat", {{"Images/patched.png", "patched"}}));
    game.looseFile("Images/loose.png", "loose");
    game.looseFile("Images/nothing.png", "");
    game.looseFile("Patch/Images/patchloose.png", "patched loose");
    struct Case {
        const wchar_t* path;
        bool exists;
    };
    // The first four paths cover the four places a text can come from: archive, patch archive,
    // loose file and loose patch. Empty entries and files count as missing, because a read would
    // refuse them too.
    for (const auto& c : std::vector<Case>{{L"Images/packed.png", true},
                                           {L"Images/patched.png", true},
                                           {L"Images/loose.png", true},
                                           {L"Images/patchloose.png", true},
                                           {L"Images/empty.png", false},
                                           {L"Images/nothing.png", false},
                                           {L"Images/missing.png", false},
                                           {L"images/loose.png", false}}) {
        EXPECT_EQ(NStream::TxtFileExists(c.path), c.exists) << NHelper::ws2s(c.path);
    }
    // Both kinds were found, so asking fixed neither; a read does, and the question follows it.
    std::wstring text;
    // A loose file is read, so the packed picture that was found a moment ago is now reported as
    // missing. The wide path with the base directory in front still works.
    ASSERT_TRUE(NStream::ReadTxtFile(std::string("Images/loose.png"), text));
    EXPECT_FALSE(NStream::TxtFileExists(L"Images/packed.png"));
    EXPECT_TRUE(NStream::TxtFileExists(game.base() + L"Images/loose.png"));
}

// ---- packaging, the scramble and the key exports ----

TEST_F(NStreamTest, AGameIsPackagedWhenItsImagesArchiveCanBeOpened) {
    EXPECT_FALSE(NStream::isPackaged());
    // The content is no valid archive, and that is on purpose: the test only asks whether the file
    // can be opened, not whether it can be read.
    game.looseFile("Data/data003.qvdat", "anything");
    EXPECT_TRUE(NStream::isPackaged());
}

TEST_F(NStreamTest, TheScrambleInvertsEveryEighthByteAndUndoesItself) {
    // Nine bytes is the shortest length with a second changed byte: indexes 0 and 8 ("A" and "I")
    // are inverted, while "B" to "H" stay.
    const std::string nine = "ABCDEFGHI";
    game.looseFile("nine.bin", nine);
    std::wstring path = (game.root() / "nine.bin").wstring();
    // Despite its name the call compresses nothing; the file is rewritten in place at the same
    // size.
    ASSERT_TRUE(compressQVDAT(path.c_str()));
    std::string once = test::readBinaryFile(game.root() / "nine.bin");
    ASSERT_EQ(once.size(), nine.size());
    for (std::size_t i = 0; i < nine.size(); ++i) {
        char expected = (i % 8 == 0) ? static_cast<char>(~nine[i]) : nine[i];
        EXPECT_EQ(once[i], expected) << "byte " << i;
    }
    // Inverting twice gives the original bytes, so one function serves both directions. The first
    // pass used the exported function and this one the class method, which shows that they do the
    // same.
    ASSERT_TRUE(NStream::compressQVDAT(path));
    EXPECT_EQ(test::readBinaryFile(game.root() / "nine.bin"), nine);
    EXPECT_FALSE(compressQVDAT((game.root() / "absent.bin").wstring().c_str()));
}

TEST_F(NStreamTest, TheKeyExportsGiveTheBuildKey) {
    const std::wstring key = NHelper::s2ws(test::archiveKey());
    ASSERT_EQ(key.size(), 25u);
    EXPECT_EQ(std::wstring(getKey()), key);
    EXPECT_EQ(NHelper::s2ws(NStream::getArchiveKey()), key);
    // The filler shows how far fillKey writes: 25 characters and two zeros, so index 27 is the
    // first one left alone. The caller's buffer needs room for 27 wide characters, one more than
    // the returned 26.
    std::vector<wchar_t> buffer(40, L'#');
    EXPECT_EQ(fillKey(buffer.data()), 26);
    EXPECT_EQ(std::wstring(buffer.data(), 25), key);
    EXPECT_EQ(buffer[25], L'\0');
    EXPECT_EQ(buffer[26], L'\0');
    EXPECT_EQ(buffer[27], L'#');
}

} // namespace
