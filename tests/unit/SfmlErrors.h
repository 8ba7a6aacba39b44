#pragma once
// Collects what is written to SFML's error stream while it lives, and gives the stream back after.
#include <sstream>
#include <string>

#include <SFML/System/Err.hpp>

namespace kst::test {

class SfmlErrors {
public:
    SfmlErrors() : m_previous(sf::err().rdbuf(m_text.rdbuf())) {}
    ~SfmlErrors() { sf::err().rdbuf(m_previous); }
    SfmlErrors(const SfmlErrors&) = delete;
    SfmlErrors& operator=(const SfmlErrors&) = delete;

    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::streambuf* m_previous;
};

} // namespace kst::test
