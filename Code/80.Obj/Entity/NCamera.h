#pragma once
// The scene's camera: its per-line states carry no picture, only the transform that every entity in
// camera is drawn through.
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/sSprite.h"

namespace kst {

class NCamera : public NEntity {
public:
    // Records no state: until the first camera change the current state is the default.
    NCamera();

    void Update() override;
    // Never null.
    sSprite* getCurActiveEntity() override { return &m_SpriteStates.getCurrent(); }
    // A second change on the same editor line starts again from the state before that line.
    sSprite& pushNewState(int line);
    LineStateMap<sSprite>& getSpriteStates() { return m_SpriteStates; }

private:
    void centreOnView();

    LineStateMap<sSprite> m_SpriteStates{sSprite()};
};

} // namespace kst
