#pragma once
// The sample game folder the repo ships, copied where a test or benchmark may change and run it.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kst::test {

inline const std::filesystem::path& sampleGameFolder() {
    static const std::filesystem::path folder = std::filesystem::path(KESTRIN_SOURCE_DIR) / "sample";
    return folder;
}

inline std::string readTextFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void writeTextFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Replaces the first occurrence of `from`; false when it is not there.
inline bool replaceInFile(const std::filesystem::path& path, const std::string& from, const std::string& to) {
    std::string text = readTextFile(path);
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, from.size(), to);
    writeTextFile(path, text);
    return true;
}

// Copies the sample game and gives the copy a title of its own: tests that run at the same time share
// one display and find their player's window by its title. Returns that window title (the engine adds
// " -Kestrin " to the game's title).
inline std::string copySampleGame(const std::filesystem::path& destination) {
    std::filesystem::copy(sampleGameFolder(), destination,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const std::string title = "Kestrin Sample " + destination.string();
    replaceInFile(destination / "Config" / "settings.xml", "NovelTitle=\"Kestrin Sample\"",
                  "NovelTitle=\"" + title + "\"");
    return title + " -Kestrin ";
}

// The last non-empty line of a text.
inline std::string lastLine(const std::string& text) {
    std::size_t end = text.find_last_not_of("\r\n \t");
    if (end == std::string::npos) {
        return {};
    }
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end + 1 - (start == std::string::npos ? 0 : start + 1));
}

} // namespace kst::test
