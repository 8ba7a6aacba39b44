// The particle emitter: how many particles it keeps, where they appear, how long they live, and that
// emitter settings out of every sensible range neither crash, overflow nor flood the memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>

#include "80.Obj/Particle/NParticle.h"
#include "Resources/Texture.h"
#include "unit/EntityFixture.h"

using namespace kst;
using namespace std::chrono_literals;

namespace {

class NParticleTest : public test::EntityFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, as the picture is written into the game folder it
        // provides. An emitter's texture name is looked up in Particles below that folder.
        EntityFixture::SetUp();
        std::filesystem::create_directories(m_game.root() / "Particles");
        sf::Image picture;
        picture.create(8, 8, sf::Color::Red);
        ASSERT_TRUE(picture.saveToFile((m_game.root() / "Particles" / "spark.png").string()));
    }

    static NParticle emitter(int count, int lifetimeMin, int lifetimeMax, sf::Vector2i centre,
                             sf::Vector2i spread) {
        NParticle particles(L"", 0);
        // EXPECT_TRUE and not ASSERT_TRUE, because gtest's fatal assertions return without a value
        // and do not compile in a function that returns one.
        EXPECT_TRUE(particles.setTexture(L"spark.png"));
        particles.setEmitter(count, 0, lifetimeMin, lifetimeMax, centre, spread, {0, 0});
        return particles;
    }

    // Every pixel of the window's picture is black.
    static bool windowIsBlack() {
        const sf::Image image = windowPicture();
        for (unsigned y = 0; y < image.getSize().y; ++y) {
            for (unsigned x = 0; x < image.getSize().x; ++x) {
                if (image.getPixel(x, y) != sf::Color::Black) {
                    return false;
                }
            }
        }
        return true;
    }
};

struct EmitterCase {
    const char* what;
    int count;
    int lifetimeMin;
    int lifetimeMax;
    sf::Vector2i centre;
    sf::Vector2i spread;
    std::size_t alive;                  // after the first update
    // Wider than int, because a centre plus its spread can leave the int range: INT_MAX - INT_MIN
    // is 4294967295.
    long long left, right, top, bottom; // where particles may appear, inclusive
    float shortest, longest;            // the lifetimes they may draw
};

