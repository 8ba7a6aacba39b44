// The editor's particle preview: its own child window and empty game state, its frames read back
// through a host program of its own, and the refusals that keep it from taking over a game's window.
#include "StartupFixture.h"

#include <memory>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Window/Window.hpp>

#include "80.Obj/Particle/NParticle.h"
#include "Interface/ParticlePreview.h"
#include "NovelState.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "support/ChildProcess.h"

using namespace kst;
using namespace kst::test;

namespace {

// Smaller than the 480 x 360 host window in both directions, so a preview that wrongly took the
// host's size would show up in the rectangle check.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Gives each test a game folder with one red particle picture. The host window is not opened here,
// because the tests that run a separate host program, or no preview at all, do without it.
class ParticlePreviewTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        makeGame(gameOf(kWidth, kHeight), {});
        std::filesystem::create_directories(m_game / "Particles");
        sf::Image red;
        red.create(8, 8, sf::Color::Red);
        ASSERT_TRUE(red.saveToFile((m_game / "Particles" / "red.png").string()));
    }
    void TearDown() override {
        // The preview goes before the base fixture takes its things down, and before m_host is
        // destroyed with the fixture, since the host is the parent of the preview's window.
        // Without an open preview the call does nothing, so it suits every test here.
        DestroyRenderWindow_ParticleSys();
        StartupFixture::TearDown();
    }

    void openHost() {
        m_host =
            std::make_unique<sf::Window>(sf::VideoMode(480, 360), "particle editor host", sf::Style::None);
        // Opening an SFML window makes its OpenGL context current on this thread. It is released
        // here so that the preview does not start out with the host's context active.
        m_host->setActive(false);
    }
    KstWindowHandle hostHandle() const { return m_host->getSystemHandle(); }

    // Needs openHost() first, because hostHandle() dereferences m_host. A result of 0 means that
    // no preview was made.
    KstWindowHandle openPreview() {
        return CreateRenderWindow_ParticleSys(nullptr, hostHandle(), kWidth, kHeight);
    }

    // The host's whole run of one scenario; its output names each check.
    void runHost(const std::string& scenario) {
        ChildProcess::Options options;
        options.outputFolder = m_folder.path();
        ChildProcess host(KESTRIN_TOOL_particle_host, {m_game.string(), scenario}, options);
        ASSERT_TRUE(host.started()) << host.startError();
        auto exit = host.waitFor(std::chrono::seconds(120));
        ASSERT_TRUE(exit.has_value()) << "the host did not end";
        EXPECT_TRUE(exit->exited) << "signal " << exit->signal << "\n" << host.standardOutput();
        EXPECT_EQ(exit->code, 0) << host.standardOutput() << host.standardError();
        // The exit code alone would also accept a host that returned early without reaching its
        // checks.
        EXPECT_NE(host.standardOutput().find("all ok"), std::string::npos) << host.standardOutput();
    }

    std::unique_ptr<sf::Window> m_host;
};

TEST_F(ParticlePreviewTest, HostSeesTheCircleThenParticlesWhereTheEmitterPutsThem) {
    runHost("preview");
}

// The refusal happens in the host's process, so this test looks for its warning in the log text
// once the host has ended.
TEST_F(ParticlePreviewTest, HostGetsNoPreviewBesideAGameWindowNorAGameWindowBesideIt) {
    runHost("refused");
    EXPECT_NE(
        logText().find("[CreateRenderWindow_ParticleSys] WARNING. a render window or game state exists"),
        std::string::npos);
}

// The preview counts as a novel state like a game does, but it is in editor mode and has no
// camera, backlog or mouse cursor. Code that runs for the preview must therefore not assume that
// these exist.
TEST_F(ParticlePreviewTest, PreviewHasAnEmptyEditorStateAPoolOfItsOwnAndDefaultContext) {
    openHost();
    KstWindowHandle child = openPreview();
    ASSERT_NE(child, 0u);
    ASSERT_TRUE(Core::pRenderWindow);
    EXPECT_EQ(Core::pRenderWindow->getSystemHandle(), child);
    EXPECT_NE(child, hostHandle());
    EXPECT_TRUE(ParticlePreview::GetInstance()->isOpen());
    EXPECT_EQ(Core::NovelStateCount(), 1);
    EXPECT_FALSE(Core::isGameMode());
    EXPECT_EQ(Core::Entities()->pCamera, nullptr);
    EXPECT_EQ(Core::Entities()->pBacklog, nullptr);
    EXPECT_EQ(Core::Entities()->mouseCursor, nullptr);
    EXPECT_TRUE(Core::texturePool);
    // Not the game windows' antialiased context.
    EXPECT_EQ(Core::pRenderWindow->getSettings().antialiasingLevel, 0u);
    auto rect = platform::windowClientRect(child);
    auto host = platform::windowClientRect(hostHandle());
    ASSERT_TRUE(rect && host);
    // The child sits at the top left corner of the host's client area and has the requested size,
    // not the host's.
    EXPECT_EQ(*rect, (platform::Rect{host->left, host->top, kWidth, kHeight}));
}

