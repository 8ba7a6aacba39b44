#pragma once
// The thumbnails of save slots as save and load buttons show them. Buttons ask every frame, so each slot
// is looked at on disk once and then kept until the slot changes (CmdHandlers::saveSlotChanged). The
// picture is read from the slot's own file, never the texture pool: the write folder may lie outside the
// game, a packaged game's pool reads only its archives, and a pooled picture would stay stale.
#include <map>
#include <memory>

namespace kst {

template <class T> class Singleton;
class Texture;

class SaveSlotThumbnails {
public:
    static SaveSlotThumbnails* GetInstance();
    static void CloseInstance();

    // Null when the slot does not exist (both its files) or its picture does not load.
    std::shared_ptr<Texture> thumbnail(int slot);
    void drop(int slot) { m_slots.erase(slot); }
    void dropAll() { m_slots.clear(); }

private:
    friend class Singleton<SaveSlotThumbnails>;
    SaveSlotThumbnails() = default;

    std::map<int, std::shared_ptr<Texture>> m_slots;
};

} // namespace kst
