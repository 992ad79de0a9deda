/*
 * Sets a window's stay-on-top state, brings its frame back within the screen, and lets a mouse
 * press drag it. SetTopMost and MouseCap accept any widget and act on its top-level window, while
 * KeepOnScreen ignores a widget that is not a window.
 */
#include "window_manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace zider::ui {

int SetTopMost(QWidget* window, int flag) {
    if (window == nullptr || (flag != 0 && flag != 1)) {
        return 0;
    }
    QWidget* top = window->window();
    const bool wanted = flag == 1;
    // With the flag already right, showing is enough and the native window is not re-created.
    if (top->testAttribute(Qt::WA_WState_Created) &&
        top->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == wanted) {
        top->show();
        return 1;
    }
    // Changing the flags re-creates the native window, which would forget its place.
    const QRect geometry = top->geometry();
    // setGeometry would count as an explicit placement, so a window never moved gets only its size
    // back and its position stays open.
    const bool placed = top->testAttribute(Qt::WA_Moved);
    top->setWindowFlag(Qt::WindowStaysOnTopHint, wanted);
    if (placed) {
        top->setGeometry(geometry);
    } else {
        top->resize(geometry.size());
    }
    top->show();
    return top->windowHandle() != nullptr ? 1 : 0;
}

namespace {

// How far the span [start, start + length) must move to lie within [low, high); a
// span longer than that keeps its start at low.
int ShiftInto(int start, int length, int low, int high) {
    // In [0, 1000), a span of 200 at 900 gives 800 - 900 = -100; a span of 1200 at 50 gives -50,
    // which puts its start at 0.
    if (start + length > high) {
        return std::max(low, high - length) - start;
    }
    return start < low ? low - start : 0;
}

}  // namespace

void KeepOnScreen(QWidget* window) {
    if (window == nullptr || !window->isWindow()) {
        return;
    }
    const QRect frame = window->frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (screen == nullptr) {
        screen = window->screen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // The end is left plus width because QRect::right() is one less than that.
    const int dx = ShiftInto(frame.left(), frame.width(), area.left(), area.left() + area.width());
    const int dy = ShiftInto(frame.top(), frame.height(), area.top(), area.top() + area.height());
    if (dx != 0 || dy != 0) {
        window->move(window->pos() + QPoint(dx, dy));
    }
}

bool MouseCap(QWidget* window, int button) {
    if (window == nullptr || (button & 1) == 0) {
        return false;
    }
    QWidget* top = window->window();
    // A widget's mouse grab is released first, so that it does not compete with the system move.
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    if (QWindow* handle = top->windowHandle()) {
        handle->startSystemMove();
    }
    return true;
}

}  // namespace zider::ui
