#include "80.Obj/Text/NBacklog.h"

namespace kst {

NBacklog::NBacklog() : NEntity(NType::SYS_BACKLOG, L"__sysBacklog") {}

} // namespace kst
