#include "search_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "box_copy.h"
#include "fonts.h"
#include "shown_text.h"
#include "side_keys.h"
#include "twips.h"
#include "window_frames.h"
#include "window_manager.h"

namespace zider::ui {

namespace {
constexpr int kDesignWidth = 3630;
constexpr int kDesignHeight = 2520;
constexpr int kButtonHeight = 500;
}  // namespace

SearchWindow::SearchWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint),
      text_(new QPlainTextEdit(this)),
      cmd_(new QPushButton(QStringLiteral("検索"), this)) {
    setObjectName(QStringLiteral("frmText2"));
    text_->setObjectName(QStringLiteral("Text"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Lines wrap at the window's width, a word too long for it anywhere, so only a
    // vertical scroll bar is ever needed.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setFont(GothicFont(9.0));
    QPalette pal = text_->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    text_->setPalette(pal);
    CopyThrough(text_, [this] { return Copied(); });
    cmd_->setObjectName(QStringLiteral("cmd"));
    connect(cmd_, &QPushButton::clicked, this, &SearchWindow::SearchRequested);
    KeepDeleteKey(this);
    // A sizing border and no title bar: the toolkit has no flags for that frame on X11.
    KeepFrameHints(this, true);
    resize(Px(kDesignWidth), Px(kDesignHeight));
    ApplyAtEachFraming();
}

void SearchWindow::SetText(const QString& text) {
    // One block of the box for each line, so a block's number finds its whole line.
    lines_ = text.split(QStringLiteral("\r\n"));
    QStringList shown;
    shown.reserve(lines_.size());
    for (const QString& line : lines_) {
        shown.append(ShownLine(line));
    }
    text_->setPlainText(shown.join(QLatin1Char('\n')));
}

QString SearchWindow::Text() const {
    return lines_.join(QLatin1Char('\n'));
}

QString SearchWindow::Copied() const {
    const QTextCursor cursor = text_->textCursor();
    if (!cursor.hasSelection()) {
        return {};
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QStringList parts;
    for (QTextBlock block = text_->document()->findBlock(start);
         block.isValid() && block.position() <= end; block = block.next()) {
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        parts.append(StoodFor(lines_.value(block.blockNumber()), from, to));
    }
    return parts.join(QLatin1Char('\n'));
}

void SearchWindow::SetFrameHeight(int height) {
    frameHeight_ = height;
    ApplyFrameHeight();
}

void SearchWindow::ApplyFrameHeight() {
    if (frameHeight_ < 0) {
        return;
    }
    // Without a window manager, or before the first framing, the frame is empty.
    const int frame = std::max(0, frameGeometry().height() - geometry().height());
    resize(width(), std::max(0, frameHeight_ - frame));
    if (frame > 0) {
        KeepOnScreen(this);
    }
}

void SearchWindow::ApplyAtEachFraming() {
    WhenFramed(this, [this] {
        ApplyFrameHeight();
        ApplyAtEachFraming();
    });
}

void SearchWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int button = Px(kButtonHeight);
    // Below the button's height the text box shrinks to nothing rather than below it.
    const int textHeight = std::max(0, height() - button);
    text_->setGeometry(0, 0, w, textHeight);
    cmd_->setGeometry(0, textHeight, w, button);
    emit FocusBackWanted();
}

void SearchWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
    emit CloseRefused();
}

}  // namespace zider::ui
