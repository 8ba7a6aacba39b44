#pragma once
// Steps and finishes the tweens that entities record, and finds the transformable a tween moves.
#include <memory>
#include <vector>

#include <SFML/System/Vector2.hpp>

#include "Utility/NHelper.h"

namespace sf {
class Transformable;
}

namespace kst {

template <class T> class Singleton;
class NEntity;
class Tween;

class CTweenMgr {
public:
    static CTweenMgr* GetInstance();

    // Advances one tween of the entity's history (key: its history key); true when it has finished.
    bool execTween(NEntity* entity, Tween& tween, int key);

    sf::Transformable* getTransformable(NEntity* entity);
    // The transformable of a new per-line state for the main parser's current line.
    sf::Transformable* pushGetTransformable(NEntity* entity);
    // Moves the origin to the point without moving the object: the position follows by the offset.
    static void setOriginKeepPosition(sf::Transformable* transformable, sf::Vector2f point);
    // Puts the origin of the entity's current picture (or of the camera's view) at its centre.
    std::vector<sf::Transformable*> centreOrigin(NEntity* entity);
    // The targets of a command from token 1 on: a token ending in "," or U+3001 continues the list.
    // `count` is the number of target tokens; a name that matches nothing leaves a null target.
    std::vector<std::shared_ptr<NEntity>> getTweenEntitiesFull(const TokenList& tokens, int& count);

private:
    friend class Singleton<CTweenMgr>;
    CTweenMgr() = default;

    void finishShaderTransition(NEntity* entity);
};

} // namespace kst
