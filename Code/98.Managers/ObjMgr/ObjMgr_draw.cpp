// Drawing the scene: entities in layer order, their render states, shader effects and the mouse cursor.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Shader.hpp>
#include <SFML/Window/Mouse.hpp>

#include "80.Obj/Entity/EntityRenderStates.h"
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/NSprite.h"
#include "80.Obj/Sprite/sSprite.h"
#include "80.Obj/Text/NBacklog.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ObjMgr/RegistryVisit.h"
#include "98.Managers/ObjMgr/ShaderTextures.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/ShaderMgr.h"
#include "Resources/Texture.h"

namespace kst {

namespace {

const wchar_t kBacklogScrollbarBall[] = L"_*backlog_scrollbarBall";

bool skippingText() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->TextReadMethod == 2;
}

bool boundingBoxesShown() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->editorSwitches.boundingBoxes;
}

// A save's thumbnail shows the game's scene: no menus ("^"), no overlays ("~"), nothing unnamed and
// nothing of the message-box script that asked the question.
bool leftOutOfScreenshot(const NEntity& entity) {
    const std::wstring& name = entity.getName();
    return name.empty() || name[0] == L'^' || name[0] == L'~' ||
           entity.getCreatorScriptType() == ScriptType::MSGBOX;
}

void drawForScreenshot(NEntity& entity, int mainLine) {
    if (leftOutOfScreenshot(entity)) {
        LogMgr::GetInstance()->Print(L"NOT SAVING IN SS: %s\n", entity.getName());
        return;
    }
    entity.Draw(mainLine);
}

// The backlog is drawn in the place of its text box, and only while it is shown.
void drawInScene(NEntity& entity, int mainLine, bool backlogShown, Entities& entities) {
    if (entity.getType() == NType::SYS_BACKLOG_TEXTBOX) {
        if (backlogShown && entities.pBacklog) {
            auto backlog = entities.pBacklog;
            backlog->Draw(mainLine);
        }
        return;
    }
    if (!backlogShown && entity.getName() == kBacklogScrollbarBall) {
        return;
    }
    entity.Draw(mainLine);
}

void drawEditorPreview() {
    auto preview = Core::CoreVars()->addCgEntity;
    if (!preview) {
        return;
    }
    if (sSprite* state = preview->getCurActiveEntity()) {
        CObjMgr::GetInstance()->DrawSprite(*state, *preview);
    }
}

// The system cursor is shown or hidden only when that changes: each change is a request to the display.
void showSystemCursor(sf::RenderWindow& window, bool visible) {
    static const sf::RenderWindow* lastWindow = nullptr;
    static bool lastVisible = true;
    if (lastWindow == &window && lastVisible == visible) {
        return;
    }
    window.setMouseCursorVisible(visible);
    lastWindow = &window;
    lastVisible = visible;
}

void drawMouseCursor(SysVars& sysVars, Entities& entities, int mainLine) {
    sf::RenderWindow& window = *Core::pRenderWindow;
    const std::wstring& image = sysVars.mouseCursorImage.getCurrent();
    if (image.empty() || !entities.mouseCursor) {
        showSystemCursor(window, true);
        return;
    }
    auto cursor = entities.mouseCursor;
    sSprite* state = cursor->getCurActiveEntity();
    if (!state) {
        return;
    }
    showSystemCursor(window, false);
    const sf::Vector2f mouse = window.mapPixelToCoords(sf::Mouse::getPosition(window));
    const sf::IntRect rect = state->getTextureRect();
    state->setPosition(mouse.x - static_cast<float>(rect.width / 2),
                       mouse.y - static_cast<float>(rect.height / 2));
    cursor->NSprite::Update();
    cursor->Draw(mainLine);
}

// The pool's pictures are switched by `imageDefaultQuality`, but a fitted background or a mirrored
// picture is a texture of its own that kept the smoothing of the moment it was made. Every picture shows
// the quality of the line it is drawn at; a texture that already has it is not touched.
void followImageQuality(const sSprite& state) {
    if (const auto& texture = state.getTexture()) {
        texture->setSmooth(SysVars::ImageDefaultQuality() == 1);
    }
}

const sf::Texture* drawnTexture(NEntity& entity) {
    sSprite* state = entity.getCurActiveEntity();
    return state ? state->getTexture().get() : nullptr;
}

// The image an animation of that name starts with: its first token that is neither a number nor a
// frame count ("x" …).
std::wstring animationImage(const std::wstring& token) {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return token;
    }
    const AnimationTable& animations = sysVars->animations.getCurrent();
    auto animation = animations.find(token);
    if (animation == animations.end()) {
        return token;
    }
    for (const auto& definition : animation->second) {
        if (!definition.empty() && definition[0] != L'x' && !NHelper::areNumbers(definition)) {
            return definition;
        }
    }
    return L"";
}

bool isMaskedFade(const std::wstring& shader) {
    return shader == L"qv_fadein_alpha" || shader == L"qv_fadeout_alpha";
}

