// The characters of a name and their letter case, as the mask list and the
// file list's "same directory in other letter case" step see them. A name is
// read as UTF-8 wherever its bytes decode, and byte by byte wherever they do
// not; each character is then folded, so that two characters that differ
// only in letter case become the same one.
//
//   equalIgnoringCase("/mnt/usb/Été", "/mnt/usb/éTÉ")   // true
//   foldedCharacters("caf\xe9")                         // U"caf" + U'\xdce9'
//
// Characters. A well-formed UTF-8 sequence (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF) is one character, its code point. A
// byte that does not begin such a sequence is one character on its own, kept
// apart from every code point as kUndecodedByte + the byte (the range of lone
// low surrogates, which no well-formed sequence decodes to). A name that
// mixes both is read sequence by sequence: "caf\xc3\xa9\xff" is five
// characters, "c", "a", "f", "é" and the undecoded byte 0xFF. There is no
// normalisation: "e" followed by U+0301 (a decomposed "é") stays two
// characters and is not the character U+00E9.
//
// Folding. ASCII folds A-Z to a-z and nothing else. A decoded character
// above ASCII folds as the C library's "C.UTF-8" locale has it: lower case
// of upper case (towlower(towupper(c))), which joins every pair and set that
// Unicode's simple case folding joins (É/é, ſ/s/S, ς/σ/Σ, K (Kelvin)/k/K, ...);
// the one difference is that the C library also joins the Turkish İ and ı
// with I and i. An undecoded byte folds to itself. Where the C library has
// no "C.UTF-8" locale, every byte above ASCII is taken as undecoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marv {

// An undecoded byte b (0x80..0xFF) is the character kUndecodedByte + b.
inline constexpr char32_t kUndecodedByte = 0xDC00;

// Whether every byte is below 0x80: such a text is its own characters, one a byte.
[[nodiscard]] bool isAscii(std::string_view text);

// The folded form of one character (a code point, or an undecoded byte).
[[nodiscard]] char32_t foldCase(char32_t character);

// The characters of `text`, each folded, appended to `characters`.
void appendFoldedCharacters(std::string_view text, std::u32string& characters);

// The characters of `text`, each folded.
[[nodiscard]] std::u32string foldedCharacters(std::string_view text);

// Whether the two texts hold the same characters up to letter case.
[[nodiscard]] bool equalIgnoringCase(std::string_view left, std::string_view right);

} // namespace marv
