/*
 * Splits error text into whole lines and drops the audio reports that follow a failed device. The
 * filter asks about each line in turn, and that test may itself add the warning to the kept text.
 * The device flag, the count of report lines left and the unfinished last line carry over between
 * calls, so pieces must arrive in order.
 */
#include "98.Managers/LogMgr/SfmlAudioErrorFilter.h"

namespace kst {

namespace {

const char kDeviceFailure[] = "Failed to open the audio device";
const char kCallFailure[] = "An internal OpenAL call failed";
const char kWarning[] = "WARNING. no audio device could be opened: music, sounds and the sound of movies are "
                        "silent, and SFML's reports of each audio call are left out of this log\n";
// After its first line a report has: "Expression:", the call, "Error description:", the error, its
// description and an empty line.
constexpr int kReportLinesAfterFirst = 6;

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

bool SfmlAudioErrorFilter::dropLine(const std::string& line, std::string& kept) {
    if (startsWith(line, kDeviceFailure)) {
        // Later device failures are dropped without repeating the warning.
        if (!m_deviceMissing) {
            kept += kWarning;
        }
        m_deviceMissing = true;
        return true;
    }
    if (!m_deviceMissing) {
        return false;
    }
    if (startsWith(line, kCallFailure)) {
        m_reportLinesLeft = kReportLinesAfterFirst;
        return true;
    }
    if (m_reportLinesLeft > 0) {
        --m_reportLinesLeft;
        return true;
    }
    return false;
}

std::string SfmlAudioErrorFilter::filter(const std::string& captured) {
    std::string kept;
    // A leftover "An internal Open" joined with "AL call failed" and a newline is matched as one
    // line.
    std::string text = m_partialLine + captured;
    m_partialLine.clear();
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            m_partialLine = text.substr(from); // completed by the next piece
            break;
        }
        const std::string line = text.substr(from, end - from);
        if (!dropLine(line, kept)) {
            kept += line + "\n";
        }
        from = end + 1;
    }
    return kept;
}

} // namespace kst
