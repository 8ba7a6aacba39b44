/*
 * Hands a shared stream to the SFML texture loader; a null stream fails and releases the previous
 * one.
 */
#include "Resources/Texture.h"

namespace kst {

bool Texture::loadFromStream(std::shared_ptr<NStream> stream) {
    m_stream = std::move(stream);
    return m_stream && sf::Texture::loadFromStream(*m_stream);
}

void Texture::setSmooth(bool smooth) {
    sf::Texture::setSmooth(smooth);
}

} // namespace kst
