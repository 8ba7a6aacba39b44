#pragma once
// The fragment shaders built into the engine, which drive its transitions (GLSL 1.10):
// "qv_fadein_alpha" and "qv_fadeout_alpha" fade an image in or out through the grey mask var0, dark
// parts first; "qv_imageTransition" cross-fades the drawn image into the image var0;
// "qv_imageTransition_alpha" replaces the drawn image by var0 along the grey levels of the mask var1.
// Every uniform the drawing code sets for a shader is used by it: SFML reports a uniform that the
// compiler dropped as missing.
#include <string>

namespace kst::BuiltinShaders {

// The source of the built-in shader of that name, or null.
const char* sourceOf(const std::wstring& name);

} // namespace kst::BuiltinShaders
