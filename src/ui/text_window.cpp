/*
 * Shows one line of text in a read-only, white-on-black box that fills a frameless tool window.
 * line_ keeps the whole text while the box holds only what ShownLine makes of it, so a copy maps
 * the selection back to line_ through StoodFor.
 */
#include "text_window.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPalette>

#include "box_copy.h"
#include "fonts.h"
#include "shown_text.h"
#include "side_keys.h"
#include "twips.h"
#include "window_frames.h"

namespace zider::ui {

namespace {
constexpr int kDesignWidth = 6855;
constexpr int kHeight = 300;
}  // namespace

TextWindow::TextWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), text_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("frmText"));
    setAttribute(Qt::WA_DeleteOnClose);
    text_->setObjectName(QStringLiteral("Text"));
    text_->setReadOnly(true);
    text_->setFrame(false);
    text_->setFont(PGothicFont(9.75));
    QPalette pal = text_->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    text_->setPalette(pal);
    CopyThrough(text_, [this] {
        // Without a selection the start is -1, and nothing is copied.
        const qsizetype from = text_->selectionStart();
        return from < 0 ? QString() : StoodFor(line_, from, from + text_->selectionLength());
    });
    KeepDeleteKey(this);
    KeepFrameHints(this, true);
    // 6855 by 300 twips come to 457 by 20 pixels.
    resize(Px(kDesignWidth), Px(kHeight));
}

void TextWindow::SetText(const QString& text) {
    line_ = text;
    text_->setText(ShownLine(line_));
    text_->setCursorPosition(0);
}

QString TextWindow::Text() const {
    return line_;
}

void TextWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    text_->setGeometry(0, 0, width(), height());
}

void TextWindow::closeEvent(QCloseEvent* event) {
    // WA_DeleteOnClose deletes the window only after this handler returns, so a slot called
    // directly by Closed can still read Text().
    event->accept();
    emit Closed();
}

}  // namespace zider::ui
