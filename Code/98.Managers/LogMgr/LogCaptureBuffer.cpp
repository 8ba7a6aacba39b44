/*
 * Collects streamed text in one string under a mutex: both stream hooks append to it, and taking
 * the text hands it over whole and leaves the string empty.
 */
#include "98.Managers/LogMgr/LogCaptureBuffer.h"

namespace kst {

std::string LogCaptureBuffer::take() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string text;
    text.swap(m_text);
    return text;
}

void LogCaptureBuffer::clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_text.clear();
}

LogCaptureBuffer::int_type LogCaptureBuffer::overflow(int_type character) {
    // With eof there is no character to store; not_eof returns a value that does not signal
    // failure.
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_text.push_back(traits_type::to_char_type(character));
    return character;
}

std::streamsize LogCaptureBuffer::xsputn(const char* text, std::streamsize count) {
    if (count <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_text.append(text, static_cast<std::size_t>(count));
    return count;
}

} // namespace kst
