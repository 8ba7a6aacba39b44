#pragma once
// Base of every scene object. An entity never removes itself: it sets its dead flag and the object
// manager buries it. Every setter here marks the frame changed, so the kinds built on it need not.
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SFML/Graphics/Color.hpp>

#include "80.Obj/Entity/LineStateMap.h"
#include "80.Obj/Entity/NType.h"
#include "80.Obj/Entity/ShaderEffect.h"
#include "98.Managers/TweenMgr/Tween.h"
#include "Script/ParserState.h"

namespace kst {

class sSprite;

class NEntity : public std::enable_shared_from_this<NEntity> {
public:
    using Clock = std::chrono::steady_clock;
    using ShaderEffectMap = std::map<int, ShaderEffect>;

    // Type 0, no name, empty histories and no creator script.
    NEntity() = default;
    // Records the layer for the current line, so that the first key is the line the entity was made at.
    NEntity(NType type, std::wstring name, int layer = -1);
    virtual ~NEntity() = default;

    virtual void Update();
    virtual void Draw(int mainLine);
    // The current picture state, for the kinds that have one.
    virtual sSprite* getCurActiveEntity() { return nullptr; }
    // A copy of the current state recorded for the line, to be changed by the caller.
    virtual sSprite* pushGetNewActiveEntity(int line);
    virtual void popNewestState() {}
    virtual int getCreatedLineNo() { return m_layers.firstKey(); }
    virtual std::wstring getScriptName() { return L""; }
    // Kinds that keep their colour elsewhere (text, sounds, movies, buttons) override these.
    virtual sf::Color getColor();
    virtual void setColor(const sf::Color& colour);

    NType getType() const { return m_type; }
    void setNType(NType type);
    const std::wstring& getName() const { return m_name; }
    void setName(std::wstring name);
    bool isInCamera() const { return m_inCamera; }
    void setInCamera(bool inCamera);
    std::optional<ScriptType> getCreatorScriptType() const { return m_creatorScriptType; }

    int getLayer() { return m_layers.getCurrent(); }
    void setLayer(int layer);
    bool isDead() { return m_dead.getCurrent(); }
    void setDead(bool dead);
    bool hasRemovingTween() const;
    bool isDeadOrRemoving() { return isDead() || hasRemovingTween(); }
    // Whether the entity's picture moves on by itself while nothing is set: an unfinished tween (tweens
    // write into the states directly), a running shader effect, or a kind that plays every frame.
    virtual bool animatesEveryFrame();

    // ---- tweens ----
    void addTween(Tween tween);
    void execTweens(int line);
    bool hasTweens() const { return !m_tweens.empty(); }
    // Stops every tween where it stands: no end values, no wait released.
    void clearTweens() { m_tweens.eraseFrom(std::numeric_limits<int>::min()); }
    LineStateMap<Tween>& getTweens() { return m_tweens; }

    // ---- shader effects ----
    void pushShaderEffect(const std::wstring& shaderName, float durationMs,
                          const std::vector<std::wstring>& tokens);
    // The effect drawn: the newest one, so that a later "none" switches an earlier effect off. Null when
    // there is none or the newest one is empty.
    const ShaderEffect* getCurrentShaderEffect() const;
    float getShaderElapsedMs() const;
    float getShaderDuration() const { return m_shaderDuration; }
    void finishShaderTimer();
    ShaderEffectMap& getShaderEffectMap() { return m_shaderEffects; }

    std::wstring getNTypeString() const { return getNTypeString(m_type); }
    static std::wstring getNTypeString(NType type);

private:
    void eraseShaderEffectsAfter(int line);
    void queueLayerCorrection(int mainLine);

    LineStateMap<Tween> m_tweens{Tween()};
    LineStateMap<int> m_layers{-1};
    NType m_type = NType::UNDEFINED;
    std::wstring m_name;
    bool m_inCamera = true;
    LineStateMap<bool> m_dead{false};
    ShaderEffectMap m_shaderEffects;
    float m_shaderDuration = 0.0f;
    Clock::time_point m_shaderStart{};
    bool m_shaderFinished = false;
    std::optional<ScriptType> m_creatorScriptType;
};

} // namespace kst
