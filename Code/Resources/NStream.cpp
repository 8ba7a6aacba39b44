/*
 * Reads whole archive entries into shared memory buffers and serves them as seekable input
 * streams, and looks up script text in loose files or archives. A path is first cut down to a
 * resource path, its leading folder picks the archive, and the bytes that come back are handed to
 * adopt(), which makes the stream open. The stream calls go through isOpen(), which also clears a
 * leftover end or failure state. The text functions share one process-wide mode: the first
 * successful read settles it, and later lookups follow it.
 */
#include "Resources/NStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <kestrin/ArchiveKey.h>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Resources/ArchiveReader.h"
#include "Resources/HeaderConstants.h"

namespace kst {

namespace NHelper {
std::wstring normalizeSlashes(const std::wstring& path) {
    std::wstring normalized = path;
    std::replace(normalized.begin(), normalized.end(), L'\\', L'/');
    return normalized;
}
} // namespace NHelper

namespace {

// Where the text read takes scripts and Lua files from, fixed by its first success.
enum class TextSourceMode : unsigned char { Undecided = 0, ArchivesOnly = 1, LooseFilesOnly = 2 };

// Returned by reference so that the text read can settle the mode for the whole process; the
// existence test takes a copy and so cannot change it.
TextSourceMode& textSourceMode() {
    static TextSourceMode mode = TextSourceMode::Undecided;
    return mode;
}

const wchar_t* boolText(bool value) {
    return value ? L"true" : L"false";
}

// The patch archive lies directly in the base directory and ignores archiveName; the others lie
// one folder deeper, as in base + "Data/data006.qvdat" for scripts.
std::wstring archivePathFor(const std::wstring& archiveName, bool patch) {
    const auto& base = NHelper::getBaseDirectory();
    return patch ? base + RES_PATCH.second : base + FOLDER_DATA + archiveName;
}

// One line per failed read, naming the archive and the entry. A missing entry or archive is a plain
// miss (the patch archive misses all the time); damaged data is a warning, since the loader that asked
// reports the failed load itself.
void logReadFailure(const ArchiveReadResult& result, const std::wstring& archive, const std::wstring& path) {
    auto* log = LogMgr::GetInstance();
    std::wstring detail = NHelper::s2ws(result.detail);
    switch (result.status) {
    case ArchiveReadStatus::Ok:
        break;
    case ArchiveReadStatus::ArchiveMissing:
        log->Print(L"[NStream::readArchiveEntry] archive not found. archive:'%s' path:'%s' \n", archive,
                   path);
        break;
    case ArchiveReadStatus::NoEntry:
        log->Print(L"[NStream::readArchiveEntry] no such entry. archive:'%s' path:'%s' \n", archive, path);
        break;
    case ArchiveReadStatus::ArchiveDamaged:
        log->Print(L"[NStream::readArchiveEntry] WARNING: damaged archive (%s). archive:'%s' path:'%s' \n",
                   detail, archive, path);
        break;
    case ArchiveReadStatus::UnsupportedMethod:
        log->Print(L"[NStream::readArchiveEntry] WARNING: unsupported entry (%s). archive:'%s' path:'%s' \n",
                   detail, archive, path);
        break;
    case ArchiveReadStatus::WrongKeyOrDamaged:
        log->Print(L"[NStream::readArchiveEntry] WARNING: wrong key or damaged entry (%s). archive:'%s' "
                   L"path:'%s' \n",
                   detail, archive, path);
        break;
    case ArchiveReadStatus::Truncated:
        log->Print(L"[NStream::readArchiveEntry] WARNING: truncated entry (%s). archive:'%s' path:'%s' \n",
                   detail, archive, path);
        break;
    case ArchiveReadStatus::TooLarge:
        log->Print(L"[NStream::readArchiveEntry] WARNING: entry too large (%s). archive:'%s' path:'%s' \n",
                   detail, archive, path);
        break;
    }
}

// An empty file counts as a miss, so it neither ends the search nor settles the text mode. The
// caller's text is replaced only on success.
bool readLooseText(const std::wstring& file, std::wstring& text) {
    std::wstring content;
    if (!NHelper::fileExistsExactCase(file) || !NHelper::readUtf8File(file, content) || content.empty()) {
        return false;
    }
    text = std::move(content);
    return true;
}

// The loose-file half of readLooseText's test: an empty file gives no text.
bool looseTextExists(const std::wstring& file) {
    if (!NHelper::fileExistsExactCase(file)) {
        return false;
    }
    // The error_code overload reports a file that vanished or cannot be queried as an error
    // instead of throwing, and that counts as no text.
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(NHelper::ws2s(file)), error);
    return !error && size > 0;
}

} // namespace

