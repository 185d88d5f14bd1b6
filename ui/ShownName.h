// How the lists show a name: escaped as the command line shows it (invalid
// UTF-8, controls, line breaks and bidirectional controls made visible, so
// that two names never look alike), and the whole of it in a tooltip for a
// row too narrow to hold it. For the eye only; the disk gets the bytes.
//
//   item->setData(shownName(entry), Qt::DisplayRole);
//   item->setData(shownNameToolTip(entry), Qt::ToolTipRole);
#pragma once

#include <QString>

#include <string_view>

namespace marv {

[[nodiscard]] QString shownName(std::string_view bytes);

// The same text as rich text that keeps every blank, in lines short enough
// for the screen: a plain tooltip would be read as markup when a name looks
// like it, and a long name would run off the screen in one line.
[[nodiscard]] QString shownNameToolTip(std::string_view bytes);

} // namespace marv
