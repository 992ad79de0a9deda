#include "version_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

#include "app_text.h"
#include "fonts.h"
#include "shown_text.h"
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

namespace {

// The rows of one entry as wrapped to width: at word boundaries where it can, and
// anywhere inside a word longer than a row; the rows after the first indented by
// two blanks, as the title is, so each entry's start stands out. Past maxRows the
// last row is cut at its end with the cut mark.
QStringList WrappedRows(const QString& entry, const QFont& font, int width, int maxRows) {
    const QString indent = QStringLiteral("  ");
    const QFontMetrics metrics(font);
    const int indentPx = metrics.horizontalAdvance(indent);
    const QString text = ShownLine(entry);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList rows;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rows.isEmpty() ? width : width - indentPx);
        if (rows.size() == maxRows) {
            QString& last = rows.back();
            // Room for the mark: the row's end gives way to it.
            while (last.size() > indent.size() &&
                   metrics.horizontalAdvance(last + QChar(kCutMark)) > width) {
                last.chop(last.back().isLowSurrogate() && last.size() > 1 ? 2 : 1);
            }
            last.append(QChar(kCutMark));
            break;
        }
        const QString row = text.mid(line.textStart(), line.textLength()).trimmed();
        rows.append(rows.isEmpty() ? row : indent + row);
    }
    layout.endLayout();
    return rows;
}

}  // namespace

void VersionWindow::ShowDats(const QStringList& entries) {
    entries_ = entries;
    // In twips, as the rest of the window: the label starts below the title, and the
    // button keeps its 30 twips of frame and its margin below.
    constexpr int kTop = 435;
    constexpr int kGapAboveFrame = 60;
    constexpr int kFrameTop = 1020;
    if (dats_ == nullptr) {
        dats_ = new QLabel(this);
        dats_->setObjectName(QStringLiteral("lblDat"));
        dats_->setTextFormat(Qt::PlainText);
        dats_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Where the title's text begins, after its two blanks, and as far from the
    // window's right edge.
    const QFontMetrics metrics(dats_->font());
    const int left = lb_->x() + lb_->fontMetrics().horizontalAdvance(QStringLiteral("  "));
    const int width = this->width() - 2 * left;
    QStringList rows;
    for (const QString& entry : entries) {
        rows.append(WrappedRows(entry, dats_->font(), width, kRowsPerEntry));
    }
    // However many DATs there are, the window stays on the screen: the rows past
    // what it has room for give way to one cut mark.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int room = screen->availableGeometry().height() - Px(3 * 1515);
        const auto maxRows = static_cast<qsizetype>(std::max(2, room / metrics.lineSpacing()));
        if (rows.size() > maxRows) {
            rows.resize(maxRows - 1);
            rows.append(QString(QChar(kCutMark)));
        }
    }
    dats_->setText(rows.join(QLatin1Char('\n')));
    const int heightPx = metrics.lineSpacing() * static_cast<int>(rows.size());
    const int growPx = std::max(0, heightPx - Px(kFrameTop - kGapAboveFrame - kTop));
    dats_->setGeometry(left, Px(kTop), width, heightPx);
    // Moved by the growth since the last call, so a second call does not add up.
    const QPoint down(0, growPx - grownPx_);
    label1_->move(label1_->pos() + down);
    command1_->move(command1_->pos() + down);
    setFixedSize(size() + QSize(0, down.y()));
    grownPx_ = growPx;
    dats_->show();
}

}  // namespace zider::ui
