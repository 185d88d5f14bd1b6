// Opening a top-level window at a given outer rectangle, frame included:
// the frame is only known once a window manager has put one round it.
#pragma once

class QRect;
class QWidget;

namespace marv {

// Moves and sizes `window` so that its frame geometry becomes `outer`, now
// and again once the frame's margins are known after the first showing.
void placeOuterGeometry(QWidget* window, const QRect& outer);

} // namespace marv
