/*
 * Shows a still image or steps through the frames of an animation, both through the sf::Sprite
 * base. loadTextureFromFile looks the name up in the animation table first; a match is parsed by
 * loadAnimation into m_anim_vec, and any other name is loaded as an image. In game mode
 * stepAnimationAt then has UpdateAnimation pick the next frame once the current one's time is up,
 * and showFrame swaps the texture. The frame index, direction and start time carry the position
 * from one call to the next.
 */
#include "80.Obj/Sprite/sSprite.h"

#include <algorithm>

#include <SFML/Graphics/RenderWindow.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "Utility/NHelper.h"

namespace kst {

namespace {

const std::wstring kImages = RES_IMAGES.first;

// "Images/" + name through the texture pool; false (the pool has logged why) with an empty handle.
bool loadPoolTexture(const std::wstring& path, std::shared_ptr<Texture>& handle) {
    handle.reset();
    return Core::texturePool && Core::texturePool->getNewResource(handle, path, false);
}

// Null when there are no system variables; the caller then treats each name as a plain image.
const AnimationTable* currentAnimations() {
    auto* sysVars = Core::SysVars();
    return sysVars ? &sysVars->animations.getCurrent(true) : nullptr;
}

bool isNumber(const std::wstring& token, double& value) {
    return NHelper::parseDouble(token, value);
}

// "x" followed by a number: the loop count of a definition.
bool readLoopCount(const std::wstring& token, int& count) {
    double value = 0.0;
    // "x3" is a count of 3, while "x" alone and "xray" are refused, so an image with such a name
    // is still read as a frame.
    if (token.size() < 2 || token[0] != L'x' || !isNumber(token.substr(1), value)) {
        return false;
    }
    return NHelper::parseInt(token.substr(1), count);
}

int readAnimMode(const std::wstring& name, const std::wstring& token) {
    int mode = ANIM_ONCE;
    if (NHelper::parseInt(token, mode) && mode >= ANIM_ONCE && mode <= ANIM_BACK_AND_FORTH) {
        return mode;
    }
    // Any other mode would step past the last frame; it plays once instead.
    LogMgr::GetInstance()->Print(L"WARNING. animation:%s has an unknown mode:%s, played once \n", name,
                                 token);
    return ANIM_ONCE;
}

} // namespace

// On failure the previous texture and animation stay in place, since nothing is changed until the
// new picture has loaded.
bool sSprite::loadTextureFromFile(const std::wstring& name, bool fit) {
    const AnimationTable* animations = currentAnimations();
    if (name.empty()) {
        return false;
    }
    std::shared_ptr<Texture> image;
    if (animations && animations->count(name)) {
        if (!loadAnimation(name, animations->at(name))) {
            return false;
        }
        image = m_anim_vec.front().texture;
    } else {
        if (!loadPoolTexture(kImages + name, image)) {
            LogMgr::GetInstance()->Print(L"ERROR. texture does not exist:%s \n", name);
            return false;
        }
        m_anim_vec.clear();
        // A still image replaces the animation, so the state names the image and no longer animates.
        m_animName.clear();
        m_animTokens.clear();
    }
    // Set before fitting, because fitToWindow reads m_texture and may replace it; the call after
    // it passes on whichever texture resulted.
    m_texture = image;
    if (fit) {
        fitToWindow();
    }
    setTexture(m_texture);
    return true;
}

// Builds the frames first and changes the state only when every frame loaded.
bool sSprite::loadAnimation(const std::wstring& name, const std::vector<std::wstring>& definition) {
    if (definition.empty()) {
        ReportFailedCheck("m_anim_vec.size() > 0", __FILE__, __LINE__, "loadTextureFromFile");
        return false;
    }
    // A definition is a mode, an optional count such as "x2", then image names and durations in
    // milliseconds.
    int mode = readAnimMode(name, definition[0]);
    std::size_t firstFrame = 1;
    // Without a count token the present loop count and counter carry over.
    int loopCount = m_loopCount;
    int loopCounter = m_loopCounter;
    if (definition.size() > 1 && readLoopCount(definition[1], loopCount)) {
        loopCounter = 0;
        firstFrame = 2;
    }
    std::vector<AnimFrame> frames;
    // A frame without a duration takes the last one given. The tokens a, 100, b, 0, c give all
    // three frames 100 ms: a gets it from the number after it, b starts with it and the 0 repeats
    // it, and c inherits it.
    int remembered = 0;
    for (std::size_t i = firstFrame; i < definition.size(); ++i) {
        const std::wstring& token = definition[i];
        double value = 0.0;
        if (!isNumber(token, value)) {
            AnimFrame frame{token, remembered, nullptr, false};
            if (!loadPoolTexture(kImages + token, frame.texture)) {
                LogMgr::GetInstance()->Print(L"ERROR. animation texture does not exist:%s \n",
                                             kImages + token);
                return false;
            }
            frames.push_back(std::move(frame));
        } else if (value > 0.0) {
            // A duration before the first frame is the one the first frames start with.
            remembered = static_cast<int>(value);
            if (!frames.empty()) {
                frames.back().durationMs = remembered;
            }
        } else if (!frames.empty()) {
            frames.back().durationMs = remembered;
        }
    }
    if (frames.empty()) {
        ReportFailedCheck("m_anim_vec.size() > 0", __FILE__, __LINE__, "loadTextureFromFile");
        return false;
    }
    m_animName = name;
    m_animTokens = definition;
    m_animMode = mode;
    m_loopCount = loopCount;
    m_loopCounter = loopCounter;
    m_anim_vec = std::move(frames);
    m_frameDuration = m_anim_vec.front().durationMs;
    m_frameIndex = 0;
    m_forward = true;
    m_frameStart = Clock::now();
    return true;
}

void sSprite::setTexture(std::shared_ptr<Texture> texture, bool resetRect) {
    m_texture = std::move(texture);
    if (m_texture) {
        // sf::Sprite stores only a pointer to the texture, so m_texture has to keep it alive.
        sf::Sprite::setTexture(*m_texture, resetRect);
    }
}

// Resamples the picture to the view's size, so 1920x1080 in a 1280x720 view becomes 1280x720. The
// result goes into a new texture, since other holders of the old one must not see it change.
void sSprite::fitToWindow() {
    if (!m_texture || !Core::pRenderWindow) {
        return;
    }
    sf::Vector2f target = Core::pRenderWindow->getView().getSize();
    sf::Vector2u imageSize = m_texture->getSize();
    if (imageSize.x == 0 || imageSize.y == 0) {
        return;
    }
    // NSprite::Update asks for this on each editor update of a background; once the sizes match,
    // the costly copy from the graphics card is skipped.
    if (target.x / static_cast<float>(imageSize.x) == 1.0f &&
        target.y / static_cast<float>(imageSize.y) == 1.0f) {
        return;
    }
    sf::Image source = m_texture->copyToImage();
    sf::Image fitted;
    fitted.create(static_cast<unsigned>(target.x), static_cast<unsigned>(target.y), sf::Color(0, 0, 0, 255));
    NHelper::resizeImageNearest(source, fitted);
    // A texture of its own, with the old one's key, stream and smoothing.
    auto made = std::make_shared<Texture>(*m_texture);
    // If the new texture cannot be created, the unfitted one stays in use.
    if (made->loadFromImage(fitted)) {
        setTexture(std::move(made));
    }
}

void sSprite::stepAnimationAt(Clock::time_point now) {
    if (Core::isGameMode() && m_anim_vec.size() > 1) {
        UpdateAnimation(now);
    }
}

// Counts one finished pass and returns true on the last. With a count of 2 the first end gives 1
// and the animation goes on; the second gives 2, and the index returns to the frame on show, where
// it stays.
bool sSprite::countLoopEnd(int shownIndex) {
    ++m_loopCounter;
    if (m_loopCounter != m_loopCount) {
        return false;
    }
    m_frameIndex = shownIndex;
    return true;
}

void sSprite::UpdateAnimation(Clock::time_point now) {
    const int frameCount = static_cast<int>(m_anim_vec.size());
    // A count of -1 repeats without end; otherwise an animation that has used up its passes holds
    // its frame.
    if (frameCount == 0 || (m_loopCount != -1 && m_loopCounter == m_loopCount)) {
        return;
    }
    auto shownMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_frameStart).count();
    // At most one frame is advanced per call, because showFrame restarts the time from now: with
    // 100 ms frames, a call after 350 ms moves on by one, not three.
    if (shownMs < m_frameDuration) {
        return;
    }
    const int shown = std::clamp(m_frameIndex, 0, frameCount - 1);
    m_frameIndex = shown + (m_forward ? 1 : -1);
    if (m_frameIndex < 0) {
        if (m_loopCount != -1 && m_animMode == ANIM_BACK_AND_FORTH && countLoopEnd(shown)) {
            return;
        }
        // Turning at the start goes to the second frame, as the first was just shown: three frames
        // run 0, 1, 2, 1, 0, 1.
        m_frameIndex = frameCount >= 2 ? 1 : 0;
        m_forward = true;
    }
    if (m_frameIndex >= frameCount) {
        if (m_loopCount != -1 && m_animMode == ANIM_LOOP && countLoopEnd(shown)) {
            return;
        }
        if (m_animMode == ANIM_LOOP) {
            m_frameIndex = 0;
        } else if (m_animMode == ANIM_BACK_AND_FORTH) {
            // Likewise at the end: with three frames the index reaches 3 and turns back to 1, so
            // frame 2 is not shown twice.
            m_frameIndex = std::max(frameCount - 2, 0);
            m_forward = false;
        } else {
            m_frameIndex = 0;
            KST_CHECK(m_anim_vec.front().texture != nullptr);
            if (m_anim_vec.front().texture) {
                sf::Sprite::setTexture(*m_anim_vec.front().texture, false);
            }
            // An animation played once returns to its first picture; with no frames left, later
            // steps do nothing.
            m_anim_vec.clear();
            return;
        }
    }
    showFrame(m_anim_vec[static_cast<std::size_t>(m_frameIndex)], now);
}

