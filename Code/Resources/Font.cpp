#include "Resources/Font.h"

#include "Resources/NStream.h"

namespace kst {

bool Font::loadFromFile(const std::string& filename) {
    bool loaded = FontBase::loadFromFile(filename);
    // Only now is the previous face, which may still read from the old stream, released.
    m_stream.reset();
    return loaded;
}

bool Font::loadFromStream(std::shared_ptr<NStream> stream) {
    if (!stream) {
        return false;
    }
    // The old face may read from the old stream until the load below has released it.
    std::shared_ptr<NStream> previous = std::move(m_stream);
    m_stream = std::move(stream);
    return FontBase::loadFromStream(*m_stream);
}

} // namespace kst
