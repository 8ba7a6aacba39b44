#pragma once
// Pictures the engine writes (screenshots, placeholder images): written beside the final file and renamed
// over it, so that a failed write never leaves half a picture.
#include <string>

#include <SFML/Graphics/Image.hpp>

namespace kst::NHelper {

// Creates the folder when missing. The path is UTF-8 and ends in ".png".
bool writePngInPlace(const sf::Image& image, const std::string& path);

} // namespace kst::NHelper
