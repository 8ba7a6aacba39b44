/*
 * Keeps the textures that shader uniforms point at, and remembers which images loaded or failed,
 * in two function-local statics that last across frames. The bindings own their textures through
 * shared pointers, while the image memory holds weak ones, so being remembered there does not keep
 * an image loaded. An image from shaderImage therefore needs another owner, such as the binding
 * that bindShaderTexture stores.
 */
#include "98.Managers/ObjMgr/ShaderTextures.h"

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <SFML/Graphics/Shader.hpp>
#include <SFML/OpenGL.hpp>

#include "Core.h"
#include "Resources/HeaderConstants.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"

namespace kst {

namespace {

using Bindings = std::map<std::pair<const sf::Shader*, std::string>, std::shared_ptr<Texture>>;

Bindings& bindings() {
    static Bindings bound;
    return bound;
}

struct ImageMemory {
    std::unordered_map<std::wstring, std::weak_ptr<Texture>> loaded;
    std::unordered_set<std::wstring> missing;
};

ImageMemory& images() {
    static ImageMemory memory;
    return memory;
}

} // namespace

void bindShaderTexture(sf::Shader& shader, const std::string& uniform, std::shared_ptr<Texture> texture) {
    if (!texture) {
        return;
    }
    shader.setUniform(uniform, *texture);
    // The uniform already points at the new texture when this assignment drops the previous owner
    // for the same shader and uniform.
    bindings()[{&shader, uniform}] = std::move(texture);
}

std::shared_ptr<Texture> shaderImage(const std::wstring& name, bool& newFailure) {
    newFailure = false;
    ImageMemory& memory = images();
    if (auto known = memory.loaded.find(name); known != memory.loaded.end()) {
        if (auto texture = known->second.lock()) {
            return texture;
        }
    }
    // A remembered image whose texture has expired falls through to here and is loaded afresh; a
    // remembered failure returns null with newFailure still false.
    if (memory.missing.count(name) != 0) {
        return nullptr;
    }
    std::shared_ptr<Texture> texture;
    if (Core::texturePool && Core::texturePool->getNewResource(texture, std::wstring(RES_IMAGES.first) + name,
                                                               false, FailureReport::OncePerOccurrence)) {
        memory.loaded[name] = texture;
        return texture;
    }
    memory.missing.insert(name);
    newFailure = true;
    return nullptr;
}

void forgetShaderImages() {
    images().loaded.clear();
    images().missing.clear();
}

void releaseShaderTextures() {
    bindings().clear();
}

sf::Glsl::Vec2 storedTextureScale(const sf::Texture& texture) {
    const sf::Vector2u size = texture.getSize();
    if (size.x == 0 || size.y == 0) {
        return {1.0f, 1.0f};
    }
    // SFML keeps its own record of the bound texture: the binding is put back as it was.
    GLint previous = 0;
    // These calls need a current GL context.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.getNativeHandle());
    GLint storedWidth = 0;
    GLint storedHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &storedWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &storedHeight);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (storedWidth <= 0 || storedHeight <= 0) {
        return {1.0f, 1.0f};
    }
    // An image 100 pixels wide in storage 128 wide gives 1.28. Sizes of zero have already returned
    // 1, so nothing is divided by zero.
    return {static_cast<float>(storedWidth) / static_cast<float>(size.x),
            static_cast<float>(storedHeight) / static_cast<float>(size.y)};
}

} // namespace kst
