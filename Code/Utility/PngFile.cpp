/*
 * Saves an image to a temporary PNG in the target's own folder, then renames it over the target.
 */
#include "Utility/PngFile.h"

#include <filesystem>
#include <system_error>

namespace kst::NHelper {

bool writePngInPlace(const sf::Image& image, const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    // The extension stays last: it names the format.
    fs::path temporary = target;
    // For shots/a.png this is shots/a.partial.png; a failed save or rename removes it and leaves
    // the old picture.
    temporary.replace_extension(".partial.png");
    if (!image.saveToFile(temporary.string())) {
        fs::remove(temporary, error);
        return false;
    }
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace kst::NHelper
