#pragma once
// Base of every scene object. An entity never removes itself: it sets its dead flag and the object
// manager buries it.
#include <memory>
#include <string>

#include "80.Obj/Entity/LineStateMap.h"
#include "80.Obj/Entity/NType.h"

namespace sf {
class RenderTarget;
}

namespace kst {

class NEntity : public std::enable_shared_from_this<NEntity> {
public:
    NEntity(NType type, std::wstring name);
    virtual ~NEntity() = default;

    virtual void Update() {}
    virtual void Draw(sf::RenderTarget&) {}

    NType getType() const { return m_type; }
    const std::wstring& getName() const { return m_name; }

    bool isDead() { return m_dead.getCurrent(); }
    void setDead(bool dead) { m_dead.push(dead); }
    // Whether any tween is recorded for this entity; none is until entities keep their tween history.
    bool hasTweens() const { return false; }

private:
    NType m_type;
    std::wstring m_name;
    LineStateMap<bool> m_dead{false};
};

} // namespace kst