// Sets the shader's uniforms for the entity's current effect; null when it has none or its shader
// was never loaded, and the entity is drawn plainly.
sf::Shader* shaderForEffect(NEntity& entity) {
    const ShaderEffect* effect = entity.getCurrentShaderEffect();
    if (!effect) {
        return nullptr;
    }
    auto shader = CShaderMgr::GetInstance()->getShader(effect->shaderName);
    if (!shader) {
        return nullptr;
    }
    const float duration = entity.getShaderDuration();
    const float elapsed = skippingText() ? duration : entity.getShaderElapsedMs();
    const float fraction = duration > 0.0f ? std::min(1.0f, elapsed / duration) : 1.0f;
    shader->setUniform("time_passed_fraction", fraction);
    shader->setUniform("texture", sf::Shader::CurrentTexture);
    if (isMaskedFade(effect->shaderName)) {
        // The screen transition draws through the same program with a soft edge; an entity's masked fade
        // keeps its hard edge whether or not a transition ran before.
        shader->setUniform("vague", 0.0f);
    }
    if (const sf::Texture* texture = drawnTexture(entity)) {
        shader->setUniform("texture_scale", storedTextureScale(*texture));
    }
    ApplyShaderVars(*shader, effect->variables);
    if (elapsed >= duration) {
        entity.finishShaderTimer();
    }
    // The shader manager keeps the shader for the engine's life.
    return shader.get();
}

} // namespace

void CObjMgr::DrawEntities() {
    auto* sysVars = Core::SysVars();
    if (!sysVars || !Core::pRenderWindow) {
        return;
    }
    auto& entities = *Core::Entities();
    const int mainLine = Core::getMainParserLine();
    const bool screenshot = Core::CoreVars()->engineState == EngineState::ENGINE_SCREENSHOT;
    const bool backlogShown = sysVars->backlogShown.getCurrent();
    visitRegistered(entities, [&](NEntity& entity) {
        if (entity.isDead()) {
            return;
        }
        if (screenshot) {
            drawForScreenshot(entity, mainLine);
        } else {
            drawInScene(entity, mainLine, backlogShown, entities);
        }
    });
    drawEditorPreview();
    drawMouseCursor(*sysVars, entities, mainLine);
}

bool CObjMgr::SceneAnimates() {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return false;
    }
    if (!sysVars->screenTransition.maskImage.empty()) {
        return true;
    }
    auto& entities = *Core::Entities();
    bool animates = false;
    visitRegistered(entities, [&](NEntity& entity) {
        animates = animates || (!entity.isDead() && entity.animatesEveryFrame());
    });
    auto animating = [](const std::shared_ptr<NEntity>& entity) {
        return entity && entity->animatesEveryFrame();
    };
    const bool backlogShown = sysVars->backlogShown.getCurrent();
    return animates || animating(entities.pCamera) || (backlogShown && animating(entities.pBacklog)) ||
           animating(Core::CoreVars()->addCgEntity) || animating(entities.mouseCursor);
}

void CObjMgr::DrawSprite(const sSprite& state, NEntity& entity) {
    if (!Core::pRenderWindow) {
        return;
    }
    Core::ActivateRenderWindow();
    followImageQuality(state);
    if (boundingBoxesShown()) {
        // The box shows where the picture lies, unrotated, so that rotation can be judged against it.
        const sf::IntRect rect = state.getTextureRect();
        sf::RectangleShape box(sf::Vector2f(static_cast<float>(std::abs(rect.width)),
                                            static_cast<float>(std::abs(rect.height))));
        box.setOrigin(state.getOrigin());
        box.setPosition(state.getPosition());
        box.setScale(state.getScale());
        box.setFillColor(sf::Color::Transparent);
        box.setOutlineColor(sf::Color(255, 0, 0, 255));
        box.setOutlineThickness(-4.0f);
        drawEntityDrawable(box, entity);
    }
    drawEntityDrawable(state, entity);
}

void drawEntityDrawable(const sf::Drawable& drawable, NEntity& entity) {
    if (!Core::pRenderWindow) {
        return;
    }
    sf::RenderStates states = entityRenderStates(entity);
    if (sf::Shader* shader = shaderForEffect(entity)) {
        states.shader = shader;
    }
    Core::pRenderWindow->draw(drawable, states);
}

void ApplyShaderVars(sf::Shader& shader, const std::vector<std::wstring>& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::wstring& token = tokens[i];
        const std::string uniform = "var" + std::to_string(i);
        double number = 0.0;
        if (NHelper::areNumbers(token) && NHelper::parseDouble(token, number)) {
            shader.setUniform(uniform, static_cast<float>(number));
            continue;
        }
        bool newFailure = false;
        auto texture = shaderImage(animationImage(token), newFailure);
        if (!texture) {
            if (newFailure) {
                LogMgr::GetInstance()->Print(L"ERROR. (ApplyShaderVars) texture does not exist:%s \n", token);
            }
            return;
        }
        shader.setUniform(uniform + "_scale", storedTextureScale(*texture));
        bindShaderTexture(shader, uniform, std::move(texture));
    }
}

} // namespace kst
