// Copying out of a text box that draws its text bounded and drawable (shown_text.h).
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace zider::ui {

// Makes each way of copying from box — the copy keys, the Copy item of its context
// menu and, where there is one, the mouse selection — hand over copied() in place of
// the selected characters as drawn. copied() gives an empty text for no selection.
// box is a QLineEdit, a QPlainTextEdit or a QTextEdit.
void CopyThrough(QWidget* box, std::function<QString()> copied);

}  // namespace zider::ui
