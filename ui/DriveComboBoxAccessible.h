// What a screen reader learns of the drive selector: Qt on Linux names a
// combo box without text entry by its current text ("/ []"), over the name
// the window gives it; this interface names it by its accessible name
// ("Drive selector") and gives the current row as its value, as an editable
// combo box would, with its list as its one child and "show menu" to open it.
#pragma once

namespace marv {

// Makes every DriveComboBox answer through that interface; once per process.
void installDriveComboBoxAccessible();

} // namespace marv
