// Keys of the main window's commands that the side windows keep for themselves.
#pragma once

class QWidget;

namespace zider::ui {

// The main window's shortcuts also work while one of its tool windows is active.
// Del deletes a list row without asking, so in a side window, where the user
// selects and copies text, the key is taken by the window and does nothing.
void KeepDeleteKey(QWidget* window);

}  // namespace zider::ui
