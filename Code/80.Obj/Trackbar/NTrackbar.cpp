/*
 * Keeps a ball sprite on a track in step with a number, in both directions, by way of a ratio
 * between 0 and 1. On update the ratio comes from the tracked variable or the backlog's scroll
 * position and sets the ball's coordinate. On a drag the pointer sets the ratio, which is written
 * back to the variable or the backlog. Drawing runs an update first, so the ball shows the current
 * value.
 */
#include "80.Obj/Trackbar/NTrackbar.h"

#include <algorithm>

#include <SFML/Graphics/RenderTarget.hpp>

#include "80.Obj/Text/NBacklog.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/NHelper.h"

namespace kst {

namespace {

// The pointer leads into the variable table, so it should not be kept across a call that changes
// variables. Null means that there are no system variables or no entry with that name.
const VarRecord* currentVariable(const std::wstring& name) {
    auto* sysVars = Core::SysVars();
    if (!sysVars) {
        return nullptr;
    }
    const VariableTable& table = sysVars->variables.getCurrent();
    auto found = table.find(name);
    return found == table.end() ? nullptr : &found->second;
}

bool isNumberRecord(const VarRecord& record) {
    return record.type == static_cast<std::uint8_t>(VarType::NUMBER);
}

} // namespace

NTrackbar::NTrackbar(std::wstring name, int layer) : NEntity(NType::SYS_TRACKBAR, std::move(name), layer) {
    // Gives the ball a first state, which the other methods fetch with getCurrent().
    m_ballStates.push(sSprite());
}

sSprite* NTrackbar::getCurActiveEntity() {
    return &m_ballStates.getCurrent();
}

sSprite* NTrackbar::pushGetNewActiveEntity(int /*line*/) {
    // The new state starts as a copy, so the ball keeps its texture and position until something
    // changes them.
    sSprite copy = m_ballStates.getCurrent();
    m_ballStates.push(std::move(copy));
    return &m_ballStates.getCurrent();
}

void NTrackbar::setHorizontalRange(int minimum, int maximum) {
    m_horizontal = true;
    m_ballRange = {minimum, maximum};
}

void NTrackbar::setVerticalRange(int minimum, int maximum) {
    m_horizontal = false;
    m_ballRange = {minimum, maximum};
}

// ratio = (value - lo) / (hi - lo): the low end of the range sits at the ratio 0 whatever its sign, and
// a range that runs high to low turns the bar around.
double NTrackbar::ratioOfValue(double value) const {
    // For the range 0 to 200 the value 50 gives 0.25, and for 200 to 0 it gives 0.75. A range
    // without extent gives 0 instead of dividing by zero. Values outside the range give ratios
    // outside 0 to 1, which updateBallFromTrackVar() reports and clamps.
    const auto [low, high] = m_valueRange;
    const int lo = std::min(low, high);
    const int hi = std::max(low, high);
    if (hi == lo) {
        return 0.0;
    }
    const double ratio = (value - lo) / static_cast<double>(hi - lo);
    return low <= high ? ratio : 1.0 - ratio;
}

int NTrackbar::valueOfRatio(double ratio) const {
    const auto [low, high] = m_valueRange;
    const int lo = std::min(low, high);
    const int hi = std::max(low, high);
    const double along = low <= high ? ratio : 1.0 - ratio;
    // The inverse of ratioOfValue(), except that the cast drops the fraction: on the range 0 to 3
    // the ratio 0.5 gives 1.
    return static_cast<int>(lo + (hi - lo) * along);
}

void NTrackbar::placeBallAt(sSprite& ball, float coordinate) {
    const sf::Vector2f position = ball.getPosition();
    const sf::Vector2f placed = m_horizontal ? sf::Vector2f(coordinate, position.y) : sf::Vector2f(position.x, coordinate);
    // The frame is marked as changed only on a real move, because this runs on each update even
    // when the value stays the same.
    if (placed != position) {
        ball.setPosition(placed);
        Core::markFrameChanged();
    }
}

// The backlog's scroll bar stands for the scroll position, any other bar for its variable.
double NTrackbar::currentRatio() const {
    if (isBacklogScrollbar()) {
        auto backlog = NBacklog::current();
        return backlog ? static_cast<double>(backlog->getScrollRatio()) : 0.0;
    }
    const VarRecord* variable = currentVariable(m_trackVarName);
    double value = 0.0;
    // A missing variable, one that is not a number and a literal that cannot be parsed all end at
    // the ratio 0.
    if (variable && isNumberRecord(*variable) && NHelper::parseDouble(variable->literal, value)) {
        return ratioOfValue(value);
    }
    return 0.0;
}

void NTrackbar::updateBallFromTrackVar() {
    double ratio = currentRatio();
    if (ratio < 0.0 || ratio > 1.0) {
        // The flag limits the message to one per stay outside the range; it is cleared once the
        // ratio is valid again.
        if (!m_reportedOutOfRange) {
            m_reportedOutOfRange = true;
            LogMgr::GetInstance()->Print(
                L"\nERROR: (NTrackbar:setTrackVarName) scaleVal:%f INVALID. trackVarName:%s \n", ratio,
                m_trackVarName);
        }
        ratio = std::clamp(ratio, 0.0, 1.0);
    } else {
        m_reportedOutOfRange = false;
    }
    const auto [minimum, maximum] = m_ballRange;
    // Works for a range in either direction: the ratio 0.25 gives 150 on 100 to 300 and 250 on 300
    // to 100.
    placeBallAt(m_ballStates.getCurrent(), static_cast<float>(minimum + (maximum - minimum) * ratio));
}

void NTrackbar::dragBall() {
    dragBallTo(InputMgr::getMouseWorldPosition());
}

void NTrackbar::dragBallTo(sf::Vector2f pointer) {
    const auto [minimum, maximum] = m_ballRange;
    // A track without length would make the ratio below divide by zero.
    if (maximum == minimum) {
        return;
    }
    sSprite& ball = m_ballStates.getCurrent();
    const sf::IntRect rect = ball.getTextureRect();
    const float along = m_horizontal ? pointer.x : pointer.y;
    const int halfBall = (m_horizontal ? rect.width : rect.height) / 2;
    // Past an end the ball stays at that end, so a quick drag still reaches the end value.
    const int low = std::min(minimum, maximum);
    const int high = std::max(minimum, maximum);
    // Half the ball is taken off so that its middle follows the pointer. On a track from 100 to
    // 300 with a ball 20 wide, the pointer at 210 gives 200 and the ratio 0.5. clamp() needs its
    // bounds in order, hence low and high, while the ratio uses the range as it was set, so a
    // reversed track also runs from 0 to 1.
    const int candidate = std::clamp(static_cast<int>(along) - halfBall, low, high);
    const double ratio = static_cast<double>(candidate - minimum) / (maximum - minimum);
    if (isBacklogScrollbar()) {
        // The direction comes from comparing the target with where the ball still stands.
        scrollBacklogTo(ratio, static_cast<float>(candidate) > ballCoordinate(ball));
        return;
    }
    const int value = valueOfRatio(ratio);

    const VarRecord* variable = currentVariable(m_trackVarName);
    if (!variable) {
        if (!m_reportedMissingVar) {
            m_reportedMissingVar = true;
            LogMgr::GetInstance()->Print(L"\n[] ERROR. variable:%s does not exist! \n\n", m_trackVarName);
        }
    } else {
        m_reportedMissingVar = false;
        // Setting the variable only when its text differs keeps a ball held still from running the
        // command again and again. Variables that are not numbers are never overwritten.
        if (isNumberRecord(*variable) && variable->literal != std::to_wstring(value)) {
            const auto range = static_cast<VarRange>(variable->range);
            CmdHandlers::ExecuteVarSet({L"var", m_trackVarName, L"=", std::to_wstring(value)}, range);
        }
    }
    // The ball follows the pointer for now; the next update places it by the stored whole number.
    // On a track from 0 to 200 with values 0 to 3, a drag to 100 stores 1, and the ball then goes
    // to about 66.7.
    placeBallAt(ball, static_cast<float>(candidate));
}

float NTrackbar::ballCoordinate(const sSprite& ball) const {
    return m_horizontal ? ball.getPosition().x : ball.getPosition().y;
}

// The ball is not moved here: the next update places it where the backlog's new window puts it.
void NTrackbar::scrollBacklogTo(double ratio, bool towardsTheEnd) {
    if (auto backlog = NBacklog::current()) {
        backlog->setScrollRatio(static_cast<float>(ratio), towardsTheEnd ? L"down" : L"up");
    }
}

bool NTrackbar::hiddenWithBacklog() const {
    return isBacklogScrollbar() && !NBacklog::isShown();
}

void NTrackbar::Update() {
    // Old ball states are trimmed outside game mode, even while the bar is hidden, since this
    // comes before the check for the backlog.
    if (!Core::isGameMode()) {
        m_ballStates.trim();
    }
    if (hiddenWithBacklog()) {
        return;
    }
    updateBallFromTrackVar();
    NEntity::Update();
}

void NTrackbar::Draw(int /*mainLine*/) {
    if (hiddenWithBacklog()) {
        return;
    }
    Update();
    // Fetched after Update(), which may trim the states and so must not run while a reference to
    // one is held.
    sSprite& ball = m_ballStates.getCurrent();
    sf::RenderTarget* target = Core::NRenderTarget();
    if (!ball.getTexture() || !target) {
        return;
    }
    Core::ActivateRenderWindow();
    target->draw(ball, sf::RenderStates::Default);
}

} // namespace kst
