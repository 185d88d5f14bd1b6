// Names shown to a person, on a terminal or in the window: every byte that
// is not UTF-8 and every character that would act rather than show (controls,
// line breaks, bidirectional controls, invisible format characters) is
// written out as a visible escape, so that two different names never look
// alike. The result is always valid UTF-8; the name on disk stays the bytes.
//
//   escapeForDisplay("caf\xe9\n.txt")   // gives "caf\\xe9\\n.txt"
#pragma once

#include <string>
#include <string_view>

namespace marv {

// Backslash becomes "\\"; newline, tab and carriage return "\n", "\t", "\r";
// other C0 controls, DEL and bytes that do not form valid UTF-8 "\xHH" (one
// per byte); "\u" and four hex digits for the C1 controls, which terminals act
// on, for the bidirectional controls, which reorder what follows, for the line
// and paragraph separators, which break a shown line, and for the format
// characters that show nothing at all (soft hyphen, zero-width space, word
// joiner, invisible operators, byte order mark). Everything else passes
// unchanged.
[[nodiscard]] std::string escapeForDisplay(std::string_view text);

} // namespace marv
