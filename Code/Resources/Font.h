#pragma once
#include <string>

namespace kst {

// A font with the key it is shared under.
class Font {
public:
    explicit Font(std::wstring key) : m_key(std::move(key)) {}

    const std::wstring& key() const { return m_key; }
    void setSmooth(bool) {}

private:
    std::wstring m_key;
};

} // namespace kst
