#pragma once
// One animation of one entity: a plain value record that the entity keeps in its per-line tween history.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kst {

class Parser;

enum class TweenType : std::uint8_t {
    Colour = 0, // red, green, blue, alpha
    HSL = 1,    // hue, saturation, luminance
    Move = 2,   // x, y
    Rotate = 3, // degrees
    Zoom = 4,   // horizontal and vertical percent
    Shader = 5, // times a shader effect; no values
};

class Tween {
public:
    using Clock = std::chrono::steady_clock;
    using Values = std::vector<float>;

    Tween() = default;
    // The parser index is taken from the parser that is current now; a synchronous tween also belongs to
    // the wait of the line that parser is running.
    Tween(TweenType type, int easing, Clock::time_point startTime, double durationMs, bool sync,
          bool removeAtZeroAlpha);

    const Values& getInitVals(bool saved) const;
    void setInitVals(const Values& values, bool alsoSaved);
    void setDestVals(const Values& values) { m_destVals = values; }
    const Values& getDestVals() const { return m_destVals; }

    // n of 0 or less loops endlessly; a reverse loop counts each leg.
    void setLoopCount(int n);
    int getLoopCount() const { return m_loopCount; }
    int getLoopCounter() const { return m_loopCounter; }
    void incrementLoopCounter() { ++m_loopCounter; }
    void setLoopType(int loopType) { m_loopType = loopType; }
    int getLoopType() const { return m_loopType; }

    TweenType getType() const { return m_type; }
    int getEasing() const { return m_easing; }
    int getParserIndex() const { return m_parserIndex; }
    bool isSync() const { return m_sync; }
    // Whether finishing this tween ends the wait that this parser's synchronous line `serial` began.
    bool belongsToWait(const Parser& parser, std::uint64_t serial) const;
    const std::weak_ptr<Parser>& getWaitParser() const { return m_waitParser; }
    std::uint64_t getWaitSerial() const { return m_waitSerial; }
    Clock::time_point getStartTime() const { return m_startTime; }
    void setStartTime(Clock::time_point startTime) { m_startTime = startTime; }
    double getDuration() const { return m_duration; }
    void setDuration(double durationMs) { m_duration = durationMs; }
    bool removesAtZeroAlpha() const { return m_removeAtZeroAlpha; }
    const std::wstring& getScriptName() const { return m_scriptName; }
    void setScriptName(const std::wstring& line) { m_scriptName = line; }

    // A reverse loop's next leg runs back from where the last one ended; the first start values stay.
    void swapForReverseLeg();

private:
    TweenType m_type = TweenType::Colour;
    std::uint8_t m_easing = 1;
    int m_parserIndex = -1;
    bool m_sync = false;
    // The stack index is reused by the next sub-script; the parser itself and its line serial are not.
    std::weak_ptr<Parser> m_waitParser;
    std::uint64_t m_waitSerial = 0;
    Clock::time_point m_startTime{};
    double m_duration = 0.0; // ms; 0 applies the end values at once, -1 is cancelled
    Values m_savedInitVals;
    Values m_initVals;
    Values m_destVals;
    bool m_removeAtZeroAlpha = false;
    std::wstring m_scriptName;
    int m_loopType = -1; // -1 none, 1 restart, 2 reverse
    int m_loopCount = -1;
    int m_loopCounter = -1;
};

} // namespace kst
