/*
 * The first successful load fixes the method and logs its line; later calls change and print
 * nothing.
 */
#include "80.Obj/Sound/SoundLoadMethod.h"

#include "98.Managers/LogMgr/LogMgr.h"

namespace kst {

void SoundLoadMethod::decide(LoadMethod method) {
    if (m_method != LOAD_UNDECIDED) {
        return;
    }
    m_method = method;
    LogMgr::GetInstance()->Print(method == LOAD_FROM_STREAM ? m_streamLine : m_fileLine);
}

} // namespace kst
