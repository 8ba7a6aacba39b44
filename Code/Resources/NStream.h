#pragma once
// Resources read whole into memory, from loose files or from the game's archives.
#include <string>

namespace kst {

class NStream {
public:
    // Reads a script or other text resource (UTF-8) from a loose file or an archive.
    static bool ReadTxtFile(const std::wstring& path, std::wstring& text);
};

} // namespace kst
