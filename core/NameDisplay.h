// Names shown to a person, on a terminal or in the window: every byte that
// is not UTF-8 and every character that would act rather than show, or show
// as nothing or as a plain blank, is written out as a visible escape, so that
// two different names never look alike. Which characters those are comes
// from the Unicode properties themselves (ICU), not from a list of our own.
// The result is always valid UTF-8; the name on disk stays the bytes.
//
//   escapeForDisplay("caf\xe9\n.txt")          // gives "caf\\xe9\\n.txt"
//   escapeForDisplay("a\xc2\xa0" "b")           // gives "a\\u00a0b" (no-break space)
#pragma once

#include <string>
#include <string_view>

namespace marv {

// Backslash becomes "\\"; newline, tab and carriage return "\n", "\t", "\r";
// other C0 controls, DEL and bytes that do not form valid UTF-8 "\xHH" (one
// per byte). "\u" and four hex digits (or "\U" and eight, past U+FFFF) for:
// the C1 controls, which terminals act on; every default-ignorable code point
// (joiners, variation selectors, fillers, tags), which shows as nothing;
// every format character (bidirectional controls, which reorder what
// follows, annotation marks, invisible operators); the line and paragraph
// separators, which break a shown line; and every space but U+0020, which
// would pass for a plain blank. Everything else passes unchanged.
[[nodiscard]] std::string escapeForDisplay(std::string_view text);

} // namespace marv
