#include "search_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "fonts.h"
#include "side_keys.h"
#include "twips.h"
#include "window_frames.h"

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
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(GothicFont(9.0));
    QPalette pal = text_->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    text_->setPalette(pal);
    cmd_->setObjectName(QStringLiteral("cmd"));
    connect(cmd_, &QPushButton::clicked, this, &SearchWindow::SearchRequested);
    KeepDeleteKey(this);
    // A sizing border and no title bar: the toolkit has no flags for that frame on X11.
    KeepFrameHints(this, true);
    resize(Px(kDesignWidth), Px(kDesignHeight));
}

void SearchWindow::SetText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setPlainText(shown);
}

QString SearchWindow::Text() const {
    return text_->toPlainText();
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
