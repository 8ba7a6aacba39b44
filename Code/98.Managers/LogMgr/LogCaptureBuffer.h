#pragma once
// Takes the place of SFML's error-stream buffer while the log is open. SFML writes into it on whatever
// thread calls SFML, while the log's worker takes the text out, so every write and every take locks.
#include <mutex>
#include <streambuf>
#include <string>

namespace kst {

class LogCaptureBuffer : public std::streambuf {
public:
    // The text written since the last take; the buffer is empty afterwards.
    std::string take();
    void clear();

protected:
    // No put area: every character reaches one of these two, so each write is one locked append.
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    std::mutex m_lock;
    std::string m_text;
};

} // namespace kst
