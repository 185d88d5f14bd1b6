// Opening a top-level window at a given outer rectangle, frame included:
// the frame is only known once a window manager has put one round it.
#pragma once

class QDialog;
class QRect;
class QWidget;

namespace marv {

// Moves and sizes `window` so that its frame geometry becomes `outer`, now
// and again once the frame's margins are known after the first showing.
void placeOuterGeometry(QWidget* window, const QRect& outer);

// Runs `dialog` modally at the exact centre of its screen. Qt's own placement
// of a dialog without owner allows for a guessed frame, which puts it 40
// pixels high where there is no window manager.
int execCentredOnScreen(QDialog& dialog);

} // namespace marv
