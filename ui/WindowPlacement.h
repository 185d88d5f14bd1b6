// Opening a top-level window at a given outer rectangle, frame included,
// and the message boxes' frame: the frame is only known once a window
// manager has put one round the window, after it was first shown.
//
//   QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
//   frameAsDialog(box);
//   execCentredOnScreen(box);
#pragma once

class QDialog;
class QMessageBox;
class QRect;
class QWidget;

namespace marv {

// Moves and sizes `window` so that its frame geometry becomes `outer`, now
// and again once the frame's margins are known after the first showing.
void placeOuterGeometry(QWidget* window, const QRect& outer);

// A dialog's title bar for `box`: caption, window menu and close button, no
// minimise or maximise; and at least as wide as its caption needs beside the
// frame's buttons (the window manager's title font is unknown here: the box's
// font in bold stands in for it). Call when the box is otherwise complete, as
// setting its icon or texts afterwards rebuilds its layout.
void frameAsDialog(QMessageBox& box);

// Runs `dialog` modally with its frame at the exact centre of its screen,
// centred again once a window manager's frame is known. Qt's own placement
// of a dialog without owner allows for a guessed frame, which puts it 40
// pixels high where there is no window manager.
int execCentredOnScreen(QDialog& dialog);

} // namespace marv
