/*
 * Replaces what a text box hands to the clipboard by the text of a callback. CopyThrough puts one
 * event filter on the box and, for a multi-line box, on its viewport. The filter answers the copy
 * keys itself, shows the standard menu with its Copy item rewired, and after a mouse release
 * overwrites the mouse selection.
 */
#include "box_copy.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace zider::ui {

namespace {

// Mouse presses, releases and the context menu of a multi-line box reach its
// viewport, not the box.
QWidget* ViewportOf(QWidget* box) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        return plain->viewport();
    }
    if (auto* rich = qobject_cast<QTextEdit*>(box)) {
        return rich->viewport();
    }
    return nullptr;
}

// A child of the box it watches, so Qt deletes it along with the box and box_ needs no check.
class Copier : public QObject {
  public:
    Copier(QWidget* box, std::function<QString()> copied)
        : QObject(box), box_(box), copied_(std::move(copied)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events of other objects pass through untouched.
        if (watched != box_ && watched != Viewport()) {
            return false;
        }
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
                    Copy(QClipboard::Clipboard);
                    // Returning true keeps the event from the box, which would otherwise copy the
                    // drawn characters over this text.
                    return true;
                }
                return false;
            case QEvent::ContextMenu:
                ShowMenu(static_cast<QContextMenuEvent*>(event));
                return true;
            case QEvent::MouseButtonRelease:
                // The box puts the drawn characters into the selection as it handles
                // the release; they are replaced once it has.
                if (QGuiApplication::clipboard()->supportsSelection()) {
                    // Queued with this as its context, so the call is dropped if the filter is
                    // deleted before it runs.
                    QMetaObject::invokeMethod(
                        this, [this] { Copy(QClipboard::Selection); }, Qt::QueuedConnection);
                }
                return false;
            default:
                return false;
        }
    }

  private:
    QWidget* Viewport() const { return ViewportOf(box_); }

    void Copy(QClipboard::Mode mode) const {
        const QString text = copied_();
        // An empty text means no selection, and the clipboard then keeps what it had.
        if (!text.isEmpty()) {
            QGuiApplication::clipboard()->setText(text, mode);
        }
    }

    void ShowMenu(QContextMenuEvent* event) {
        QMenu* menu = nullptr;
        QString copyText;
        if (auto* line = qobject_cast<QLineEdit*>(box_)) {
            menu = line->createStandardContextMenu();
            // Translated in the context of Qt's own class, so that it equals the label of the
            // standard item in the language loaded. The multi-line boxes take theirs from another
            // context.
            copyText = QCoreApplication::translate("QLineEdit", "&Copy");
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(box_)) {
            menu = text->createStandardContextMenu(
                text->viewport()->mapFromGlobal(event->globalPos()));
            copyText = QCoreApplication::translate("QWidgetTextControl", "&Copy");
        } else if (auto* rich = qobject_cast<QTextEdit*>(box_)) {
            menu = rich->createStandardContextMenu(
                rich->viewport()->mapFromGlobal(event->globalPos()));
            copyText = QCoreApplication::translate("QWidgetTextControl", "&Copy");
        }
        if (menu == nullptr) {
            return;
        }
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The standard item is known by its text, its shortcut after a tab.
        for (QAction* action : menu->actions()) {
            // A label of "&Copy", a tab and "Ctrl+C" is cut to "&Copy" before the comparison.
            if (action->text().section(QLatin1Char('\t'), 0, 0) == copyText) {
                // The item's own connection goes first; left in place, it would copy the drawn
                // characters as well.
                disconnect(action, &QAction::triggered, nullptr, nullptr);
                connect(action, &QAction::triggered, this, [this] { Copy(QClipboard::Clipboard); });
            }
        }
        menu->popup(event->globalPos());
    }

    QWidget* box_;
    std::function<QString()> copied_;
};

}  // namespace

void CopyThrough(QWidget* box, std::function<QString()> copied) {
    auto* copier = new Copier(box, std::move(copied));
    box->installEventFilter(copier);
    if (QWidget* viewport = ViewportOf(box)) {
        viewport->installEventFilter(copier);
    }
}

}  // namespace zider::ui
