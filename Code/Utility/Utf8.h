#pragma once
// The engine's one UTF-8 codec. It never throws: a bad byte sequence decodes to U+FFFD, and a wide
// character that is no Unicode scalar value (a lone surrogate, a value past U+10FFFF) encodes as U+FFFD.
#include <string>
#include <string_view>

namespace kst::utf8 {

std::wstring decode(std::string_view bytes);
std::string encode(std::wstring_view text);

} // namespace kst::utf8
