#include "version_window.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <algorithm>

#include "app_text.h"
#include "fonts.h"
#include "twips.h"
#include "window_frames.h"
#include "window_manager.h"

namespace zider::ui {

VersionWindow::VersionWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      lb_(new QLabel(this)),
      label1_(new QLabel(this)),
      command1_(new QPushButton(QStringLiteral("Karvel !!"), this)) {
    setObjectName(QStringLiteral("frmVer"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFixedSize(PxSize(3495, 1515));
    setFont(GothicFont(9.0));

    lb_->setObjectName(QStringLiteral("lb"));
    lb_->setGeometry(PxRect(60, 120, 3375, 255));
    lb_->setAttribute(Qt::WA_TranslucentBackground);
    lb_->setText(QStringLiteral("  ") + QString::fromUtf8(kAppTitle));

    // A frame drawn behind the button, 30 twips around it.
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(PxRect(1860, 1020, 1575, 435));
    label1_->setFrameStyle(QFrame::Box | QFrame::Plain);

    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(PxRect(1890, 1050, 1515, 375));
    command1_->setDefault(true);
    command1_->raise();
    connect(command1_, &QPushButton::clicked, this, &QDialog::accept);

    KeepFrameHints(this, false);
    CentreOnParent();
    // Before its first show the window's own frame is not known yet: once it is,
    // the window is centred again by its real frame.
    WhenFramed(this, [this] { CentreOnParent(); });
}

void VersionWindow::CentreOnParent() {
    const QWidget* owner = parentWidget();
    if (owner == nullptr) {
        return;
    }
    QRect frame = frameGeometry();
    if (frame == geometry()) {
        // Not framed yet: a frame like the owner's is the best guess.
        const QRect ownerFrame = owner->frameGeometry();
        const QRect ownerClient = owner->geometry();
        frame = frame.marginsAdded(QMargins(
            ownerClient.left() - ownerFrame.left(), ownerClient.top() - ownerFrame.top(),
            ownerFrame.right() - ownerClient.right(), ownerFrame.bottom() - ownerClient.bottom()));
    }
    frame.moveCenter(owner->frameGeometry().center());
    move(frame.topLeft());
    KeepOnScreen(this);
}

void VersionWindow::ShowDats(const QStringList& lines) {
    // In twips, as the rest of the window: the label starts below the title and the
    // button keeps its 30 twips of frame and its margin below.
    constexpr int kLeft = 60;
    constexpr int kTop = 435;
    constexpr int kWidth = 3375;  // the title's
    constexpr int kGapAboveFrame = 60;
    constexpr int kFrameTop = 1020;
    if (dats_ == nullptr) {
        dats_ = new QLabel(this);
        dats_->setObjectName(QStringLiteral("lblDat"));
        dats_->setTextFormat(Qt::PlainText);
        dats_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    const QFontMetrics metrics(dats_->font());
    QStringList shown;
    for (const QString& line : lines) {
        shown.append(metrics.elidedText(line, Qt::ElideMiddle, Px(kWidth)));
    }
    dats_->setText(shown.join(QLatin1Char('\n')));
    const int heightPx = metrics.lineSpacing() * static_cast<int>(lines.size());
    const int growPx = std::max(0, heightPx - Px(kFrameTop - kGapAboveFrame - kTop));
    dats_->setGeometry(Px(kLeft), Px(kTop), Px(kWidth), heightPx);
    // Moved by the growth since the last call, so a second call does not add up.
    const QPoint down(0, growPx - grownPx_);
    label1_->move(label1_->pos() + down);
    command1_->move(command1_->pos() + down);
    setFixedSize(size() + QSize(0, down.y()));
    grownPx_ = growPx;
    dats_->show();
}

}  // namespace zider::ui
