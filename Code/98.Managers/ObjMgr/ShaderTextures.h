#pragma once
// A shader keeps only a pointer to each texture bound to one of its uniforms, and uses it again in every
// later draw until the uniform is bound anew. Binding through here keeps the texture alive for as long
// as the shader refers to it, so that a texture the pool has since let go of is never drawn from.
#include <memory>
#include <string>

#include <SFML/Graphics/Glsl.hpp>

namespace sf {
class Shader;
class Texture;
} // namespace sf

namespace kst {

class Texture;

void bindShaderTexture(sf::Shader& shader, const std::string& uniform, std::shared_ptr<Texture> texture);
// "Images/" + name through the texture pool, for the draw path, which asks for the same images every
// frame: an image already loaded is found again without asking the pool (which logs every hit in game
// mode), and one that failed is neither read nor reported again until the scene's entities are removed.
// Null when it does not load; `newFailure` is then true for the failure's first report only.
std::shared_ptr<Texture> shaderImage(const std::wstring& name, bool& newFailure);
void forgetShaderImages();
// At engine close, before the shaders go: nothing draws with them any more.
void releaseShaderTextures();
// Texture coordinates of a draw are relative to the texture's GL storage, which a driver may have made
// larger than the image: (stored width / width, stored height / height).
sf::Glsl::Vec2 storedTextureScale(const sf::Texture& texture);

} // namespace kst
