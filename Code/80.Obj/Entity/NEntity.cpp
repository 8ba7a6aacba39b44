/*
 * Keeps what scene entities have in common: type, name, layer and death, tweens and shader
 * effects. In the editor Update first queues a layer correction and drops shader effects of later
 * lines; in both modes it then advances the tweens, which write into the state that the derived
 * class returns from getCurActiveEntity. Tweens and effects are keyed by script line, so going
 * back in the editor drops what later lines added. Changes call Core::markFrameChanged so that
 * they get drawn.
 */
#include "80.Obj/Entity/NEntity.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "80.Obj/Sprite/sSprite.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "97.CmdHandlers/RegistryIndex.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst {

namespace {

std::optional<ScriptType> currentScriptType() {
    if (!ParserMgr::HasInstance() || ParserMgr::GetInstance()->getParserCount() == 0) {
        return std::nullopt;
    }
    return ParserMgr::GetInstance()->CurParser()->getScriptType();
}

bool skippingText() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->TextReadMethod == 2;
}

// The registry's layer of the entity, -1 when it is not registered. Asked every frame in the editor,
// so an entity outside the registry is no failed check.
int registeredLayer(const NEntity& entity) {
    auto* entities = Core::Entities();
    if (!entities) {
        return -1;
    }
    const RegistryIndex::Lookup found = RegistryIndex::findEntity(*entities, entity);
    return found.entity ? found.layer : -1;
}

} // namespace

NEntity::NEntity(NType type, std::wstring name, int layer)
    : m_type(type), m_name(std::move(name)), m_creatorScriptType(currentScriptType()) {
    m_layers.push(layer);
    Core::markFrameChanged();
}

void NEntity::setNType(NType type) {
    m_type = type;
    Core::markFrameChanged();
}

void NEntity::setName(std::wstring name) {
    m_name = std::move(name);
    Core::markFrameChanged();
}

void NEntity::setInCamera(bool inCamera) {
    m_inCamera = inCamera;
    Core::markFrameChanged();
}

void NEntity::setLayer(int layer) {
    m_layers.push(layer);
    Core::markFrameChanged();
}

void NEntity::setDead(bool dead) {
    m_dead.push(dead);
    Core::markFrameChanged();
}

// A tween counts as running while it is in the map with a duration of 0 or more; a negative
// duration does not keep the frames coming.
bool NEntity::animatesEveryFrame() {
    if (m_type == NType::MOVIE || m_type == NType::PARTICLE) {
        return true;
    }
    const bool runningTween = std::any_of(m_tweens.begin(), m_tweens.end(),
                                          [](const auto& entry) { return entry.second.getDuration() >= 0.0; });
    // Running until a frame was drawn with the effect's end state (the drawing finishes the timer).
    const bool runningShader = getCurrentShaderEffect() && !m_shaderFinished;
    return runningTween || runningShader;
}

void NEntity::Update() {
    int mainLine = Core::getMainParserLine();
    if (!Core::isGameMode()) {
        queueLayerCorrection(mainLine);
        eraseShaderEffectsAfter(mainLine);
    }
    execTweens(mainLine);
}

// The `layer` command moves an entity in the registry at once, but its layer history is per line: when
// the editor shows another line, the registry is brought back into step through the line functions,
// never in the middle of the entity walk.
void NEntity::queueLayerCorrection(int mainLine) {
    if (m_layers.empty() || m_name.empty()) {
        return; // the layer command finds entities by name
    }
    const int recorded = m_layers.getCurrent();
    const int registered = registeredLayer(*this);
    if (recorded == -1 || registered == -1 || recorded == registered) {
        return;
    }
    // The weak pointer keeps a queued correction from holding a removed entity alive.
    std::weak_ptr<NEntity> self = weak_from_this();
    Core::AddLineFunction([self, mainLine, recorded, registered] {
        auto entity = self.lock();
        if (!entity || Core::isGameMode() || Core::getMainParserLine() < mainLine) {
            return;
        }
        CmdHandlers::ExecuteLayer({L"layer", entity->getName(), std::to_wstring(recorded)}, registered);
    });
}

void NEntity::Draw(int /*mainLine*/) {}

sSprite* NEntity::pushGetNewActiveEntity(int /*line*/) {
    return nullptr;
}

sf::Color NEntity::getColor() {
    if (auto* state = getCurActiveEntity()) {
        return state->getColor();
    }
    LogMgr::GetInstance()->Print(
        L"\n[NEntity::getColor] WARNING. trying to reference nullptr. name:%s \n (could "
        L"just be that entity has no getCurActiveEntity implmented) \n",
        m_name);
    return sf::Color(0, 0, 0, 0);
}

