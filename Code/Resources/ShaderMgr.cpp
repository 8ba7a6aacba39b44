#include "Resources/ShaderMgr.h"

#include "Utility/Singleton.h"

namespace kst {

CShaderMgr* CShaderMgr::GetInstance() {
    return Singleton<CShaderMgr>::get();
}
void CShaderMgr::CloseInstance() {
    Singleton<CShaderMgr>::close();
}

} // namespace kst
