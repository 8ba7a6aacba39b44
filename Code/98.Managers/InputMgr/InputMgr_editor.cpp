// The editor's mouse: placing and scaling the preview image that the editor asked to show.
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/sSprite.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"

namespace kst {

namespace {

// Added to the scale factor, not multiplied by it, so each turn changes the size by a tenth of the
// unscaled image.
constexpr float kZoomStep = 0.1f;

sSprite* previewState() {
    auto& preview = Core::CoreVars()->addCgEntity;
    return preview ? preview->getCurActiveEntity() : nullptr;
}

// Starts from a fresh EditorSelection so that nothing from an earlier report lingers; the caller
// fills in further fields only after this call.
void reportSelection(int kind) {
    auto& selection = Core::CoreVars()->selection;
    selection = EditorSelection{};
    selection.status = 2;
    selection.kind = kind;
}

} // namespace

void InputMgr::UpdateMouseEditor(const sf::Event& event) {
    switch (event.type) {
    case sf::Event::MouseWheelScrolled:
        if (event.mouseWheelScroll.wheel == sf::Mouse::VerticalWheel) {
            zoomEditorPreview(event.mouseWheelScroll.delta);
        }
        break;
    case sf::Event::MouseButtonPressed:
        if (event.mouseButton.button == sf::Mouse::Left) {
            chooseEditorPreview();
        }
        break;
    case sf::Event::MouseMoved:
        moveEditorPreview();
        break;
    default:
        break;
    }
}

// Turning the wheel towards the user enlarges the image.
void InputMgr::zoomEditorPreview(float delta) {
    auto* state = previewState();
    if (!state || delta == 0.0f) {
        return;
    }
    // Only the sign of delta counts: -1 and -3 both take a scale of 1.0 to 1.1.
    const float step = delta < 0.0f ? kZoomStep : -kZoomStep;
    state->setScale(state->getScale().x + step, state->getScale().y + step);
}

void InputMgr::chooseEditorPreview() {
    auto* state = previewState();
    if (!state) {
        return;
    }
    constexpr int kChosen = 2;
    reportSelection(kChosen);
    auto& selection = Core::CoreVars()->selection;
    selection.imageName = state->getFilename();
    // The horizontal scale as a whole percentage: 1.5 is reported as 150, and the cast drops any
    // fraction.
    selection.zoom = static_cast<int>(state->getScale().x * 100.0f);
    // Comes after the name and scale are read, because state points into this entity. With the
    // preview gone, later moves and wheel turns leave the selection alone.
    Core::CoreVars()->addCgEntity.reset();
    LogMgr::GetInstance()->Print(L"chosen manipulate entity coordinates \n");
}

void InputMgr::moveEditorPreview() {
    // Runs before the preview test, so buttons still show hover when nothing is being placed.
    UpdateUIEntities(UI_MOVE);
    auto* state = previewState();
    if (!state) {
        return;
    }
    state->setPosition(getMouseWorldPosition());
    constexpr int kMoved = 1;
    reportSelection(kMoved);
}

} // namespace kst
