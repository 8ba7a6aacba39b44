/*
 * Keeps an emitter's list of particles filled and lets each go when its time is over. Nothing
 * spawns until setTexture has succeeded. Update passes the current time to UpdateAt, which tops
 * the list up to the maximum count and then drops what has expired, so a dropped particle is
 * replaced on the next update. Position and lifetime are drawn once, at spawning, from the values
 * setEmitter stored; Draw passes the particles to the object manager in list order.
 */
#include "80.Obj/Particle/NParticle.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"

namespace kst {

namespace {

// One coordinate in centre ± spread. A negative spread means the same area as its absolute value; the
// width 2·spread + 1 is taken in 64 bits, where it cannot overflow.
float spawnCoordinate(int centre, int spread) {
    // With centre 100 and spread -20, half is 20 and width 41, so the remainder runs from 0 to 40
    // and the result from 80 to 120, both ends included.
    const std::int64_t half = std::llabs(static_cast<std::int64_t>(spread));
    const std::int64_t width = 2 * half + 1;
    return static_cast<float>(std::rand() % width + centre - half);
}

std::shared_ptr<Texture> textureFromFile(const std::wstring& path) {
    auto texture = std::make_shared<Texture>();
    if (!texture->loadFromFile(NHelper::ws2s(path))) {
        return nullptr;
    }
    texture->setFilename(path);
    texture->setSmooth(SysVars::ImageDefaultQuality() == 1);
    return texture;
}

std::shared_ptr<Texture> textureFromPool(const std::wstring& name) {
    std::shared_ptr<Texture> texture;
    if (!Core::texturePool ||
        !Core::texturePool->getNewResource(texture, RES_PARTICLES.first + name, false)) {
        return nullptr;
    }
    return texture;
}

} // namespace

NParticle::NParticle(std::wstring name, int layer) : NEntity(NType::PARTICLE, std::move(name), layer) {}

bool NParticle::setTexture(const std::wstring& name) {
    // Dropped before the name is looked at, so a failed call leaves the emitter without a texture
    // and its updates idle.
    m_texture.reset();
    if (name.empty()) {
        return false;
    }
    m_texture = std::filesystem::path(name).is_absolute() ? textureFromFile(name) : textureFromPool(name);
    if (!m_texture) {
        LogMgr::GetInstance()->Print(L"ERROR. (NParticle::setTexture) texture does not exist:%s \n", name);
        return false;
    }
    return true;
}

void NParticle::setEmitter(int maxCount, int reserved, int lifetimeMinMs, int lifetimeMaxMs,
                           sf::Vector2i centre, sf::Vector2i spread, sf::Vector2i third) {
    // A lowered count removes nothing: living particles stay until their time is over, and
    // spawning resumes once the list is shorter than the new count.
    m_maxCount = static_cast<unsigned int>(std::clamp(maxCount, 0, static_cast<int>(kMaxCount)));
    m_reserved = reserved;
    m_lifetimeMin = lifetimeMinMs;
    m_lifetimeMax = lifetimeMaxMs;
    m_centre = centre;
    m_spread = spread;
    m_third = third;
}

// Negative lifetimes count as 0, and limits given the wrong way round still span the range between them.
float NParticle::drawLifetime() const {
    const std::int64_t first = std::max(0, m_lifetimeMin);
    const std::int64_t second = std::max(0, m_lifetimeMax);
    // Limits of 500 and 200 give a shortest of 200 and a span of 301, so lifetimes run from 200 to
    // 500 milliseconds, both included.
    const std::int64_t shortest = std::min(first, second);
    const std::int64_t span = std::max(first, second) - shortest + 1;
    return static_cast<float>(std::rand() % span + shortest);
}

void NParticle::Update() {
    UpdateAt(Clock::now());
}

// Not NEntity::Update: an emitter has no tweens, layer changes or shader effects.
void NParticle::UpdateAt(Clock::time_point now) {
    if (!m_texture) {
        return;
    }
    const std::size_t spawned = spawnParticles(now);
    const std::size_t removed = removeExpired(now);
    // The particles themselves stand still: the picture changes only when one comes or goes.
    if (spawned != 0 || removed != 0) {
        Core::markFrameChanged();
    }
}

std::size_t NParticle::spawnParticles(Clock::time_point now) {
    std::size_t spawned = 0;
    while (m_particles.size() < m_maxCount) {
        sParticle& particle = m_particles.emplace_back();
        particle.setTexture(m_texture);
        particle.setPosition(spawnCoordinate(m_centre.x, m_spread.x),
                             spawnCoordinate(m_centre.y, m_spread.y));
        particle.start = now;
        particle.lifetime = drawLifetime();
        particle.dead = false;
        ++spawned;
    }
    return spawned;
}

std::size_t NParticle::removeExpired(Clock::time_point now) {
    const std::size_t before = m_particles.size();
    m_particles.remove_if([now](sParticle& particle) {
        const float ageMs = std::chrono::duration<float, std::milli>(now - particle.start).count();
        // The age must exceed the lifetime, so a particle spawned in this same update, with age 0,
        // survives it even when its lifetime is 0.
        particle.dead = ageMs > particle.lifetime;
        return particle.dead;
    });
    return before - m_particles.size();
}

void NParticle::Draw(int /*mainLine*/) {
    auto* objects = CObjMgr::GetInstance();
    for (const sParticle& particle : m_particles) {
        objects->DrawSprite(particle, *this);
    }
}

} // namespace kst
