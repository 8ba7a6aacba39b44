#pragma once
// What the registry and object-manager tests share: a scene object that keeps picture states per line
// like a sprite and notes its updates and draws in a journal, and its registration.
#include <memory>
#include <string>
#include <vector>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "80.Obj/Entity/LineStateMap.h"
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/sSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Core.h"

namespace kst::test {

using Journal = std::vector<std::wstring>;

class Prop : public NEntity {
public:
    Prop(NType type, std::wstring name, int layer, Journal* journal)
        : NEntity(type, std::move(name), layer), m_journal(journal) {}

    void Update() override {
        note(L"update ");
        NEntity::Update();
    }
    void Draw(int /*mainLine*/) override { note(L"draw "); }
    sSprite* getCurActiveEntity() override { return &m_states.getCurrent(); }
    sSprite* pushGetNewActiveEntity(int /*line*/) override {
        sSprite copy = m_states.getCurrent();
        m_states.push(copy);
        return &m_states.getCurrent();
    }

private:
    void note(const wchar_t* what) {
        if (m_journal) {
            m_journal->push_back(what + getName());
        }
    }

    LineStateMap<sSprite> m_states{sSprite()};
    Journal* m_journal;
};

inline std::shared_ptr<Prop> registerProp(NType type, const std::wstring& name, int layer,
                                          Journal* journal = nullptr) {
    std::shared_ptr<NEntity> entity = std::make_shared<Prop>(type, name, layer, journal);
    CmdHandlers::InsNovelEntity(entity, layer, name);
    return std::static_pointer_cast<Prop>(entity);
}

// The scene as the window shows it over a backdrop, read back from the window.
inline sf::Image drawnScene(sf::Color backdrop) {
    auto& window = *Core::pRenderWindow;
    window.clear(backdrop);
    CObjMgr::GetInstance()->DrawEntities();
    sf::Texture copy;
    copy.create(window.getSize().x, window.getSize().y);
    copy.update(window);
    return copy.copyToImage();
}

inline std::vector<std::wstring> namesOf(const std::vector<std::shared_ptr<NEntity>>& entities) {
    std::vector<std::wstring> names;
    for (const auto& entity : entities) {
        names.push_back(entity ? entity->getName() : L"<null>");
    }
    return names;
}

} // namespace kst::test
