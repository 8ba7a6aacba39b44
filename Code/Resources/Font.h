#pragma once
#include <memory>
#include <string>

#include "80.Obj/Text/FontBase.h"

namespace kst {

class NStream;

// A font as the font pool shares it: the file key it is stored under, and the archive stream it was
// read from. Glyphs are read from that stream on first use, so the font owns it for its whole life and
// offers no way to load from a stream it does not keep.
class Font : public FontBase {
public:
    Font() = default;

    // The pool key ("Fonts/" + key is the resource path).
    void setFilename(const std::wstring& key) { m_fileKey = key; }
    const std::wstring& getFilename() const { return m_fileKey; }

    // A loose file; the font then holds no stream.
    bool loadFromFile(const std::string& filename);
    // Keeps the stream, then reads the font from it.
    bool loadFromStream(std::shared_ptr<NStream> stream);
    // Null for a font read from a loose file.
    const std::shared_ptr<NStream>& getStream() const { return m_stream; }

    // Fonts have no smoothing of their own: their atlas pages are always smooth.
    void setSmooth(bool) {}

private:
    std::shared_ptr<NStream> m_stream;
    std::wstring m_fileKey;
};

} // namespace kst
