// Window-manager services: the top-most layer and a move started from a press.
#pragma once

class QPoint;
class QRect;
class QSize;
class QWidget;

namespace zider::ui {

// flag 1 puts the window above all windows that are not top-most, 0 returns it to
// the normal layer; either way it keeps its place and size and is shown. Returns
// non-zero on success. Any other flag does nothing and returns 0.
int SetTopMost(QWidget* window, int flag);

// When bit 0 (the left button) is set, asks the window manager for an interactive
// move of the window, as a press on a title bar would. Returns whether a move was
// asked for; other buttons do nothing.
bool MouseCap(QWidget* window, int button);

// Moves a window that stands partly off its screen's work area just enough to stand
// wholly on it, its frame included; a window larger than the area keeps its top
// left corner on it. A window wholly on the screen stays where it is.
void KeepOnScreen(QWidget* window);

// The top left corner for a window frame of the given size, to stand by the frame
// beside without ever covering it: right of it, at its top, when the frame stands
// wholly on area there. Otherwise the place on area that covers least of beside,
// and among those least of other (the window both belong to), nearest the first
// place. A frame larger than area keeps its top left corner on it.
QPoint PlaceBeside(const QSize& frame, const QRect& beside, const QRect& other, const QRect& area);

}  // namespace zider::ui
