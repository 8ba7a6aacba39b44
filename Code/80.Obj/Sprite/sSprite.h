#pragma once
// One per-line picture state: an SFML sprite with an optional frame animation, the parent it follows,
// the texture handle that keeps its image alive and the blend mode it is drawn with.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <SFML/Graphics/BlendMode.hpp>
#include <SFML/Graphics/Sprite.hpp>

namespace kst {

class Texture;

struct AnimFrame {
    std::wstring imageName;
    int durationMs = 0;
    std::shared_ptr<Texture> texture;
    bool missing = false; // its image failed to load once: skipped without trying (and logging) again
};

enum AnimMode : int {
    ANIM_ONCE = 0,          // plays to its end and stops on the first frame
    ANIM_LOOP = 1,          // after the last frame comes the first
    ANIM_BACK_AND_FORTH = 2 // turns at either end
};

class sSprite : public sf::Sprite {
public:
    using Clock = std::chrono::steady_clock;

    sSprite() = default;
    sSprite(const sSprite&) = default;
    sSprite& operator=(const sSprite&) = default;
    virtual ~sSprite() = default;

    // An image under "Images/", or an animation of the current animation table. On failure the state
    // keeps what it showed.
    bool loadTextureFromFile(const std::wstring& name, bool fitToWindow);
    // A picture of another size keeps the rectangle when resetRect is false (a button's thumbnail).
    void setTexture(std::shared_ptr<Texture> texture, bool resetRect = true);
    const std::shared_ptr<Texture>& getTexture() const { return m_texture; }
    // Stretches the image to the render window's view.
    void fitToWindow();

    // Game mode only: in the editor animations stand still on their current frame.
    virtual void stepAnimation() { stepAnimationAt(Clock::now()); }
    void stepAnimationAt(Clock::time_point now);
    void UpdateAnimation(Clock::time_point now);
    void restartAnimation();
    bool isAnimated() const { return m_animTokens.size() > 1; }
    std::wstring getFilename() const;

    void setParentName(const std::wstring& name) { m_parentName = name; }
    const std::wstring& getParentName() const { return m_parentName; }
    void setBlendMode(const sf::BlendMode& mode) { m_blendMode = mode; }
    const sf::BlendMode& getBlendMode() const { return m_blendMode; }
    void toggleInverseUpDown() { m_inverseUpDown = !m_inverseUpDown; }
    void toggleInverseLeftRight() { m_inverseLeftRight = !m_inverseLeftRight; }
    bool isInverseUpDown() const { return m_inverseUpDown; }
    bool isInverseLeftRight() const { return m_inverseLeftRight; }

    // ---- animation state ----
    const std::wstring& getAnimationName() const { return m_animName; }
    const std::vector<std::wstring>& getAnimationTokens() const { return m_animTokens; }
    const std::vector<AnimFrame>& getFrames() const { return m_anim_vec; }
    int getFrameIndex() const { return m_frameIndex; }
    int getAnimMode() const { return m_animMode; }
    int getLoopCount() const { return m_loopCount; }
    int getLoopCounter() const { return m_loopCounter; }
    Clock::time_point getFrameStart() const { return m_frameStart; }

private:
    bool loadAnimation(const std::wstring& name, const std::vector<std::wstring>& definition);
    // Stops a counted animation on the frame it shows; true when the count is now reached.
    bool countLoopEnd(int shownIndex);
    void showFrame(AnimFrame& frame, Clock::time_point now);

    std::wstring m_animName;
    std::vector<std::wstring> m_animTokens;
    Clock::time_point m_frameStart{};
    std::vector<AnimFrame> m_anim_vec;
    int m_loopCount = -1;
    int m_loopCounter = -1;
    int m_animMode = ANIM_ONCE;
    int m_frameDuration = -1;
    int m_frameIndex = -1;
    bool m_forward = true;
    bool m_inverseUpDown = false;
    bool m_inverseLeftRight = false;
    std::wstring m_parentName;
    std::shared_ptr<Texture> m_texture;
    sf::BlendMode m_blendMode = sf::BlendAlpha;
};

} // namespace kst