// ---- paths ----

std::wstring NStream::toResourcePath(const std::wstring& path) {
    std::wstring normalized = NHelper::normalizeSlashes(path);
    std::wstring base = NHelper::normalizeSlashes(NHelper::getBaseDirectory());
    // Both sides have forward slashes by now, so one comparison is enough. With the base
    // "C:/Game/", "C:\Game\Scripts\a.txt" becomes "Scripts/a.txt"; a path that is already relative
    // passes through unchanged.
    if (!base.empty() && normalized.compare(0, base.size(), base) == 0) {
        normalized.erase(0, base.size());
    }
    return normalized;
}

// "Images/sub/a.png" gives "Images/", whatever the depth. A bare "Scripts" gives "Scripts/", which
// still matches a resource folder.
std::wstring NStream::folderOf(const std::wstring& resourcePath) {
    auto slash = resourcePath.find(L'/');
    return slash == std::wstring::npos ? resourcePath + L"/" : resourcePath.substr(0, slash + 1);
}

std::wstring NStream::getArchiveName(const std::wstring& folder, bool patch) {
    if (patch) {
        return RES_PATCH.second;
    }
    // The match is exact, including case and the closing slash: "Images/" finds its archive,
    // "images/" does not.
    for (const auto& resource : kResourceFolders) {
        if (folder == resource.first) {
            return resource.second;
        }
    }
    LogMgr::GetInstance()->Print(L"\nERROR! NO SUCH QVDAT EXISTS! name:'%s' (patch:%s)\n", folder,
                                 boolText(false));
    // An empty name is the signal for failure; callers test it before they build an archive path
    // from it.
    return {};
}

std::string NStream::getArchiveKey() {
    static const std::string key = build::kArchiveKey;
    return key;
}

// ---- reading entries ----

bool NStream::readArchiveEntry(std::string& bytes, const std::wstring& archiveName, const std::wstring& path,
                               bool patch) {
    std::wstring archive = archivePathFor(archiveName, patch);
    ArchiveReadResult result =
        ArchiveReader::readEntry(NHelper::ws2s(archive), NHelper::ws2s(path), getArchiveKey(), bytes);
    // The patch archive is optional: a game without one is the normal case, not worth a line per read.
    bool optionalArchiveAbsent = patch && result.status == ArchiveReadStatus::ArchiveMissing;
    if (!result && !optionalArchiveAbsent) {
        logReadFailure(result, archive, path);
    }
    return static_cast<bool>(result);
}

bool NStream::open(const std::wstring& path, const std::wstring& tag, bool patch) {
    if (path.empty()) {
        return false;
    }
    // From here on a failure leaves the stream closed, since the old entry is dropped before the
    // new one is looked up.
    close();
    auto started = std::chrono::steady_clock::now();
    std::wstring resourcePath = toResourcePath(path);
    std::wstring archiveName = getArchiveName(folderOf(resourcePath), patch);
    if (archiveName.empty()) {
        return false;
    }
    // The entry is read into a local string and then moved, not copied, into the shared buffer, so
    // a failed read never reaches the members.
    std::string bytes;
    if (!readArchiveEntry(bytes, archiveName, resourcePath, patch)) {
        return false;
    }
    adopt(std::move(bytes), NHelper::ws2s(resourcePath));
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    LogMgr::GetInstance()->Print(L"\n[NStream::open] filename:%s duration:%ims %s\n", resourcePath,
                                 static_cast<int>(elapsed.count()), tag);
    return isOpen();
}

