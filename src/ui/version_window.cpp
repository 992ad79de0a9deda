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
#include <limits>
#include <utility>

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
    // the rows are fitted to the screen and the window centred by its real frame.
    WhenFramed(this, [this] {
        if (folder_ != nullptr || dats_ != nullptr) {
            LayEntries();
        }
        CentreOnParent();
    });
}

QMargins VersionWindow::FrameMargins() const {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QWidget* owner = parentWidget();
    if (frame == client && owner != nullptr) {
        // Not framed yet: a frame like the owner's is the best guess.
        const QRect ownerFrame = owner->frameGeometry();
        const QRect ownerClient = owner->geometry();
        return {ownerClient.left() - ownerFrame.left(), ownerClient.top() - ownerFrame.top(),
                ownerFrame.right() - ownerClient.right(),
                ownerFrame.bottom() - ownerClient.bottom()};
    }
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

void VersionWindow::CentreOnParent() {
    if (const QWidget* owner = parentWidget()) {
        QRect frame = geometry().marginsAdded(FrameMargins());
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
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

QLabel* VersionWindow::MakeLabel(const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->show();
    return label;
}

void VersionWindow::ShowDats(const QStringList& entries) {
    entries_ = entries;
    if (dats_ == nullptr) {
        dats_ = MakeLabel("lblDat");
    }
    LayEntries();
}

void VersionWindow::ShowFolder(const QStringList& entries) {
    folderEntries_ = entries;
    if (folder_ == nullptr) {
        folder_ = MakeLabel("lblFolder");
    }
    LayEntries();
}

void VersionWindow::LayEntries() {
    // In twips, as the rest of the window: the rows start below the title, and the
    // button keeps its 30 twips of frame and its margin below.
    constexpr int kTop = 435;
    constexpr int kGapAboveFrame = 60;
    constexpr int kFrameTop = 1020;
    constexpr int kDesignHeight = 1515;
    // Where the title's text begins, after its two blanks, and as far from the
    // window's right edge.
    const QFontMetrics metrics(font());
    const int left = lb_->x() + lb_->fontMetrics().horizontalAdvance(QStringLiteral("  "));
    const int width = this->width() - 2 * left;
    const int lineSpacing = metrics.lineSpacing();
    // However many DATs there are, the window stays on the screen's work area, its
    // frame included: the rows past what it has room for give way to one cut mark.
    // The folder is named whole as far as the room goes, a DAT in kRowsPerEntry rows.
    qsizetype roomRows = std::numeric_limits<int>::max();
    if (const QScreen* screen =
            this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen()) {
        const QMargins frame = FrameMargins();
        const int around = Px(kDesignHeight) - Px(kFrameTop - kGapAboveFrame - kTop);
        const int room =
            screen->availableGeometry().height() - frame.top() - frame.bottom() - around;
        roomRows = std::max(3, room / lineSpacing);
    }
    QStringList folderRows;
    for (const QString& entry : folderEntries_) {
        const qsizetype left = roomRows - 2 - folderRows.size();
        if (left > 0) {
            folderRows.append(WrappedRows(entry, font(), width, static_cast<int>(left)));
        }
    }
    QStringList datRows;
    for (const QString& entry : entries_) {
        datRows.append(WrappedRows(entry, font(), width, kRowsPerEntry));
    }
    const qsizetype maxRows = std::max<qsizetype>(2, roomRows - folderRows.size());
    if (datRows.size() > maxRows) {
        datRows.resize(maxRows - 1);
        datRows.append(QString(QChar(kCutMark)));
    }
    int top = Px(kTop);
    for (const auto& [label, rows] :
         {std::pair{folder_, &folderRows}, std::pair{dats_, &datRows}}) {
        if (label == nullptr) {
            continue;
        }
        const int heightPx = lineSpacing * static_cast<int>(rows->size());
        label->setText(rows->join(QLatin1Char('\n')));
        label->setGeometry(left, top, width, heightPx);
        top += heightPx;
    }
    const int growPx = std::max(0, top - Px(kFrameTop - kGapAboveFrame));
    label1_->move(PxPoint(1860, kFrameTop) + QPoint(0, growPx));
    command1_->move(PxPoint(1890, kFrameTop + 30) + QPoint(0, growPx));
    setFixedSize(PxSize(3495, kDesignHeight) + QSize(0, growPx));
    CentreOnParent();
}

}  // namespace zider::ui
