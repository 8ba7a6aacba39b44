#pragma once
// printf-style wide formats for the log: "%s" takes a wide string, "%i"/"%d" an int, "%f" a double.
// glibc's vswprintf reads "%s" as a narrow string, so the formatting goes through libfmt.
#include <string>

#include <fmt/printf.h>
#include <fmt/xchar.h>

namespace kst {

// Marker appended to a format whose arguments do not fit it; the format is then written as it is.
inline constexpr const wchar_t kBadFormatMarker[] = L" <<BAD LOG FORMAT>>";

template <class... Args> std::wstring formatWide(const wchar_t* format, const Args&... args) {
    try {
        return fmt::sprintf(std::wstring_view(format), args...);
    } catch (...) {
        return std::wstring(format) + kBadFormatMarker;
    }
}

} // namespace kst