// Works on a copy of the bytes, so the caller's string may change or go away afterwards. Even
// empty bytes give an open stream, of size 0.
NStream NStream::makeMemoryStream(const std::string& bytes, const std::wstring& name) {
    NStream stream;
    stream.adopt(std::string(bytes), NHelper::ws2s(name));
    return stream;
}

// Makes a new buffer instead of writing into the old one: copies of this stream that still share
// the old bytes keep reading them undisturbed. Position and state start afresh because they
// belonged to the previous entry.
void NStream::adopt(std::string&& bytes, std::string name) {
    m_bytes = std::make_shared<const std::string>(std::move(bytes));
    m_name = std::move(name);
    m_position = 0;
    m_state = 0;
}

// Gives up only this stream's share of the bytes; copies stay open. The name is kept, so isOpen()
// can still say which entry was closed.
void NStream::close() {
    m_bytes.reset();
    m_position = 0;
    m_state = 0;
}

// ---- the stream ----

bool NStream::isOpen() {
    if (!m_bytes) {
        LogMgr::GetInstance()->Print(L"[NStream::isOpen] FAILED. name:'%s' file is nullptr \n",
                                     NHelper::s2ws(m_name));
        return false;
    }
    // A leftover state does not make the stream unusable: it is logged once and cleared, and the
    // call goes on. After a short read the state is 3 (kEof 1 + kFail 2), and the next read, seek,
    // tell or getSize resets it to 0.
    if (m_state != 0) {
        LogMgr::GetInstance()->Print(
            L"[NStream::isOpen] FAILED. name:'%s', rdstate:%i (goodbit:%s, badbit:%s, "
            L"failbit:%s, eofbit:%s) ATTEMPTING CLEAR \n",
            NHelper::s2ws(m_name), m_state, boolText(false), boolText(m_state & kBad),
            boolText(m_state & kFail), boolText(m_state & kEof));
        m_state = 0;
    }
    return true;
}

// Copies what is left and reports the real count. With 10 bytes, position 8 and size 4, it copies
// 2, moves to 10, sets end and failure, and returns 2; a further read of 4 returns 0. A size of 0
// returns 0 without touching the state.
sf::Int64 NStream::read(void* data, sf::Int64 size) {
    if (!isOpen() || size < 0) {
        return -1;
    }
    auto available = static_cast<sf::Int64>(m_bytes->size()) - m_position;
    auto count = std::min(size, std::max<sf::Int64>(available, 0));
    if (count > 0) {
        std::memcpy(data, m_bytes->data() + m_position, static_cast<std::size_t>(count));
        m_position += count;
    }
    if (count < size) {
        // As a string stream does: a read that runs past the end leaves end-of-file and failure set.
        m_state |= kEof | kFail;
    }
    return count;
}

sf::Int64 NStream::seek(sf::Int64 position) {
    if (!isOpen()) {
        return -1;
    }
    // The position just behind the last byte is valid, so seeking to getSize() works and the next
    // read returns 0. Anything outside leaves the position where it was.
    if (position < 0 || position > static_cast<sf::Int64>(m_bytes->size())) {
        m_state |= kFail;
        return -1;
    }
    m_position = position;
    return tell();
}

sf::Int64 NStream::tell() {
    if (!isOpen()) {
        return -1;
    }
    return m_position;
}

sf::Int64 NStream::getSize() {
    if (!isOpen()) {
        return -1;
    }
    return static_cast<sf::Int64>(m_bytes->size());
}

// ---- text resources ----

