#pragma once
// The two files of one save slot, written beside the old ones and put in their place together, the state
// file last: a save that fails anywhere leaves the slot as it was, never a new thumbnail over an old state
// or half a file.
#include <string>

#include <pugixml.hpp>

namespace sf {
class Image;
}

namespace kst {

class SaveSlotFiles {
public:
    // The stem with its folder: the write directory + "SaveData/saveslot<N>".
    explicit SaveSlotFiles(const std::wstring& stemPath);
    // A temporary file that was not put in place goes.
    ~SaveSlotFiles();
    SaveSlotFiles(const SaveSlotFiles&) = delete;
    SaveSlotFiles& operator=(const SaveSlotFiles&) = delete;

    // Each makes the folder when it is missing.
    bool writeThumbnail(const sf::Image& image);
    bool writeState(const pugi::xml_document& document);
    // Replaces the old pair, thumbnail first; when the state file cannot take its place the old thumbnail
    // comes back.
    bool replaceOldSlot();

    const std::wstring& thumbnailPath() const { return m_thumbnail; }
    const std::wstring& statePath() const { return m_state; }

private:
    std::wstring m_thumbnail;
    std::wstring m_state;
    // The thumbnail's temporary ends in ".png": the picture writer picks the format by the extension.
    std::string m_thumbnailTemporary;
    std::string m_stateTemporary;
    std::string m_thumbnailBackup;
};

} // namespace kst
