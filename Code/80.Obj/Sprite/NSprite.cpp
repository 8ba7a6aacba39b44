#include "80.Obj/Sprite/NSprite.h"

namespace kst {

NSprite::NSprite(NType type, std::wstring name, int layer) : NEntity(type, std::move(name)), m_layer(layer) {}

} // namespace kst
