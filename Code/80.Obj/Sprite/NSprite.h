#pragma once
#include "80.Obj/Entity/NEntity.h"

namespace kst {

// A picture entity: backgrounds, characters and the mouse cursor.
class NSprite : public NEntity {
public:
    NSprite(NType type, std::wstring name, int layer);

    int getLayer() const { return m_layer; }

private:
    int m_layer;
};

} // namespace kst
