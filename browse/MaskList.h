// The mask list of the file list: splitting the filter text into mask parts
// and matching names against one part with "*" and "?".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marv {

// Splits at every ";" and keeps each part exactly as written. Parts that can
// match nothing (empty ones, and ones holding "/") are kept too: callers
// rely on `maskMatches` returning false for them.
std::vector<std::string> splitMaskList(std::string_view maskList);

// "*" any run of bytes, "?" one byte, A-Z matched without regard to case.
// "*.*" matches every name; a mask ending in ".*" also matches a name with no
// dot. Linear-time: no backtracking blow-up.
bool maskMatches(std::string_view mask, std::string_view name);

} // namespace marv
