#pragma once
// Resources read whole into memory from the game's archives, and the text read of scripts and Lua files
// from loose files or archives.
#include <cstdint>
#include <memory>
#include <string>

#include <SFML/System/InputStream.hpp>

#include "Utility/NHelper.h"

namespace kst {

namespace NHelper {
inline const std::wstring& getBaseDirectory() {
    return baseDirectory();
}
// A copy with every backslash turned into a forward slash.
std::wstring normalizeSlashes(const std::wstring& path);
} // namespace NHelper

// An input stream over one archive entry held in memory, for SFML and the movie layer.
//
// Copies share the entry's bytes but each keeps a read position of its own, so a texture, a sound and
// a preloaded cache entry never move each other's position, even when they read on different threads.
class NStream : public sf::InputStream {
public:
    NStream() = default;
    NStream(const NStream& other) = default;
    NStream& operator=(const NStream& other) = default;
    ~NStream() override = default;

    // Reads the entry named by the resource path from the patch archive (patch) or the folder's archive;
    // `tag` is appended to the log line. False leaves the stream closed.
    bool open(const std::wstring& path, const std::wstring& tag = L"", bool patch = false);
    // An end-of-file or failure state is logged and cleared, and the stream stays usable.
    bool isOpen();
    void close();

    // All four return -1 on a closed stream.
    sf::Int64 read(void* data, sf::Int64 size) override;
    sf::Int64 seek(sf::Int64 position) override;
    sf::Int64 tell() override;
    sf::Int64 getSize() override;

    // The resource path in UTF-8.
    const std::string& getName() const { return m_name; }
    // How many streams (this one included) share the entry's bytes; 0 when closed.
    long shareCount() const { return m_bytes.use_count(); }

    static NStream makeMemoryStream(const std::string& bytes, const std::wstring& name);

    // Normalises the slashes and cuts a leading base directory.
    static std::wstring toResourcePath(const std::wstring& path);
    // The text up to the first "/" plus "/"; a path without "/" is taken whole as the folder name.
    static std::wstring folderOf(const std::wstring& resourcePath);
    // "Patch.qvdat" for the patch archive, else the archive of one of the nine resource folders; empty
    // (and logged) for any other folder.
    static std::wstring getArchiveName(const std::wstring& folder, bool patch);
    // The whole entry named by the resource path; every failure logs a line naming archive and path.
    static bool readArchiveEntry(std::string& bytes, const std::wstring& archiveName,
                                 const std::wstring& path, bool patch);
    static std::string getArchiveKey();

    // Scripts and Lua files: the patch variant first. The first success fixes, for the whole process,
    // whether text comes from loose files only or from archives only.
    static bool ReadTxtFile(const std::string& path, std::wstring& text);
    static bool ReadTxtFile(const std::wstring& path, std::wstring& text);
    // Whether ReadTxtFile would find text under the path, asked of the same places in the same order but
    // without reading the resource: a loose file or archive entry that is not empty. The question leaves
    // the choice between loose files and archives as it is.
    static bool TxtFileExists(const std::wstring& path);
    // True when the images archive can be opened; tested anew on every call.
    static bool isPackaged();
    // Inverts every byte whose index is a multiple of 8, in place; applying it twice restores the file.
    static bool compressQVDAT(const std::wstring& path);

private:
    // The state bits as the log reports them.
    enum StateBit : int { kEof = 1, kFail = 2, kBad = 4 };

    static bool ReadTxtFileImpl(const std::string& path, std::wstring& text, bool patch);
    static bool TxtFileExistsImpl(const std::wstring& resourcePath, bool patch);
    void adopt(std::string&& bytes, std::string name);

    std::shared_ptr<const std::string> m_bytes; // null while closed
    std::string m_name;
    std::int64_t m_position = 0;
    int m_state = 0;
};

} // namespace kst
