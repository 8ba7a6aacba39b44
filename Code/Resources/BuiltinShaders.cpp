#include "Resources/BuiltinShaders.h"

namespace kst::BuiltinShaders {

namespace {

// A variable texture is read at the drawn texture's coordinate scaled by texture_scale / varN_scale, so
// that textures of different sizes line up.
//
// The soft band of a masked fade, `vague` wide, ends at t: a mask value equal to t has just gone over.
// A zero width is a hard edge, since GLSL leaves smoothstep undefined when both edges are equal (an
// entity's shader effect does not set `vague`).
const std::string kMaskedFadeCommon = R"(#version 110
uniform sampler2D texture;
uniform vec2 texture_scale;
uniform float time_passed_fraction;
uniform float vague;
uniform sampler2D var0;
uniform vec2 var0_scale;

float passed(float t, float width, float level) {
    if (width <= 0.0) return level >= t ? 1.0 : 0.0;
    return smoothstep(t - width, t, level);
}

float maskLevel() {
    return texture2D(var0, gl_TexCoord[0].xy * texture_scale / var0_scale).r;
}
)";

// At t = 1 a fade is complete, whatever the brightest value of the mask: the band would otherwise
// leave the brightest parts half faded in the last frame.
const std::string kFadeInAlpha = kMaskedFadeCommon + R"(
void main() {
    vec4 colour = gl_Color * texture2D(texture, gl_TexCoord[0].xy);
    float t = time_passed_fraction;
    float shown = t >= 1.0 ? 1.0 : 1.0 - passed(t, vague, maskLevel());
    gl_FragColor = vec4(colour.rgb, colour.a * shown);
}
)";

const std::string kFadeOutAlpha = kMaskedFadeCommon + R"(
void main() {
    vec4 colour = gl_Color * texture2D(texture, gl_TexCoord[0].xy);
    float t = time_passed_fraction;
    float shown = t >= 1.0 ? 0.0 : passed(t, vague, maskLevel());
    gl_FragColor = vec4(colour.rgb, colour.a * shown);
}
)";

// The new image, weighted by t, composited over the current one, weighted by 1 - t. Two images of equal
// alpha keep that alpha throughout, so that equally transparent images do not blink halfway; where
// nothing is left the colour is transparent black rather than a division by zero.
const std::string kImageTransition = R"(#version 110
uniform sampler2D texture;
uniform vec2 texture_scale;
uniform float time_passed_fraction;
uniform sampler2D var0;
uniform vec2 var0_scale;

void main() {
    vec2 coord = gl_TexCoord[0].xy;
    vec4 current = texture2D(texture, coord);
    vec4 next = texture2D(var0, coord * texture_scale / var0_scale);
    float t = time_passed_fraction;
    float n = next.a * t;
    float c = current.a * (1.0 - t);
    float alpha = n + c * (1.0 - n);
    vec3 rgb = alpha > 0.0 ? (next.rgb * n + current.rgb * c * (1.0 - n)) / alpha : vec3(0.0);
    if (current.a == next.a) alpha = next.a;
    gl_FragColor = gl_Color * vec4(rgb, alpha);
}
)";

// Where the mask's grey level has been reached the new image shows, elsewhere the current one; no soft
// edge.
const std::string kImageTransitionAlpha = R"(#version 110
uniform sampler2D texture;
uniform vec2 texture_scale;
uniform float time_passed_fraction;
uniform sampler2D var0;
uniform vec2 var0_scale;
uniform sampler2D var1;
uniform vec2 var1_scale;

void main() {
    vec2 coord = gl_TexCoord[0].xy;
    float level = texture2D(var1, coord * texture_scale / var1_scale).r;
    vec4 current = texture2D(texture, coord);
    vec4 next = texture2D(var0, coord * texture_scale / var0_scale);
    gl_FragColor = gl_Color * (level <= time_passed_fraction ? next : current);
}
)";

struct NamedSource {
    const wchar_t* name;
    const std::string& source;
};

const NamedSource kSources[] = {
    {L"qv_fadein_alpha", kFadeInAlpha},
    {L"qv_fadeout_alpha", kFadeOutAlpha},
    {L"qv_imageTransition", kImageTransition},
    {L"qv_imageTransition_alpha", kImageTransitionAlpha},
};

} // namespace

const char* sourceOf(const std::wstring& name) {
    for (const auto& entry : kSources) {
        if (name == entry.name) {
            return entry.source.c_str();
        }
    }
    return nullptr;
}

} // namespace kst::BuiltinShaders
