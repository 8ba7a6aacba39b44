#include "Resources/StreamLoadMgr.h"

#include "Utility/Singleton.h"

namespace kst {

CStreamLoadMgr* CStreamLoadMgr::GetInstance() {
    return Singleton<CStreamLoadMgr>::get();
}
bool CStreamLoadMgr::HasInstance() {
    return Singleton<CStreamLoadMgr>::exists();
}

} // namespace kst
