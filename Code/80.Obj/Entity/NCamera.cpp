#include "80.Obj/Entity/NCamera.h"

#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"

namespace kst {

NCamera::NCamera() {
    setNType(NType::SYS_CAMERA);
    setName(L"qv_sys_camera");
    centreOnView();
}

void NCamera::centreOnView() {
    CTweenMgr::setOriginKeepPosition(getCurActiveEntity(), sf::Vector2f(0.0f, 0.0f));
    CTweenMgr::GetInstance()->centreOrigin(this);
}

void NCamera::Update() {
    // The editor's view may change size: the camera turns and zooms about its centre.
    if (!Core::CoreVars()->isApplication) {
        centreOnView();
    }
    m_SpriteStates.trim();
    NEntity::Update();
}

sSprite& NCamera::pushNewState(int line) {
    if (!Core::isGameMode()) {
        m_SpriteStates.eraseFrom(line);
    }
    sSprite copy = m_SpriteStates.getCurrent();
    m_SpriteStates.push(std::move(copy));
    Core::markFrameChanged(); // the caller moves, turns or zooms the new state
    return m_SpriteStates.getCurrent();
}

} // namespace kst
