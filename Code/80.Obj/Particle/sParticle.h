#pragma once
// One particle of an emitter: a sprite of the emitter's texture that lives for its drawn lifetime.
#include <chrono>

#include "80.Obj/Sprite/sSprite.h"

namespace kst {

class sParticle : public sSprite {
public:
    // Particles show one still picture.
    void stepAnimation() override {}

    bool dead = true;
    Clock::time_point start{};
    float lifetime = 0.0f; // milliseconds
};

} // namespace kst
