#include "80.Obj/Entity/NEntity.h"

namespace kst {

NEntity::NEntity(NType type, std::wstring name) : m_type(type), m_name(std::move(name)) {}

} // namespace kst
