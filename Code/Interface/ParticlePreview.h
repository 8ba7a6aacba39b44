#pragma once
// The editor's particle preview: a child window of its own inside an editor window, with an empty game
// state and no script, that shows one emitter in front of a fixed reference circle. It takes the place
// of the game window: a process shows either the preview or the game, never both at once.
#include <memory>
#include <string>

#include <SFML/System/Vector2.hpp>

#include "CoreVars.h"

namespace kst {

template <class T> class Singleton;
class NParticle;

class ParticlePreview {
public:
    static ParticlePreview* GetInstance();

    // The preview's child window, or 0: when it cannot be made, and while any render window or game
    // state exists (the preview would take over the game's window and state).
    WindowHandle Create(InstanceHandle instance, WindowHandle parent, int width, int height);
    // One frame: the circle, the emitter's update and draw, presented at once. Window events are dropped.
    void Update();
    // A new emitter replaces the shown one.
    void SetParticleInfo(const std::wstring& texture, int maxCount, int reserved, int lifetimeMinMs,
                         int lifetimeMaxMs, sf::Vector2i centre, sf::Vector2i spread, sf::Vector2i third);
    // Closes the preview's engine; the window itself goes with DestroyRenderWindow.
    void Destroy();

    // True while the render window is the preview's.
    bool isOpen() const;
    const std::shared_ptr<NParticle>& particle() const { return m_particle; }

private:
    friend class Singleton<ParticlePreview>;
    ParticlePreview() = default;

    void replaceChildWindow(WindowHandle child);

    WindowHandle m_childWindow = 0;
    std::shared_ptr<NParticle> m_particle;
};

} // namespace kst