TEST_F(NParticleTest, KeepsItsCountInsideTheSpawnAreaWithLifetimesInRange) {
    constexpr long long kMax = INT_MAX;
    constexpr long long kMin = INT_MIN;
    // The spread reaches to both sides of the centre, 400 with 50 giving 350 to 450, and its sign
    // does not matter. Swapped lifetime limits are put in order, so 2000 and 500 draw from 500 to
    // 2000, and negative lifetimes become 0. A count below zero gives no particles, and a huge one
    // stops at kMaxCount. With centre INT_MAX and spread INT_MIN, the left edge is kMax + kMin =
    // -1.
    const std::vector<EmitterCase> cases = {
        {"count 0", 0, 1000, 1000, {400, 300}, {50, 20}, 0, 0, 0, 0, 0, 0, 0},
        {"centre and spread", 200, 1000, 1000, {400, 300}, {50, 20}, 200, 350, 450, 280, 320, 1000, 1000},
        {"no spread", 20, 10, 20, {7, -3}, {0, 0}, 20, 7, 7, -3, -3, 10, 20},
        {"lifetime max = min - 1", 50, 1000, 999, {0, 0}, {0, 0}, 50, 0, 0, 0, 0, 999, 1000},
        {"lifetime max < min", 50, 2000, 500, {0, 0}, {0, 0}, 50, 0, 0, 0, 0, 500, 2000},
        {"negative lifetimes", 50, -300, -5, {0, 0}, {0, 0}, 50, 0, 0, 0, 0, 0, 0},
        {"lifetime over the whole int range",
         50,
         INT_MIN,
         INT_MAX,
         {0, 0},
         {0, 0},
         50,
         0,
         0,
         0,
         0,
         0,
         static_cast<float>(kMax)},
        {"negative spread", 100, 1000, 1000, {0, 0}, {-5, -2}, 100, -5, 5, -2, 2, 1000, 1000},
        {"spread INT_MAX",
         100,
         1000,
         1000,
         {0, 0},
         {INT_MAX, INT_MAX},
         100,
         -kMax,
         kMax,
         -kMax,
         kMax,
         1000,
         1000},
        {"spread INT_MIN",
         100,
         1000,
         1000,
         {INT_MAX, INT_MIN},
         {INT_MIN, INT_MIN},
         100,
         kMax + kMin,
         kMax - kMin,
         2 * kMin,
         0,
         1000,
         1000},
        {"count -1", -1, 1000, 1000, {0, 0}, {0, 0}, 0, 0, 0, 0, 0, 0, 0},
        {"count INT_MAX",
         INT_MAX,
         1000,
         1000,
         {0, 0},
         {3, 3},
         NParticle::kMaxCount,
         -3,
         3,
         -3,
         3,
         1000,
         1000},
    };
    const auto now = NParticle::Clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NParticle particles = emitter(c.count, c.lifetimeMin, c.lifetimeMax, c.centre, c.spread);
        // Both updates get the same moment, so no time passes between them. That keeps particles
        // with lifetime 0 alive, since one goes only when its age exceeds its lifetime, and lets
        // start be compared exactly.
        particles.UpdateAt(now);
        particles.UpdateAt(now); // full: nothing more comes, and none has lived longer than its lifetime
        ASSERT_EQ(particles.getParticles().size(), c.alive);
        for (const sParticle& particle : particles.getParticles()) {
            // Far out, a float no longer holds every integer: allow its rounding.
            const auto x = static_cast<long long>(particle.getPosition().x);
            const auto y = static_cast<long long>(particle.getPosition().y);
            // A float carries 24 significant bits, so its rounding grows with the value. The shift
            // by 23 follows that: near 450 the slack is 0 and the check is exact, near 4294967295
            // it is 511.
            const long long slackX = std::max(std::llabs(c.left), std::llabs(c.right)) >> 23;
            const long long slackY = std::max(std::llabs(c.top), std::llabs(c.bottom)) >> 23;
            EXPECT_GE(x, c.left - slackX);
            EXPECT_LE(x, c.right + slackX);
            EXPECT_GE(y, c.top - slackY);
            EXPECT_LE(y, c.bottom + slackY);
            EXPECT_GE(particle.lifetime, c.shortest);
            EXPECT_LE(particle.lifetime, c.longest);
            EXPECT_FALSE(particle.dead);
            EXPECT_EQ(particle.start, now);
            // The whole texture, the emitter's one.
            EXPECT_EQ(particle.getTexture(), particles.getTexture());
            EXPECT_EQ(particle.getTextureRect(), sf::IntRect(0, 0, 8, 8));
        }
    }
}

// One update behaves as if it spawned first and removed afterwards. At 1001 ms the emitter is
// still full when it looks for room, then loses all 30 particles, and refills at the next update.
// The times are passed in, so the test neither sleeps nor depends on the machine's speed.
TEST_F(NParticleTest, ParticlesAreReplacedInTheFrameAfterTheirLifetimeEnds) {
    NParticle particles = emitter(30, 1000, 1000, {400, 300}, {50, 20});
    const auto start = NParticle::Clock::now();
    particles.UpdateAt(start);
    ASSERT_EQ(particles.getParticles().size(), 30u);

    particles.UpdateAt(start + 1000ms); // exactly its lifetime: still alive
    EXPECT_EQ(particles.getParticles().size(), 30u);
    particles.UpdateAt(start + 1001ms); // over: all go in this frame
    EXPECT_TRUE(particles.getParticles().empty());
    const auto next = start + 1002ms;
    particles.UpdateAt(next); // and come back in the next
    ASSERT_EQ(particles.getParticles().size(), 30u);
    for (const sParticle& particle : particles.getParticles()) {
        EXPECT_EQ(particle.start, next);
    }
}

