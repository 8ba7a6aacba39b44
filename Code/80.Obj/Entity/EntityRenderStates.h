#pragma once
// What an entity's draw goes through: the camera for entities in camera, the parent's transform and
// colour for children, and the state's blend mode. Shader effects are bound by the object manager.
#include <SFML/Graphics/RenderStates.hpp>
#include <SFML/Graphics/Transform.hpp>

namespace kst {

class NEntity;
class sSprite;

// The camera's transform for an entity in camera (identity otherwise), then its parent's.
sf::Transform entityTransform(NEntity& entity);
// Render states for the entity's current state; a child's state takes its parent's colour on the way.
sf::RenderStates entityRenderStates(NEntity& entity);

} // namespace kst
