// Computing a file's new name: the repeated leftmost substitution and the
// A-to-Z lower-casing that follows it when asked for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marv {

enum class LowerCase { Off, On };

// Working texts that grow this many bytes beyond the listed name count as
// endless growth (see repl).
inline constexpr std::size_t kGrowthBound = 1u << 20;

// Replaces the leftmost occurrence of `search` in a working copy of `listed`
// by `replacement`, and searches again from the start of the new working
// text, until no occurrence is left. Byte-exact, no locale. An empty search
// text, or one that does not occur, gives `listed` back unchanged.
//
// Endless cases. Where the substitutions would never end, the result is one
// left-to-right pass over `listed` that replaces each non-overlapping
// occurrence once, leftmost first:
//  - when `replacement` contains `search` (equal texts included): always;
//    so "photo" -> "photo_old" turns "photo1.jpg" into "photo_old1.jpg";
//  - when `replacement` is longer than a `search` of two or more bytes and
//    does not contain it, the rule runs until the working text is more than
//    kGrowthBound bytes longer than `listed` (every substitution makes it
//    longer, so from there it could only keep growing); past the bound, the
//    one pass. A result that the rule would reach only beyond the bound is
//    thus replaced by the one pass as well.
// Every other pair of texts ends by itself and gets the rule's own result.
//
// Cost: linear in the number of bytes the rule scans, which is the length of
// `listed` plus the length of `replacement` for every substitution (so a
// 1 MiB run of "a" with "aa" -> "a" is a few milliseconds); never the
// quadratic restart from the first byte. The number of substitutions is the
// rule's own: a few equal-length pairs need many ("ab" -> "ba" sorts the
// text, n * n / 4 of them), which for names of file-name length is still
// microseconds.
std::string repl(std::string_view listed, std::string_view search, std::string_view replacement);

// Bytes 'A'..'Z' become 'a'..'z'; every other byte is kept. Same length.
std::string lowerAscii(std::string_view text);

// repl() followed by lowerAscii() when `lowerCase` is On.
std::string newNameFor(std::string_view listed, std::string_view search, std::string_view replacement,
                       LowerCase lowerCase);

namespace detail {
// repl() with another growth bound, so that tests and the fuzz target can
// reach the bound with small inputs.
std::string replWithGrowthBound(std::string_view listed, std::string_view search,
                                std::string_view replacement, std::size_t growthBound);
// The one left-to-right pass of the endless cases.
std::string replaceEachOnce(std::string_view listed, std::string_view search, std::string_view replacement);
} // namespace detail

// One byte of the lower-casing: A-Z become a-z, every other byte stays.
[[nodiscard]] constexpr char lowerAsciiByte(char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + ('a' - 'A')) : byte;
}

} // namespace marv
