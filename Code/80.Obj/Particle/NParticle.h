#pragma once
// A particle emitter: keeps up to its maximum count of particles alive, each placed at random in the
// spawn area around the centre and replaced once its random lifetime is over. Only the particle
// preview of the editor makes one.
#include <chrono>
#include <list>
#include <memory>
#include <string>

#include <SFML/System/Vector2.hpp>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Particle/sParticle.h"

namespace kst {

class Texture;

class NParticle : public NEntity {
public:
    // More would only cost memory and time; a negative count read as unsigned would never stop spawning.
    static constexpr unsigned int kMaxCount = 10000;

    NParticle(std::wstring name, int layer);

    // Spawns up to the count, then lets the particles whose time is over go. Nothing without a texture.
    void Update() override;
    void UpdateAt(Clock::time_point now);
    void Draw(int mainLine) override;

    // A relative name is a resource under "Particles/" through the texture pool; an absolute path is
    // read from that file. Every particle shows this one texture. False (and no texture) on failure.
    bool setTexture(const std::wstring& name);
    // The count is clamped to 0..kMaxCount; `reserved` and `third` are kept but mean nothing yet.
    void setEmitter(int maxCount, int reserved, int lifetimeMinMs, int lifetimeMaxMs, sf::Vector2i centre,
                    sf::Vector2i spread, sf::Vector2i third);

    // The two halves of an update, apart so that each can be measured. Each returns how many particles
    // it added or removed.
    std::size_t spawnParticles(Clock::time_point now);
    std::size_t removeExpired(Clock::time_point now);

    const std::list<sParticle>& getParticles() const { return m_particles; }
    const std::shared_ptr<Texture>& getTexture() const { return m_texture; }
    unsigned int getMaxCount() const { return m_maxCount; }

private:
    float drawLifetime() const;

    std::shared_ptr<Texture> m_texture;
    // A list: particles die in any order, and removing one must not copy the others.
    std::list<sParticle> m_particles;
    unsigned int m_maxCount = 0;
    int m_reserved = 0;
    int m_lifetimeMin = 0;
    int m_lifetimeMax = 0;
    sf::Vector2i m_centre;
    sf::Vector2i m_spread;
    sf::Vector2i m_third;
};

} // namespace kst
