/*
 * Ties an animation to the parser that was current when it was made, and keeps its start values
 * and loop count. A synchronous tween remembers the parser weakly together with its sync serial,
 * and belongsToWait needs both to match.
 */
#include "98.Managers/TweenMgr/Tween.h"

#include <utility>

#include "98.Managers/ParserMgr/ParserMgr.h"

namespace kst {

namespace {

constexpr int kEasingKinds = 19;

// Checks for the singleton and an empty stack first, so that asking neither creates the manager
// nor reports a failed check.
std::shared_ptr<Parser> currentParser() {
    if (!ParserMgr::HasInstance() || ParserMgr::GetInstance()->getParserCount() == 0) {
        return nullptr;
    }
    return ParserMgr::GetInstance()->CurParser();
}

int currentParserIndex() {
    auto parser = currentParser();
    return parser ? parser->GetParserIndex() : -1;
}

} // namespace

// An easing of 20 is stored as 1. Without a current parser the index is -1 and no wait is
// recorded.
Tween::Tween(TweenType type, int easing, Clock::time_point startTime, double durationMs, bool sync,
             bool removeAtZeroAlpha)
    : m_type(type), m_easing(static_cast<std::uint8_t>(easing == kEasingKinds + 1 ? 1 : easing)),
      m_parserIndex(currentParserIndex()), m_sync(sync), m_startTime(startTime), m_duration(durationMs),
      m_removeAtZeroAlpha(removeAtZeroAlpha) {
    if (!sync) {
        return;
    }
    if (auto parser = currentParser()) {
        m_waitParser = parser;
        m_waitSerial = parser->getSyncSerial();
    }
}

bool Tween::belongsToWait(const Parser& parser, std::uint64_t serial) const {
    return m_sync && m_waitSerial == serial && m_waitParser.lock().get() == &parser;
}

const Tween::Values& Tween::getInitVals(bool saved) const {
    return saved && !m_savedInitVals.empty() ? m_savedInitVals : m_initVals;
}

void Tween::setInitVals(const Values& values, bool alsoSaved) {
    m_initVals = values;
    if (alsoSaved) {
        m_savedInitVals = values;
    }
}

void Tween::setLoopCount(int n) {
    // The loop type must be set before this: three reverse loops (type 2) become 6 legs, three
    // restarts (type 1) stay 3.
    m_loopCount = n <= 0 ? -1 : n * m_loopType;
    m_loopCounter = 0;
}

void Tween::swapForReverseLeg() {
    std::swap(m_initVals, m_destVals);
}

} // namespace kst