bool NStream::ReadTxtFile(const std::string& path, std::wstring& text) {
    // While the mode is undecided, the order is patch file, patch archive, plain file, folder
    // archive. A hit in the patch archive therefore settles on archives before the plain file is
    // tried.
    return ReadTxtFileImpl(path, text, true) || ReadTxtFileImpl(path, text, false);
}

bool NStream::ReadTxtFile(const std::wstring& path, std::wstring& text) {
    return ReadTxtFile(NHelper::ws2s(path), text);
}

bool NStream::ReadTxtFileImpl(const std::string& path, std::wstring& text, bool patch) {
    std::wstring resourcePath = toResourcePath(NHelper::s2ws(path));
    auto& mode = textSourceMode();
    if (mode != TextSourceMode::ArchivesOnly) {
        const auto& base = NHelper::getBaseDirectory();
        std::wstring file = patch ? base + RES_PATCH.first + resourcePath : base + resourcePath;
        if (readLooseText(file, text)) {
            mode = TextSourceMode::LooseFilesOnly;
            return true;
        }
        // Once loose files are settled, a missing one is final and no archive is opened. While
        // undecided, the search goes on to the archive below.
        if (mode == TextSourceMode::LooseFilesOnly) {
            return false;
        }
    }
    std::wstring archiveName = getArchiveName(folderOf(resourcePath), patch);
    std::string bytes;
    if (archiveName.empty() || !readArchiveEntry(bytes, archiveName, resourcePath, patch) || bytes.empty()) {
        return false;
    }
    text = NHelper::s2ws(bytes);
    // Set only after text was really found, so misses leave the choice open.
    mode = TextSourceMode::ArchivesOnly;
    return true;
}

bool NStream::TxtFileExists(const std::wstring& path) {
    const std::wstring resourcePath = toResourcePath(path);
    return TxtFileExistsImpl(resourcePath, true) || TxtFileExistsImpl(resourcePath, false);
}

bool NStream::TxtFileExistsImpl(const std::wstring& resourcePath, bool patch) {
    const auto mode = textSourceMode();
    if (mode != TextSourceMode::ArchivesOnly) {
        const auto& base = NHelper::getBaseDirectory();
        const std::wstring file = patch ? base + RES_PATCH.first + resourcePath : base + resourcePath;
        if (looseTextExists(file)) {
            return true;
        }
        if (mode == TextSourceMode::LooseFilesOnly) {
            return false;
        }
    }
    const std::wstring archiveName = getArchiveName(folderOf(resourcePath), patch);
    if (archiveName.empty()) {
        return false;
    }
    std::uint64_t size = 0;
    // The lookup needs no key, as only the entry's size is wanted. A miss is not logged here,
    // unlike in readArchiveEntry().
    const ArchiveReadResult found = ArchiveReader::findEntry(
        NHelper::ws2s(archivePathFor(archiveName, patch)), NHelper::ws2s(resourcePath), size);
    // An entry of size 0 does not count, just as the text read rejects empty bytes.
    return found && size > 0;
}

// Opening is the whole test: nothing is read from the archive, and the text mode plays no part.
bool NStream::isPackaged() {
    std::wstring images = NHelper::getBaseDirectory() + FOLDER_DATA + RES_IMAGES.second;
    std::ifstream file(NHelper::ws2s(images), std::ios::binary);
    return file.is_open();
}

bool NStream::compressQVDAT(const std::wstring& path) {
    std::fstream file(NHelper::ws2s(path), std::ios::in | std::ios::out | std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return false;
    }
    // In a file of 20 bytes this inverts those at 0, 8 and 16. The length stays the same, so
    // writing back over the old content leaves no remainder.
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        bytes[i] = static_cast<char>(~static_cast<unsigned char>(bytes[i]));
    }
    file.clear();
    // A file stream needs a seek between reading and writing, and the bytes must land on the old
    // ones from the start.
    file.seekp(0);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered and sets the fail bit if that fails, so the result
    // is taken after it.
    file.close();
    // A write that did not reach the disk is a failure, never a scrambled-looking success.
    return !file.fail();
}

} // namespace kst
