/*
 * Shows progress in a small frameless window: three labels and a bar over a painted gradient.
 * SetLabel keeps each text whole and gives the label a version that may be shortened, so Label
 * returns what was set and not what is drawn. Presses on the window, the labels and the bar all
 * end in MouseCap, the children's by way of the event filter. The first show centres the window.
 */
#include "progress_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <algorithm>

#include "fonts.h"
#include "shown_text.h"
#include "twips.h"
#include "window_frames.h"
#include "window_manager.h"

namespace zider::ui {

namespace {

// In twips, 1440 to the inch: at 96 dpi, 15 to the pixel, the window is 318 by 68 pixels.
constexpr int kWidth = 4770;
constexpr int kHeight = 1020;

struct LabelPlace {
    int left, top, width, height;
    Qt::Alignment align;
};

// In the index order of SetLabel; the constructor reads one entry for each element of lab_. The
// bar, from 405 to 615, fits between the first label's end at 360 and the lower two at 675.
constexpr std::array<LabelPlace, 3> kLabels{{
    {90, 120, 4605, 240, Qt::AlignLeft | Qt::AlignVCenter},
    {90, 675, 3105, 270, Qt::AlignLeft | Qt::AlignVCenter},
    {3270, 675, 1425, 270, Qt::AlignRight | Qt::AlignVCenter},
}};

// Other buttons give 0, and their press still goes to MouseCap.
int ButtonBits(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

// A path as the label has room for: both ends kept, since the start says where the
// drop is and the end which file is read, the middle given as "…". A path of any
// length is first bounded around its middle, so the measuring stays quick.
QString ShownPath(const QLabel& label, const QString& path) {
    // Two ends and the mark stay within the limit: a limit of 100 would give 49 + 1 + 49 = 99.
    constexpr qsizetype kEnd = kShownChars / 2 - 1;
    QString bounded = path;
    if (path.size() > kShownChars) {
        qsizetype head = kEnd;
        qsizetype tail = kEnd;
        // Never half of a pair at either cut.
        head -= path[head - 1].isHighSurrogate() ? 1 : 0;
        // The head tests the last unit it keeps and the tail its first; a unit whose partner was
        // cut away goes too, so each end loses at most one.
        tail -= path[path.size() - tail].isLowSurrogate() ? 1 : 0;
        bounded = path.left(head) + QChar(kCutMark) + path.right(tail);
    }
    // A framed label indents its text from the frame by half an "x" unless told.
    const QFontMetrics metrics = label.fontMetrics();
    int indent = label.indent();
    if (indent < 0 && label.frameWidth() > 0) {
        indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2 - label.margin();
    }
    // contentsRect already leaves out the frame. The margin counts on both sides, the indent once,
    // and a negative indent must not add room.
    const int room = label.contentsRect().width() - 2 * label.margin() - std::max(0, indent);
    // ShownLine comes first so that the width is measured on the text that is drawn.
    return metrics.elidedText(ShownLine(bounded), Qt::ElideMiddle, room);
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), bar_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("frmProgress"));
    setFixedSize(PxSize(kWidth, kHeight));
    setFont(GothicFont(9.0));
    KeepFrameHints(this, true);
    for (std::size_t i = 0; i < lab_.size(); ++i) {
        const LabelPlace& place = kLabels[i];
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Lab%1").arg(i));
        label->setGeometry(PxRect(place.left, place.top, place.width, place.height));
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setAlignment(place.align);
        // Lets the gradient from paintEvent show behind the text.
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setAutoFillBackground(false);
        label->installEventFilter(this);
        lab_[i] = label;
    }
    bar_->setObjectName(QStringLiteral("Bar"));
    bar_->setGeometry(PxRect(90, 405, 4605, 210));
    bar_->setMinimum(0);
    // With minimum and maximum both 0, a QProgressBar shows itself as busy until a real maximum is
    // set.
    bar_->setMaximum(0);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->installEventFilter(this);
}

void ProgressWindow::SetLabel(int index, const QString& text) {
    if (index < 0 || index >= static_cast<int>(lab_.size())) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    texts_[i] = text;
    // Shortened once, against the label's present width and font; a later change of either would
    // need SetLabel again.
    lab_[i]->setText(index == kPathLabel ? ShownPath(*lab_[i], text) : text);
}

QString ProgressWindow::Label(int index) const {
    if (index < 0 || index >= static_cast<int>(texts_.size())) {
        return {};
    }
    return texts_[static_cast<std::size_t>(index)];
}

// The label stays owned by this window; null for an index out of range.
QLabel* ProgressWindow::LabelWidget(int index) const {
    if (index < 0 || index >= static_cast<int>(lab_.size())) {
        return nullptr;
    }
    return lab_[static_cast<std::size_t>(index)];
}

bool ProgressWindow::MouseCap(int button) {
    // The qualification is needed: inside the class the plain name finds this member and hides the
    // free function.
    return zider::ui::MouseCap(this, button);
}

void ProgressWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0.0, QColor(232, 240, 252));
    g.setColorAt(1.0, QColor(160, 190, 236));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 90));
    // Starts one height left of the window, since each line runs that far right as it rises;
    // starting at 0 would leave the upper left corner bare.
    for (int x = -height(); x < width(); x += 12) {
        p.drawLine(x, height(), x + height(), 0);
    }
}

void ProgressWindow::mousePressEvent(QMouseEvent* event) {
    MouseCap(ButtonBits(event->button()));
    event->accept();
}

bool ProgressWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        MouseCap(ButtonBits(static_cast<QMouseEvent*>(event)->button()));
        // Consumes the press. Passed on, a child that ignores it would let it reach
        // mousePressEvent, and MouseCap would run twice.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProgressWindow::showEvent(QShowEvent* event) {
    // Only the first show places the window; later ones leave it where it was moved to.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r = rect();
            r.moveCenter(screen->geometry().center());
            move(r.topLeft());
            KeepOnScreen(this);
        }
    }
    QWidget::showEvent(event);
}

}  // namespace zider::ui