// Other types are ignored silently; a class that needs a colour for them overrides this, as
// NButton does.
void NEntity::setColor(const sf::Color& colour) {
    if (m_type != NType::CHARACTER && m_type != NType::BACKGROUND && m_type != NType::SYS_TRACKBAR) {
        return;
    }
    if (auto* state = getCurActiveEntity()) {
        state->setColor(colour);
        Core::markFrameChanged();
    }
}

bool NEntity::hasRemovingTween() const {
    return std::any_of(m_tweens.begin(), m_tweens.end(),
                       [](const auto& entry) { return entry.second.removesAtZeroAlpha(); });
}

void NEntity::addTween(Tween tween) {
    // With true, game mode takes the key after the last one, so tweens run side by side: after key
    // 41 comes 42. In the editor the key is the current line, and a second tween on that line
    // replaces the first.
    m_tweens.push(std::move(tween), true);
    Core::markFrameChanged();
    // Here the first step is taken at once instead of at the next Update.
    if (!Core::isGameMode() || skippingText()) {
        execTweens(Core::getMainParserLine());
    }
}

void NEntity::execTweens(int line) {
    bool editor = !Core::isGameMode();
    // Every step writes into the states, and so does the last one, after which the tween is gone.
    if (animatesEveryFrame()) {
        Core::markFrameChanged();
    }
    for (auto it = m_tweens.begin(); it != m_tweens.end();) {
        if (editor && line < it->first) {
            LogMgr::GetInstance()->Print(
                L"[NEntity::execTweens] editorline:%i < tweenExecLine:%i. name: %s \n", line, it->first,
                m_name);
            m_tweens.eraseFrom(it->first);
            return;
        }
        bool finished = CTweenMgr::GetInstance()->execTween(this, it->second, it->first);
        it = finished ? m_tweens.erase(it) : std::next(it);
    }
}

// All effects of an entity share one timer, which a new effect restarts with its own duration. In
// game mode the key after the last keeps the newest effect at the end of the map, where
// getCurrentShaderEffect looks.
void NEntity::pushShaderEffect(const std::wstring& shaderName, float durationMs,
                               const std::vector<std::wstring>& tokens) {
    int key = Core::getMainParserLine();
    if (Core::isGameMode() && !m_shaderEffects.empty()) {
        key = std::prev(m_shaderEffects.end())->first + 1;
    }
    m_shaderEffects[key] = ShaderEffect{shaderName, tokens};
    m_shaderDuration = durationMs;
    m_shaderStart = Clock::now();
    m_shaderFinished = false;
    Core::markFrameChanged();
}

// An entry with an empty name means no effect. It hides older entries without erasing them, so
// once the editor drops it the earlier effect is back.
const ShaderEffect* NEntity::getCurrentShaderEffect() const {
    if (m_shaderEffects.empty()) {
        return nullptr;
    }
    const ShaderEffect& newest = std::prev(m_shaderEffects.end())->second;
    return newest.shaderName.empty() ? nullptr : &newest;
}

// Capped at the duration: 800 ms into a 500 ms effect gives 500.
float NEntity::getShaderElapsedMs() const {
    auto elapsed = std::chrono::duration<float, std::milli>(Clock::now() - m_shaderStart).count();
    return std::min(elapsed, m_shaderDuration);
}

// getShaderElapsedMs does not look at the flag, so the start is also moved back by the full
// duration to make it report the end value.
void NEntity::finishShaderTimer() {
    m_shaderFinished = true;
    m_shaderStart = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<float, std::milli>(m_shaderDuration));
}

void NEntity::eraseShaderEffectsAfter(int line) {
    m_shaderEffects.erase(m_shaderEffects.upper_bound(line), m_shaderEffects.end());
}

std::wstring NEntity::getNTypeString(NType type) {
    static const std::array<const wchar_t*, 19> names = {L"undefined",
                                                         L"all",
                                                         L"character",
                                                         L"background",
                                                         L"textbox",
                                                         L"button",
                                                         L"sound_effect",
                                                         L"sound_voice",
                                                         L"sound_bgvoice",
                                                         L"movie",
                                                         L"particle",
                                                         L"sysButton",
                                                         L"sysTrackbar",
                                                         L"sysCamera",
                                                         L"sysBacklog",
                                                         L"sysBacklogTextbox",
                                                         L"sysBackgroundMusic",
                                                         L"sysMouseCursor",
                                                         L"variable"};
    // The type's number is the index, so the names must stay in the order of NType and a new type
    // needs its name here. Numbers from 19 up report a failed check.
    auto index = static_cast<std::size_t>(type);
    if (index >= names.size()) {
        ReportFailedCheck("false", __FILE__, __LINE__, "getNTypeString");
        return L"undefined";
    }
    return names[index];
}

} // namespace kst
