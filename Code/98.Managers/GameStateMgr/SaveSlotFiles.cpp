/*
 * Writes a save slot as two temporary files beside the real ones and then swaps them in. Both
 * writes must have succeeded before replaceOldSlot runs, because it does not look at what the
 * temporaries hold. During the swap the old thumbnail keeps a second name, from which it is
 * restored when the state file cannot follow. The destructor clears temporaries still lying there.
 */
#include "98.Managers/GameStateMgr/SaveSlotFiles.h"

#include <filesystem>
#include <system_error>

#include <SFML/Graphics/Image.hpp>

#include <kestrin/platform/Platform.h>

#include "Utility/NHelper.h"

namespace kst {

namespace fs = std::filesystem;

namespace {

bool makeFolderOf(const std::string& path) {
    std::error_code error;
    // The result is false when the folder already exists, so success is read from the error code
    // instead.
    fs::create_directories(fs::path(path).parent_path(), error);
    return !error;
}

void removeQuietly(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// A second name for the old file, so that it can come back; a copy where the folder has no hard links.
bool keepCopyOf(const std::string& path, const std::string& backup) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    fs::create_hard_link(path, backup, error);
    if (error) {
        error.clear();
        fs::copy_file(path, backup, error);
    }
    return !error;
}

} // namespace

SaveSlotFiles::SaveSlotFiles(const std::wstring& stemPath)
    : m_thumbnail(stemPath + L".png"), m_state(stemPath + L".xml"),
      m_thumbnailTemporary(NHelper::ws2s(stemPath) + ".partial.png"),
      m_stateTemporary(NHelper::ws2s(stemPath) + ".partial.xml"),
      m_thumbnailBackup(NHelper::ws2s(stemPath) + ".previous.png") {}

SaveSlotFiles::~SaveSlotFiles() {
    removeQuietly(m_thumbnailTemporary);
    removeQuietly(m_stateTemporary);
}

bool SaveSlotFiles::writeThumbnail(const sf::Image& image) {
    return makeFolderOf(m_thumbnailTemporary) && image.saveToFile(m_thumbnailTemporary);
}

bool SaveSlotFiles::writeState(const pugi::xml_document& document) {
    return makeFolderOf(m_stateTemporary) && NHelper::writeCheckedXmlFile(document, m_stateTemporary);
}

bool SaveSlotFiles::replaceOldSlot() {
    const std::string thumbnail = platform::writeTargetOf(NHelper::ws2s(m_thumbnail));
    const std::string state = platform::writeTargetOf(NHelper::ws2s(m_state));
    // A backup left by an earlier run would make both the hard link and the copy fail, since
    // neither overwrites an existing file.
    removeQuietly(m_thumbnailBackup);
    const bool keptOld = keepCopyOf(thumbnail, m_thumbnailBackup);
    if (!platform::replaceFile(m_thumbnailTemporary, thumbnail)) {
        removeQuietly(m_thumbnailBackup);
        return false;
    }
    // The new thumbnail is already in place here, so a failure has to undo that step before
    // returning.
    if (!platform::replaceFile(m_stateTemporary, state)) {
        if (keptOld) {
            platform::replaceFile(m_thumbnailBackup, thumbnail);
        } else {
            removeQuietly(thumbnail);
        }
        return false;
    }
    removeQuietly(m_thumbnailBackup);
    return true;
}

} // namespace kst
