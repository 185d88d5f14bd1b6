// The look of the lower-case option: its caption fills the drawn width, and
// the drawn width reaches the file list's first column, so with the style's
// own spacing the focus frame round the caption would run under the list's
// border. This style narrows the gap between box and caption and keeps the
// frame clear of the last columns; the control keeps its place and size.
#pragma once

class QCheckBox;

namespace marv {

// Gives `checkBox` that style, owned by it.
void keepFocusFrameInside(QCheckBox* checkBox);

} // namespace marv
