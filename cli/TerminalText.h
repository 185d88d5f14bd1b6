// Names shown on a terminal: every byte a terminal would act on, and every
// byte that is not UTF-8, written out in a visible, unambiguous form.
#pragma once

#include <string>
#include <string_view>

namespace marv {

// Backslash becomes "\\"; newline, tab and carriage return "\n", "\t", "\r";
// other C0 controls, DEL and bytes that do not form valid UTF-8 "\xHH" (one
// per byte); C1 controls and the bidirectional overrides, which terminals
// act on or which reorder what follows, "\u" and four hex digits.
// Printable UTF-8 passes unchanged.
std::string escapeForTerminal(std::string_view text);

} // namespace marv
