#pragma once
// Updates, draws and buries the scene's entities every frame: the entities of the newest novel state,
// layer by layer in ascending order, each layer in the order its entities were registered.
#include <string>
#include <vector>

namespace sf {
class Drawable;
class Shader;
} // namespace sf

namespace kst {

template <class T> class Singleton;
class NEntity;
class sSprite;

class CObjMgr {
public:
    static CObjMgr* GetInstance();
    static void CloseInstance();

    // The editor's check that both entity maps hold the same live entities; mismatches are only
    // logged (once each time one starts), and the result is always true.
    bool CheckEntitiesAreSane();
    // Every entity, the camera and the shown backlog advance; due script timers queue their lines.
    void UpdateEntities();
    // Every live entity in layer order, the editor's preview picture, then the game's mouse cursor.
    void DrawEntities();
    // One picture state of the entity, with the editor's bounding box under it when those are on.
    void DrawSprite(const sSprite& state, NEntity& entity);
    // A running screen transition over what was drawn; a finished fade-out removes every entity.
    void DrawScreenTransition();
    // Whether the next frame differs from the last one by itself: a live entity, the camera, the shown
    // backlog, the editor's preview or the cursor animates, or a screen transition runs.
    bool SceneAnimates();
    // Game mode, after presenting: dead entities leave the registry.
    void RemoveDead();
    // Every entity of the scene goes, and the pools let go of their resources.
    void RemoveEntities();

private:
    friend class Singleton<CObjMgr>;
    CObjMgr() = default;
};

// The one place where the render states of an entity's draw are built: camera, parent, blend mode and
// the entity's shader effect.
void drawEntityDrawable(const sf::Drawable& drawable, NEntity& entity);
// The numbered variables of a shader effect: numbers as floats, other tokens as images (or the image of
// an animation of that name). Stops at an image that does not load.
void ApplyShaderVars(sf::Shader& shader, const std::vector<std::wstring>& tokens);

} // namespace kst
