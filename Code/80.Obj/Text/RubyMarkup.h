#pragma once
// Inline ruby markup of script text: "[" base "]<" ruby ">".
#include <string>
#include <utility>
#include <vector>

namespace kst {

// ((first index, last index), (base, ruby)); the indices count letters of the whole box text.
using WordRubyPair = std::pair<std::pair<int, int>, std::pair<std::wstring, std::wstring>>;
using WordRubyPairs = std::vector<WordRubyPair>;

// Removes the markup from the text in place and returns the pairs in text order. prevStringLength is
// the number of letters already in the box, so the indices continue them. Unclosed markup stays.
WordRubyPairs extractRubyMarkup(std::wstring& text, int prevStringLength);

} // namespace kst
