/*
 * Tags each entity with its kind in a single byte, so code can select entities by kind, as the
 * background voice does with SOUND_VOICE.
 */
#pragma once
#include <cstdint>

namespace kst {

enum class NType : std::uint8_t {
    UNDEFINED = 0,
    ALL = 1,
    CHARACTER = 2,
    BACKGROUND = 3,
    TEXTBOX = 4,
    BUTTON = 5,
    SOUND_EFFECT = 6,
    SOUND_VOICE = 7,
    SOUND_BGVOICE = 8,
    MOVIE = 9,
    PARTICLE = 10,
    SYS_BUTTON = 11,
    SYS_TRACKBAR = 12,
    SYS_CAMERA = 13,
    SYS_BACKLOG = 14,
    SYS_BACKLOG_TEXTBOX = 15,
    SYS_BACKGROUND_MUSIC = 16,
    SYS_MOUSE_CURSOR = 17,
    VARIABLE = 18,
};

} // namespace kst
