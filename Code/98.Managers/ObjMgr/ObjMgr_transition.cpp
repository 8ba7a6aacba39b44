// The screen transition of `screenIn` and `screenOut`: the scene just drawn, shown or hidden through a
// grey-scale mask in the order of the mask's brightness.
#include <chrono>
#include <memory>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Shader.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ObjMgr/ShaderTextures.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Resources/ResourcePool.h"
#include "Resources/ShaderMgr.h"
#include "Resources/Texture.h"

namespace kst {

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kSoftEdge = 0.1f;

// The one transition that can run at a time.
struct TransitionRun {
    Clock::time_point start{};
    std::wstring maskName;
    std::shared_ptr<Texture> mask;
    bool maskMissing = false; // not read again every frame; the next command tries again
    sf::Texture sceneCopy;    // reused from frame to frame while the window keeps its size
};

TransitionRun& transitionRun() {
    static TransitionRun run;
    return run;
}

// The pool reports a mask that does not load, once.
bool loadMask(TransitionRun& run, const std::wstring& maskName) {
    if (run.maskName == maskName && (run.mask || run.maskMissing)) {
        return run.mask != nullptr;
    }
    run.mask.reset();
    run.maskName = maskName;
    run.maskMissing = !Core::texturePool ||
                      !Core::texturePool->getNewResource(run.mask, std::wstring(RES_IMAGES.first) + maskName,
                                                         false, FailureReport::OncePerOccurrence);
    return !run.maskMissing;
}

bool copyScene(TransitionRun& run, sf::RenderWindow& window) {
    const sf::Vector2u size = window.getSize();
    if (run.sceneCopy.getSize() != size && !run.sceneCopy.create(size.x, size.y)) {
        return false;
    }
    run.sceneCopy.update(window);
    return true;
}

sf::Sprite viewFilling(const sf::Texture& texture, const sf::View& view) {
    sf::Sprite sprite(texture);
    const sf::Vector2f viewSize = view.getSize();
    const sf::Vector2u textureSize = texture.getSize();
    const sf::Vector2f scale(viewSize.x / static_cast<float>(textureSize.x),
                             viewSize.y / static_cast<float>(textureSize.y));
    if (scale.x != 1.0f || scale.y != 1.0f) {
        sprite.setScale(scale);
    }
    sprite.setPosition(view.getCenter() - viewSize / 2.0f);
    return sprite;
}

void drawTransitionFrame(TransitionRun& run, SysVars& sysVars, float fraction) {
    sf::RenderWindow& window = *Core::pRenderWindow;
    if (!copyScene(run, window)) {
        return;
    }
    const sf::Sprite scene = viewFilling(run.sceneCopy, window.getView());
    sf::RenderStates states = sf::RenderStates::Default;
    const auto& transition = sysVars.screenTransition;
    auto shader =
        CShaderMgr::GetInstance()->getShader(transition.fadeIn ? L"qv_fadein_alpha" : L"qv_fadeout_alpha");
    if (shader) {
        shader->setUniform("time_passed_fraction", fraction);
        shader->setUniform("vague", kSoftEdge);
        shader->setUniform("texture", sf::Shader::CurrentTexture);
        shader->setUniform("texture_scale", storedTextureScale(run.sceneCopy));
        shader->setUniform("var0_scale", storedTextureScale(*run.mask));
        bindShaderTexture(*shader, "var0", run.mask);
        states.shader = shader.get();
    }
    window.clear(sysVars.clearColour.getCurrent());
    window.draw(scene, states);
}

// The parser the command stopped goes on, whichever is current now: a sub-script that started the
// transition may still be running, and the main parser would then stand still for good.
void releaseStoppedParser(ScreenTransition& transition) {
    auto parser = transition.stoppedParser.lock();
    transition.stoppedParser.reset();
    if (!parser && ParserMgr::GetInstance()->getParserCount() > 0) {
        parser = ParserMgr::GetInstance()->MainParser(); // the command stops the main parser
    }
    if (parser && !parser->isRemovedFromStack() && parser->getParserState() == ParserState::PARSE_STOP) {
        parser->setParserState(ParserState::PARSE_CONT);
    }
}

// Without its mask the transition cannot be drawn: it ends at once instead of leaving the screen black
// and the script stopped. The fade of the entities goes on by itself.
void abandonTransition(TransitionRun& run, SysVars& sysVars) {
    sysVars.screenTransition.maskImage.clear();
    run.maskName.clear();
    releaseStoppedParser(sysVars.screenTransition);
}

void finishTransition(TransitionRun& run, SysVars& sysVars) {
    ScreenTransition& transition = sysVars.screenTransition;
    transition.maskImage.clear();
    run.mask.reset(); // the shader's binding still holds it until the next transition binds its own mask
    run.maskName.clear();
    if (!transition.fadeIn) {
        CObjMgr::GetInstance()->RemoveEntities();
        if (auto* current = Core::SysVars()) {
            Core::pRenderWindow->clear(current->clearColour.getCurrent());
        }
    }
    releaseStoppedParser(transition);
}

} // namespace

void CObjMgr::DrawScreenTransition() {
    auto* sysVars = Core::SysVars();
    if (!sysVars || !Core::pRenderWindow || sysVars->screenTransition.maskImage.empty()) {
        return;
    }
    ScreenTransition& transition = sysVars->screenTransition;
    TransitionRun& run = transitionRun();
    if (transition.restart) {
        run.start = Clock::now();
        run.maskMissing = false;
        run.maskName.clear();
        transition.restart = false;
    }
    if (!loadMask(run, transition.maskImage)) {
        abandonTransition(run, *sysVars);
        return;
    }
    const double duration = transition.durationMs;
    const double elapsed = sysVars->TextReadMethod == 2
                               ? duration
                               : std::chrono::duration<double, std::milli>(Clock::now() - run.start).count();
    if (elapsed < duration) {
        drawTransitionFrame(run, *sysVars, static_cast<float>(elapsed / duration));
    } else {
        finishTransition(run, *sysVars);
    }
}

} // namespace kst
