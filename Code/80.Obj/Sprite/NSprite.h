#pragma once
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/sSprite.h"

namespace kst {

// A picture entity: backgrounds, characters and the mouse cursor.
class NSprite : public NEntity {
public:
    // Records a first, empty state, so that the first key of the states is the creation line.
    NSprite(NType type, std::wstring name, int layer);

    void Update() override;
    void Draw(int mainLine) override;
    // The current state; null (logged once until the state has a texture) for a state without one.
    sSprite* getCurActiveEntity() override;
    sSprite* pushGetNewActiveEntity(int line) override;
    void popNewestState() override { m_SpriteStates.popLast(); }
    int getCreatedLineNo() override { return m_SpriteStates.firstKey(); }
    bool animatesEveryFrame() override;

    bool setCurTexture(const std::wstring& name, bool fitToWindow);
    LineStateMap<sSprite>& getSpriteStates() { return m_SpriteStates; }

private:
    void dieWithParent(const sSprite& state);

    LineStateMap<sSprite> m_SpriteStates{sSprite()};
    bool m_reportedNoTexture = false;
};

} // namespace kst