TEST_F(ParticlePreviewTest, SetParticleInfoHandsTheValuesToANewEmitterInOrder) {
    openHost();
    ASSERT_NE(openPreview(), 0u);
    // The ranges checked below follow from these values: x is 40 with a spread of 6, so 34 to 46;
    // y is 50 with a spread of 8, so 42 to 58; the lifetime lies between 300 and 900. Swapped
    // arguments would leave these ranges.
    SetParticleInfo(L"red.png", 12, 7, 300, 900, 40, 50, 6, 8, 1, 2);
    auto first = ParticlePreview::GetInstance()->particle();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getType(), NType::PARTICLE);
    EXPECT_EQ(first->getName(), L"");
    EXPECT_EQ(first->getLayer(), 0);
    EXPECT_EQ(first->getMaxCount(), 12u);
    ASSERT_TRUE(first->getTexture());
    // One update is enough to bring the emitter up to its full count of 12.
    UpdateRenderWindow_ParticleSys();
    ASSERT_EQ(first->getParticles().size(), 12u);
    for (const sParticle& particle : first->getParticles()) {
        EXPECT_GE(particle.getPosition().x, 34.0f);
        EXPECT_LE(particle.getPosition().x, 46.0f);
        EXPECT_GE(particle.getPosition().y, 42.0f);
        EXPECT_LE(particle.getPosition().y, 58.0f);
        EXPECT_GE(particle.lifetime, 300.0f);
        EXPECT_LE(particle.lifetime, 900.0f);
    }

    // Another call builds a new emitter and does not change the old one. The test still holds
    // first, so the new object cannot get the same address and the comparison is meaningful.
    SetParticleInfo(L"red.png", 3, 0, 300, 900, 40, 50, 6, 8, 1, 2);
    auto second = ParticlePreview::GetInstance()->particle();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getMaxCount(), 3u);
}

// The preview's emitter is process-wide; its picture must go while the preview's context and pool exist.
TEST_F(ParticlePreviewTest, DestroyReleasesTheEmittersTextureBeforeTheEngineCloses) {
    openHost();
    ASSERT_NE(openPreview(), 0u);
    SetParticleInfo(L"red.png", 5, 0, 1000, 1000, 10, 10, 0, 0, 0, 0);
    UpdateRenderWindow_ParticleSys();
    // A weak pointer, so the test does not itself keep the texture alive past the destroy call.
    std::weak_ptr<Texture> texture = ParticlePreview::GetInstance()->particle()->getTexture();
    ASSERT_FALSE(texture.expired());

    testing::internal::CaptureStderr();
    DestroyRenderWindow_ParticleSys();
    // Closing an engine without a script is no failed check (each one is a modal box).
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("FAILED CHECK"), std::string::npos);
    EXPECT_FALSE(ParticlePreview::GetInstance()->particle());
    EXPECT_TRUE(texture.expired());
    // The pool and the novel state go together with the emitter, while the window stays. The
    // preview counts as open until DestroyRenderWindow has removed the window too.
    EXPECT_FALSE(Core::texturePool);
    EXPECT_EQ(Core::NovelStateCount(), 0);
    EXPECT_TRUE(Core::pRenderWindow); // until DestroyRenderWindow
    DestroyRenderWindow();
    EXPECT_FALSE(ParticlePreview::GetInstance()->isOpen());
}

// The refusal depends on the game state as well as on the window. DestroyRenderWindow removes just
// the window, so the count stays at 1 and the preview gets 0 although no window is left.
TEST_F(ParticlePreviewTest, NoPreviewWhileAGameStateOutlivesItsWindow) {
    openHost();
    ASSERT_NE(
        CreateRenderWindow(nullptr, hostHandle(), kWidth, kHeight, L"Tale", L"main.txt", L"", L"editor", 1),
        0u);
    InitNovelSettings(nullptr, hostHandle(), L"Tale", L"main.txt", L"", L"editor", 1);
    DestroyRenderWindow(); // the host forgot CloseCore
    EXPECT_EQ(openPreview(), 0u);
    EXPECT_EQ(Core::NovelStateCount(), 1);
    EXPECT_FALSE(Core::pRenderWindow);

    // Closed properly at last, the engine makes room for the preview.
    ASSERT_NE(
        CreateRenderWindow(nullptr, hostHandle(), kWidth, kHeight, L"Tale", L"main.txt", L"", L"editor", 1),
        0u);
    CloseCore();
    DestroyRenderWindow();
    EXPECT_NE(openPreview(), 0u);
    // This one state is the preview's own; the game's went with CloseCore. Had it stayed, the
    // preview would have been refused again.
    EXPECT_EQ(Core::NovelStateCount(), 1);
}

// A failed attempt must leave neither a window nor a state behind, because either of them would
// make the next attempt look like a preview beside a running game.
TEST_F(ParticlePreviewTest, AChildWindowThatCannotBeMadeIsReportedAndLeavesNoState) {
    openHost();
    // An id of the host connection's own range that it never gave out: no window has it.
    const KstWindowHandle noWindow = hostHandle() + 0x100000;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateRenderWindow_ParticleSys(nullptr, noWindow, kWidth, kHeight), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR creating render window!"),
              std::string::npos);
    EXPECT_FALSE(Core::pRenderWindow);
    EXPECT_EQ(Core::NovelStateCount(), 0);
    EXPECT_NE(openPreview(), 0u); // the editor may try again
}

// A host may call these in any order, even before a preview exists. None of them may create an
// emitter, a window or a state on its own.
TEST_F(ParticlePreviewTest, WithoutAPreviewTheOtherExportsDoNothing) {
    SetParticleInfo(L"red.png", 5, 0, 1000, 1000, 10, 10, 0, 0, 0, 0);
    UpdateRenderWindow_ParticleSys();
    DestroyRenderWindow_ParticleSys();
    EXPECT_FALSE(ParticlePreview::GetInstance()->particle());
    EXPECT_FALSE(Core::pRenderWindow);
    EXPECT_EQ(Core::NovelStateCount(), 0);
}

} // namespace
