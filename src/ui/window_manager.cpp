#include "window_manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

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

qint64 Covered(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64{both.width()} * both.height();
}

// The starts of a span of length at which it begins or ends to overlap [low, high):
// where the area it covers of a rectangle changes its slope.
std::array<int, 4> Edges(int low, int high, int length) {
    return {low - length, low, high - length, high};
}

}  // namespace

QPoint PlaceBeside(const QSize& frame, const QRect& beside, const QRect& other, const QRect& area) {
    const QPoint first(beside.left() + beside.width(), beside.top());
    if (area.contains(QRect(first, frame))) {
        return first;
    }
    // The covered areas change slope only at these starts, so the least of them on
    // the area is found at one of their pairs, each moved onto the area.
    std::vector<int> xs{first.x(), area.left(), area.left() + area.width() - frame.width()};
    std::vector<int> ys{first.y(), area.top(), area.top() + area.height() - frame.height()};
    for (const QRect& r : {beside, other}) {
        for (const int x : Edges(r.left(), r.left() + r.width(), frame.width())) {
            xs.push_back(x);
        }
        for (const int y : Edges(r.top(), r.top() + r.height(), frame.height())) {
            ys.push_back(y);
        }
    }
    QPoint best;
    std::tuple<qint64, qint64, int> least{-1, 0, 0};
    for (const int x : xs) {
        for (const int y : ys) {
            const QPoint at(
                x + ShiftInto(x, frame.width(), area.left(), area.left() + area.width()),
                y + ShiftInto(y, frame.height(), area.top(), area.top() + area.height()));
            const QRect placed(at, frame);
            const std::tuple<qint64, qint64, int> cost{
                Covered(placed, beside), Covered(placed, other), (at - first).manhattanLength()};
            if (std::get<0>(least) < 0 || cost < least) {
                least = cost;
                best = at;
            }
        }
    }
    return best;
}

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
