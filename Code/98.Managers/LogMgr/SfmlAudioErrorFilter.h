#pragma once
// Without an audio device SFML reports every audio call on its error stream, several lines each, as
// long as the game runs. Once the device is known to be missing, one warning says so and those reports
// are left out of the log.
#include <string>

namespace kst {

class SfmlAudioErrorFilter {
public:
    // The captured text without the audio reports that follow a failed device; SFML writes a report in
    // pieces, so a report may continue in the next call.
    std::string filter(const std::string& captured);
    bool deviceMissing() const { return m_deviceMissing; }

private:
    bool dropLine(const std::string& line, std::string& kept);

    bool m_deviceMissing = false;
    int m_reportLinesLeft = 0;
    std::string m_partialLine;
};

} // namespace kst
