// The rename request the window's fields describe: the search text, the
// replacement and the lower-case option, as bytes. The button's batch and the
// live preview take their request from here, so that options added to the
// window join both in one place.
//
//   const marv::RenameRequest request = marv::requestFromWindow(*Form1);
#pragma once

#include "core/NameRewrite.h"

class TForm1;

namespace marv {

[[nodiscard]] RenameRequest requestFromWindow(const TForm1& form);

} // namespace marv