void sSprite::showFrame(AnimFrame& frame, Clock::time_point now) {
    if (!frame.texture) {
        if (frame.missing) {
            return;
        }
        if (!loadPoolTexture(kImages + frame.imageName, frame.texture)) {
            // Remembered so that the pool is not asked, nor the error logged, on each pass. The
            // old picture stays, and as its start time is unchanged, the next step moves on
            // without a wait.
            frame.missing = true;
            LogMgr::GetInstance()->Print(L"ERROR. animation texture does not exist:%s \n",
                                         kImages + frame.imageName);
            return;
        }
    }
    sf::Sprite::setTexture(*frame.texture, false);
    m_frameDuration = frame.durationMs;
    m_frameStart = now;
}

void sSprite::restartAnimation() {
    // Covers still images and also a play-once animation that has ended, whose frames are gone.
    if (m_anim_vec.empty()) {
        return;
    }
    m_frameIndex = 0;
    if (m_anim_vec.front().texture) {
        sf::Sprite::setTexture(*m_anim_vec.front().texture, false);
    }
    m_frameStart = Clock::now();
}

std::wstring sSprite::getFilename() const {
    if (isAnimated()) {
        // The name from the animation table, not a frame's image, so loadTextureFromFile can find
        // the animation again.
        return m_animName;
    }
    return m_texture ? m_texture->getFilename() : std::wstring();
}

} // namespace kst
