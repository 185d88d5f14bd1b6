// Computing a file's new name: the repeated leftmost substitution and the
// A-to-Z lower-casing that follows it when asked for.
#pragma once

#include <string>
#include <string_view>

namespace marv {

enum class LowerCase { Off, On };

// Replaces the leftmost occurrence of `search` in a working copy of `listed`
// by `replacement`, and searches again from the start of the new working
// text, until no occurrence is left. Byte-exact, no locale. An empty search
// text, or one that does not occur, gives `listed` back unchanged.
//
// Endless cases. Where the substitutions would never end, the result is one
// left-to-right pass over `listed` that replaces each non-overlapping
// occurrence once, leftmost first:
//  - when `replacement` contains `search` (equal texts included): always;
//  - when `replacement` is longer than a `search` of two or more bytes and
//    does not contain it, the rule runs until the working text outgrows
//    kGrowthBound bytes (every substitution then makes it longer, so past
//    the bound it could only keep growing); past the bound, the one pass.
// Cost is near-linear in the length of the output.
std::string repl(std::string_view listed, std::string_view search, std::string_view replacement);

// Working texts beyond this many bytes count as endless growth (see repl).
inline constexpr std::size_t kGrowthBound = 1u << 20;

// Bytes 'A'..'Z' become 'a'..'z'; every other byte is kept. Same length.
std::string lowerAscii(std::string_view text);

// repl() followed by lowerAscii() when `lowerCase` is On.
std::string newNameFor(std::string_view listed, std::string_view search, std::string_view replacement,
                       LowerCase lowerCase);

} // namespace marv
