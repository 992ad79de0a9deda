/*
 * Swallows Del before it can trigger a shortcut, through one filter object that the window owns
 * and that sits on the window and its child widgets.
 */
#include "side_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace zider::ui {

namespace {

class DeleteKeyKeeper : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An accepted override turns the would-be shortcut into a plain key press.
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void KeepDeleteKey(QWidget* window) {
    auto* keeper = new DeleteKeyKeeper(window);
    window->installEventFilter(keeper);
    // Only children that exist now get the filter, so the call belongs after the window's widgets
    // are built.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        child->installEventFilter(keeper);
    }
}

}  // namespace zider::ui