TEST_F(NParticleTest, ExpiredParticlesLeaveAndTheOthersKeepTheirOrder) {
    NParticle particles = emitter(200, 0, 100, {0, 0}, {1000, 1000});
    const auto start = NParticle::Clock::now();
    particles.spawnParticles(start);
    std::vector<sf::Vector2f> survivors;
    for (const sParticle& particle : particles.getParticles()) {
        // At 50 ms a particle with a lifetime of exactly 50 is not yet over, hence >= here. The
        // wide spread gives the particles different positions, which serve to tell them apart.
        if (particle.lifetime >= 50.0f) {
            survivors.push_back(particle.getPosition());
        }
    }
    // If none or all survived, the comparison below would prove little. With 200 lifetimes drawn
    // between 0 and 100 that is practically impossible. Comparing in order catches a removal that
    // fills gaps with the last particle.
    ASSERT_FALSE(survivors.empty());
    ASSERT_LT(survivors.size(), 200u);
    particles.removeExpired(start + 50ms);
    std::vector<sf::Vector2f> left;
    for (const sParticle& particle : particles.getParticles()) {
        left.push_back(particle.getPosition());
    }
    EXPECT_EQ(left, survivors);
}

TEST_F(NParticleTest, WithoutATextureNothingIsSpawned) {
    NParticle particles(L"", 0);
    EXPECT_FALSE(particles.setTexture(L"missing.png"));
    EXPECT_FALSE(particles.setTexture(L""));
    // Count and lifetime are valid, so the missing texture alone explains why Update spawns
    // nothing.
    particles.setEmitter(10, 0, 1000, 1000, {0, 0}, {0, 0}, {0, 0});
    particles.Update();
    EXPECT_TRUE(particles.getParticles().empty());
    EXPECT_NE(log().find("ERROR. (NParticle::setTexture) texture does not exist:missing.png"),
              std::string::npos);
}

TEST_F(NParticleTest, TextureComesFromParticlesThroughThePoolOrFromAnAbsolutePath) {
    NParticle pooled(L"", 0);
    ASSERT_TRUE(pooled.setTexture(L"spark.png"));
    NParticle again(L"", 0);
    ASSERT_TRUE(again.setTexture(L"spark.png"));
    EXPECT_EQ(again.getTexture(), pooled.getTexture()); // one pooled picture
    EXPECT_EQ(Core::texturePool->size(), 1u);

    // A picture outside the game, as an editor picks it.
    test::TempFolder elsewhere;
    sf::Image picture;
    picture.create(3, 5, sf::Color::Blue);
    const auto path = elsewhere / "blue.png";
    ASSERT_TRUE(picture.saveToFile(path.string()));
    NParticle absolute(L"", 0);
    ASSERT_TRUE(absolute.setTexture(path.wstring()));
    EXPECT_EQ(absolute.getTexture()->getSize(), sf::Vector2u(3, 5));
    // The size is still 1, so the picture loaded by absolute path was not put into the pool that
    // the emitters share.
    EXPECT_EQ(Core::texturePool->size(), 1u);
}

TEST_F(NParticleTest, DrawsEachParticleAtItsPlaceAndNothingWithCountZero) {
    openWindow(64, 64);
    NParticle none = emitter(0, 1000, 1000, {20, 20}, {0, 0});
    Core::pRenderWindow->clear(sf::Color::Black);
    none.Update();
    none.Draw(0);
    EXPECT_TRUE(none.getParticles().empty());
    EXPECT_TRUE(windowIsBlack());

    // With no spread the particle sits exactly at the centre given, and that point is its top left
    // corner. The 8 by 8 picture covers x 20 to 27 and y 30 to 37, so the checks take two opposite
    // corners inside and the pixels just past the left, right and bottom edges.
    NParticle one = emitter(1, 1000, 1000, {20, 30}, {0, 0});
    Core::pRenderWindow->clear(sf::Color::Black);
    one.Update();
    one.Draw(0);
    const sf::Image image = windowPicture();
    EXPECT_EQ(image.getPixel(20, 30), sf::Color::Red);
    EXPECT_EQ(image.getPixel(27, 37), sf::Color::Red);
    EXPECT_EQ(image.getPixel(28, 30), sf::Color::Black);
    EXPECT_EQ(image.getPixel(19, 30), sf::Color::Black);
    EXPECT_EQ(image.getPixel(20, 38), sf::Color::Black);
}

} // namespace
