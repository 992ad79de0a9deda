#include "window_manager.h"

#include <QWidget>
#include <QWindow>

namespace zider::ui {

int SetTopMost(QWidget* window, int flag) {
    if (window == nullptr || (flag != 0 && flag != 1)) {
        return 0;
    }
    QWidget* top = window->window();
    const bool wanted = flag == 1;
    if (top->testAttribute(Qt::WA_WState_Created) &&
        top->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == wanted) {
        top->show();
        return 1;
    }
    // Changing the flags re-creates the native window, which would forget its place.
    const QRect geometry = top->geometry();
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

bool MouseCap(QWidget* window, int button) {
    if (window == nullptr || (button & 1) == 0) {
        return false;
    }
    QWidget* top = window->window();
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    if (QWindow* handle = top->windowHandle()) {
        handle->startSystemMove();
    }
    return true;
}

}  // namespace zider::ui
