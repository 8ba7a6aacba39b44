#pragma once
#include <string>

#include <SFML/Graphics/Texture.hpp>

namespace kst {

// A texture with the key it is shared under.
class Texture {
public:
    explicit Texture(std::wstring key) : m_key(std::move(key)) {}

    sf::Texture& texture() { return m_texture; }
    const std::wstring& key() const { return m_key; }
    void setSmooth(bool smooth) { m_texture.setSmooth(smooth); }

private:
    std::wstring m_key;
    sf::Texture m_texture;
};

} // namespace kst
