#pragma once
// A game folder for resource tests: the engine's base directory points at it, archives are packed into
// it with the build's key, and the log is written into it so that tests can read their log lines.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Utility/NHelper.h"
#include "support/TempFolder.h"
#include "unit/ArchiveMaker.h"

namespace kst::test {

class GameFolder {
public:
    GameFolder() : m_root(m_folder / "game") {
        std::filesystem::create_directories(m_root);
        NHelper::setBaseDirectory(m_root.wstring() + L"/");
    }
    ~GameFolder() {
        LogMgr::CloseInstance();
        NHelper::setBaseDirectory(L"");
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::wstring base() const { return m_root.wstring() + L"/"; }

    void looseFile(const std::string& path, const std::string& content) const {
        writeBinaryFile(m_root / path, content);
    }
    // "Data/" + name, or "Patch.qvdat" at the top, packed with the build's key.
    bool archive(const std::string& relativePath,
                 const std::vector<std::pair<std::string, std::string>>& entries,
                 ZipMethod method = ZipMethod::Deflate) const {
        static int staging = 0;
        return makeArchive(m_root / relativePath, m_folder / ("staging" + std::to_string(++staging)), entries,
                           method, archiveKey());
    }

    bool openLog() const { return LogMgr::GetInstance()->Open((m_folder / "debug.txt").wstring()); }
    // Everything logged since openLog; closes the log.
    std::string closeLog() const {
        LogMgr::GetInstance()->Close();
        return readBinaryFile(m_folder / "debug.txt");
    }

private:
    TempFolder m_folder{"kestrin-game"};
    std::filesystem::path m_root;
};

inline std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

} // namespace kst::test
