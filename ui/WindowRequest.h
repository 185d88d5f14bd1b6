// The rename request the window's fields describe: the search text, the
// replacement and the lower-case option, as bytes, and the rename rules'
// options while the live preview shows them (closed, it leaves the request
// at the program's own rule). The button's batch and the live preview take
// their request from here, so that both always use the options shown.
//
//   const marv::RenameRequest request = marv::requestFromWindow(*Form1);
#pragma once

#include "core/NameRewrite.h"

class TForm1;

namespace marv {

[[nodiscard]] RenameRequest requestFromWindow(const TForm1& form);

} // namespace marv
