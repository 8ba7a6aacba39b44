#pragma once
// A slider: a ball picture that moves along a line of pixels and stands for a number variable. Every frame
// the ball goes where the value puts it; a drag assigns the value under the pointer through the ordinary
// assignment, so a setting variable reaches the settings file. Drawn without camera, blend or shader.
// The backlog's scroll bar stands for the backlog's scroll position instead, and a drag scrolls it.
#include <string>
#include <utility>

#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Sprite/sSprite.h"

namespace kst {

class NTrackbar : public NEntity {
public:
    // The backlog's scroll bar: its entity name and its bound name.
    static constexpr const wchar_t* kBacklogScrollbar = L"_*backlog_scrollbarBall";

    NTrackbar(std::wstring name, int layer);

    void Update() override;
    void Draw(int mainLine) override;
    sSprite* getCurActiveEntity() override;
    sSprite* pushGetNewActiveEntity(int line) override;
    void popNewestState() override { m_ballStates.popLast(); }
    int getCreatedLineNo() override { return m_ballStates.firstKey(); }

    void setTrackVarName(std::wstring name) { m_trackVarName = std::move(name); }
    const std::wstring& getTrackVarName() const { return m_trackVarName; }
    void setValueRange(int low, int high) { m_valueRange = {low, high}; }
    void setHorizontalRange(int minimum, int maximum);
    void setVerticalRange(int minimum, int maximum);
    std::pair<int, int> getBallRange() const { return m_ballRange; }
    std::pair<int, int> getValueRange() const { return m_valueRange; }
    bool isHorizontal() const { return m_horizontal; }

    void updateBallFromTrackVar();
    // Follows the pointer (scene coordinates of the window's view) and assigns the value there.
    void dragBall();
    void dragBallTo(sf::Vector2f pointer);

    bool isBacklogScrollbar() const { return getName() == kBacklogScrollbar; }
    LineStateMap<sSprite>& getBallStates() { return m_ballStates; }

private:
    // The value range's position of a ratio 0..1 along the ball range, and back.
    double ratioOfValue(double value) const;
    int valueOfRatio(double ratio) const;
    double currentRatio() const;
    float ballCoordinate(const sSprite& ball) const;
    void placeBallAt(sSprite& ball, float coordinate);
    void scrollBacklogTo(double ratio, bool towardsTheEnd);
    bool hiddenWithBacklog() const;

    LineStateMap<sSprite> m_ballStates{sSprite()};
    std::pair<int, int> m_ballRange{-1, -1};
    bool m_horizontal = true;
    std::wstring m_trackVarName;
    std::pair<int, int> m_valueRange{-1, -1};
    // Conditions that last for many frames are logged when they start, not every frame.
    bool m_reportedOutOfRange = false;
    bool m_reportedMissingVar = false;
};

} // namespace kst
