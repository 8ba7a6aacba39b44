#include "Interface/ParticlePreview.h"

#include <SFML/Graphics/CircleShape.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Event.hpp>

#include <kestrin/platform/Platform.h>

#include "80.Obj/Particle/NParticle.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Interface/DLL.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {

const sf::Color kCircleColour(100, 250, 50, 255);
constexpr float kCircleRadius = 50.0f;
constexpr std::size_t kCirclePoints = 30;

LogMgr& log() {
    return *LogMgr::GetInstance();
}

// The fixed reference the editor's user judges positions and sizes against.
void drawReferenceCircle(sf::RenderWindow& window) {
    sf::CircleShape circle(kCircleRadius, kCirclePoints);
    circle.setFillColor(kCircleColour);
    const sf::View& view = window.getView();
    circle.setPosition(view.getCenter() - view.getSize() / 2.0f);
    window.draw(circle);
}

void dropPendingEvents(sf::RenderWindow& window) {
    sf::Event event;
    while (window.pollEvent(event)) {
    }
}

} // namespace

ParticlePreview* ParticlePreview::GetInstance() {
    return Singleton<ParticlePreview>::get();
}

bool ParticlePreview::isOpen() const {
    return m_childWindow != 0 && Core::pRenderWindow &&
           static_cast<WindowHandle>(Core::pRenderWindow->getSystemHandle()) == m_childWindow;
}

WindowHandle ParticlePreview::Create(InstanceHandle instance, WindowHandle parent, int width, int height) {
    // Replacing the window would leave the game without one, and a second game state reads as test play.
    if (Core::pRenderWindow || Core::NovelStateCount() != 0) {
        log().Print(L"[CreateRenderWindow_ParticleSys] WARNING. a render window or game state exists: no "
                    L"particle preview \n");
        return 0;
    }
    WindowHandle child = DLL::GetInstance()->MakeChildWindow(instance, parent, width, height);
    if (child == 0) {
        return 0;
    }
    // A preview made again shows nothing of the last one.
    m_particle.reset();
    Core::pRenderWindow = std::make_unique<sf::RenderWindow>(static_cast<sf::WindowHandle>(child));
    Core::pRenderWindow->clear(sf::Color::Black);
    Core::texturePool = std::make_unique<ResourcePool<Texture>>();
    Core::InitPreviewNovelState();
    Core::CoreVars()->gameMode = false;
    replaceChildWindow(child);
    return child;
}

// The last preview's child stays in the editor's window until a new one takes its place.
void ParticlePreview::replaceChildWindow(WindowHandle child) {
    if (m_childWindow != 0) {
        platform::destroyWindow(m_childWindow);
    }
    m_childWindow = child;
}

void ParticlePreview::Update() {
    if (!isOpen() || !Core::pRenderWindow->isOpen()) {
        return;
    }
    sf::RenderWindow& window = *Core::pRenderWindow;
    window.clear(sf::Color::Black);
    drawReferenceCircle(window);
    dropPendingEvents(window);
    // Held here: the editor may replace the emitter from inside a frame.
    if (auto particle = m_particle) {
        particle->Update();
        particle->Draw(0); // no script: no line
    }
    window.display();
}

void ParticlePreview::SetParticleInfo(const std::wstring& texture, int maxCount, int reserved,
                                      int lifetimeMinMs, int lifetimeMaxMs, sf::Vector2i centre,
                                      sf::Vector2i spread, sf::Vector2i third) {
    // Without the preview the emitter would hold a texture of the game's pool.
    if (!isOpen()) {
        log().Print(L"[SetParticleInfo] WARNING. no particle preview is open \n");
        return;
    }
    // The old emitter goes first, so that an image edited meanwhile is read again rather than shared.
    m_particle = std::make_shared<NParticle>(L"", 0);
    m_particle->setTexture(texture);
    m_particle->setEmitter(maxCount, reserved, lifetimeMinMs, lifetimeMaxMs, centre, spread, third);
}

void ParticlePreview::Destroy() {
    // The emitter's texture belongs to the preview's pool and GL context, both of which end here.
    m_particle.reset();
    if (!isOpen()) {
        log().Print(L"[DestroyRenderWindow_ParticleSys] WARNING. no particle preview is open \n");
        return;
    }
    Core::CloseEngine();
}

} // namespace kst
