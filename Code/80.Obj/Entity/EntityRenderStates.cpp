/*
 * Works out the transform, blend mode and colour an entity is drawn with. Button hit testing uses
 * entityTransform too, so a change to it also moves the place where the pointer finds a button. A
 * missing camera, parent or state is no error: its share is left out.
 */
#include "80.Obj/Entity/EntityRenderStates.h"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/sSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "Core.h"
#include "NovelState.h"

namespace kst {

namespace {

sSprite* cameraState() {
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities || !entities->pCamera) {
        return nullptr;
    }
    return entities->pCamera->getCurActiveEntity();
}

sSprite* parentState(const sSprite& state) {
    if (state.getParentName().empty()) {
        return nullptr;
    }
    auto parent = CmdHandlers::getEntityWithName(state.getParentName());
    return parent ? parent->getCurActiveEntity() : nullptr;
}

} // namespace

sf::Transform entityTransform(NEntity& entity) {
    sf::Transform transform;
    if (entity.isInCamera()) {
        if (sSprite* camera = cameraState()) {
            transform = camera->getTransform();
        }
    }
    if (sSprite* state = entity.getCurActiveEntity()) {
        if (sSprite* parent = parentState(*state)) {
            // SFML applies the right-hand transform first, so a point goes through the parent and
            // then the camera.
            transform *= parent->getTransform();
        }
    }
    return transform;
}

sf::RenderStates entityRenderStates(NEntity& entity) {
    sf::RenderStates states = sf::RenderStates::Default;
    states.transform = entityTransform(entity);
    if (sSprite* state = entity.getCurActiveEntity()) {
        states.blendMode = state->getBlendMode();
        if (sSprite* parent = parentState(*state)) {
            // This writes into the child's state itself, so the parent's colour stays there after
            // the draw.
            state->setColor(parent->getColor());
        }
    }
    return states;
}

} // namespace kst
