#include "80.Obj/Sprite/NSprite.h"

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Core.h"

namespace kst {

NSprite::NSprite(NType type, std::wstring name, int layer) : NEntity(type, std::move(name), layer) {
    m_SpriteStates.push(sSprite());
}

sSprite* NSprite::getCurActiveEntity() {
    sSprite& state = m_SpriteStates.getCurrent();
    if (!state.getTexture()) {
        // Asked every frame: the error is worth one line (and one error box) each time it starts.
        if (!m_reportedNoTexture) {
            m_reportedNoTexture = true;
            LogMgr::GetInstance()->Print(
                L"\n ERROR. (NSprite::getCurrentSprite) sprite:%s has no texture loaded. \n", getName());
        }
        return nullptr;
    }
    m_reportedNoTexture = false;
    return &state;
}

sSprite* NSprite::pushGetNewActiveEntity(int line) {
    if (!Core::isGameMode()) {
        m_SpriteStates.eraseFrom(line + 1);
    }
    sSprite copy = m_SpriteStates.getCurrent();
    m_SpriteStates.push(std::move(copy));
    Core::markFrameChanged(); // the caller changes the new state
    return &m_SpriteStates.getCurrent();
}

bool NSprite::setCurTexture(const std::wstring& name, bool fitToWindow) {
    Core::markFrameChanged();
    return m_SpriteStates.getCurrent().loadTextureFromFile(name, fitToWindow);
}

bool NSprite::animatesEveryFrame() {
    // Picture animations step in game mode only (the editor shows their current frame), until a counted
    // one stops on its last frame.
    const sSprite& state = m_SpriteStates.getCurrent();
    return NEntity::animatesEveryFrame() || (Core::isGameMode() && state.getFrames().size() > 1);
}

void NSprite::Update() {
    if (!Core::isGameMode()) {
        m_SpriteStates.trim();
    }
    if (sSprite* state = getCurActiveEntity()) {
        if (!Core::isGameMode() && getType() == NType::BACKGROUND) {
            state->fitToWindow();
        }
        dieWithParent(*state);
    }
    NEntity::Update();
}

void NSprite::dieWithParent(const sSprite& state) {
    if (state.getParentName().empty()) {
        return;
    }
    auto parent = CmdHandlers::getEntityWithName(state.getParentName());
    if (!parent || parent->isDead()) {
        setDead(true);
    }
}

void NSprite::Draw(int /*mainLine*/) {
    sSprite* state = getCurActiveEntity();
    if (!state) {
        return;
    }
    state->stepAnimation();
    // Through the object manager, which adds the shader effect and the editor's bounding box.
    CObjMgr::GetInstance()->DrawSprite(*state, *this);
}

} // namespace kst
