#pragma once
#include <memory>
#include <string>

#include <SFML/Graphics/Texture.hpp>

#include "Resources/NStream.h"

namespace kst {

// A pooled texture: the key it is shared under, and the archive stream it was read from.
class Texture : public sf::Texture {
public:
    Texture() = default;

    void setFilename(const std::wstring& key) { m_fileKey = key; }
    const std::wstring& getFilename() const { return m_fileKey; }

    bool loadFromFile(const std::string& utf8Path) { return sf::Texture::loadFromFile(utf8Path); }
    // Keeps the stream for the texture's lifetime, then decodes from it. Hides the loader from a stream
    // the texture would not keep.
    bool loadFromStream(std::shared_ptr<NStream> stream);
    // Null when the texture came from a loose file.
    const std::shared_ptr<NStream>& getStream() const { return m_stream; }

    void setSmooth(bool smooth);

private:
    std::shared_ptr<NStream> m_stream;
    std::wstring m_fileKey;
};

} // namespace kst
