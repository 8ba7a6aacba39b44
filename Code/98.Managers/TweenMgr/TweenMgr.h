#pragma once
// Steps and finishes the tweens that entities record, applies a tween's value at a time, finds the
// transformable a tween moves, and holds the loop settings the `loop` command hands to the tweens of the
// command it runs.
#include <memory>
#include <vector>

#include <SFML/System/Vector2.hpp>

#include "98.Managers/TweenMgr/Tween.h"
#include "Utility/NHelper.h"

namespace sf {
class Transformable;
}

namespace kst {

template <class T> class Singleton;
class NEntity;

class CTweenMgr {
public:
    static CTweenMgr* GetInstance();

    // Advances one tween of the entity's history (key: its history key); true when it has finished or,
    // being cancelled, is to leave the history.
    bool execTween(NEntity* entity, Tween& tween, int key);
    // Sets the entity's property to the tween's value `timeMs` into its run (skipping: its end value).
    void applyTween(NEntity* entity, const Tween& tween, double timeMs);
    // The easing curve of kind 1-19 (other kinds are linear): t elapsed, b start, c change, d duration.
    static double easeValue(int kind, double t, double b, double c, double d);

    sf::Transformable* getTransformable(NEntity* entity);
    // The transformable of a new per-line state for the main parser's current line.
    sf::Transformable* pushGetTransformable(NEntity* entity);
    // Moves the origin to the point without moving the object, however it is scaled and rotated.
    static void setOriginKeepPosition(sf::Transformable* transformable, sf::Vector2f point);
    // Puts the origin of the entity's current transformable at the centre of the entity's size.
    std::vector<sf::Transformable*> centreOrigin(NEntity* entity);
    // Values as a save keeps them, set at once.
    void setEntityValues(NEntity* entity, TweenType type, const Tween::Values& values);

    // The targets of a command from token 1 on: a token ending in "," or U+3001 continues the list.
    // `count` is the number of target tokens; a name that matches nothing leaves a null target.
    std::vector<std::shared_ptr<NEntity>> getTweenEntitiesFull(const TokenList& tokens, int& count);
    // Start values for a new tween of the type. A colour command cancels a running fade to alpha 0 (it
    // leaves the history); the editor starts a line shown again from the values its first run started at.
    Tween::Values getInitVals(NEntity* entity, TweenType type);

    // While one lives, every command's target list names this entity alone, whatever its tokens say: a
    // replayed command acts on the entity it is replayed for, never on what its names match now.
    class TargetOverride {
    public:
        explicit TargetOverride(std::shared_ptr<NEntity> entity);
        ~TargetOverride();
        TargetOverride(const TargetOverride&) = delete;
        TargetOverride& operator=(const TargetOverride&) = delete;

    private:
        std::shared_ptr<NEntity> m_previous;
    };

    void setLoopSettings(int loopType, int loopCount);
    // Gives the tween the pending loop settings and the command line that made it (saves replay it).
    void applyLoopSettings(Tween& tween);
    int getPendingLoopType() const { return m_loopType; }
    int getPendingLoopCount() const { return m_loopCount; }

private:
    friend class Singleton<CTweenMgr>;
    CTweenMgr() = default;

    void finishShaderTransition(NEntity* entity);

    int m_loopType = -1;
    int m_loopCount = -1;
    std::shared_ptr<NEntity> m_targetOverride;
};

} // namespace kst
