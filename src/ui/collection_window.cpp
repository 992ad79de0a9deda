#include "collection_window.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>
#include <optional>
#include <utility>

#include "box_copy.h"
#include "fonts.h"
#include "shown_text.h"
#include "side_keys.h"
#include "window_frames.h"

namespace zider::ui {

namespace {

// Where a line of one text stands in the next: lines before the first that differs
// and after the last keep their distance from the start and from the end; a line in
// between is found at the nearest equal line, and one the next text lacks is lost.
class LineMap {
  public:
    LineMap(const QStringList& before, const QStringList& after) : before_(before), after_(after) {
        const qsizetype shorter = std::min(before.size(), after.size());
        while (prefix_ < shorter && before[prefix_] == after[prefix_]) {
            ++prefix_;
        }
        while (suffix_ < shorter - prefix_ &&
               before[before.size() - 1 - suffix_] == after[after.size() - 1 - suffix_]) {
            ++suffix_;
        }
    }

    std::optional<int> operator()(int line) const {
        if (line < 0 || line >= before_.size()) {
            return std::nullopt;
        }
        if (line < prefix_) {
            return line;
        }
        if (line >= before_.size() - suffix_) {
            return static_cast<int>(line - before_.size() + after_.size());
        }
        const QString& text = before_[line];
        std::optional<int> nearest;
        for (qsizetype i = 0; i < after_.size(); ++i) {
            if (after_[i] == text && (!nearest || std::abs(i - line) < std::abs(*nearest - line))) {
                nearest = static_cast<int>(i);
            }
        }
        return nearest;
    }

  private:
    const QStringList& before_;
    const QStringList& after_;
    qsizetype prefix_ = 0;
    qsizetype suffix_ = 0;
};

// A line as one block of the box: the characters that would start a new block are
// drawn as characters without a glyph, one for one, so block numbers stay line numbers.
QString AsOneBlock(const QString& line) {
    QString shown = ShownLine(line);
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1) {
            c = QChar(kNoGlyphMark);
        }
    }
    return shown;
}

qsizetype LeadingBlanks(const QString& line) {
    qsizetype n = 0;
    while (n < line.size() && line[n] == QLatin1Char(' ')) {
        ++n;
    }
    return n;
}

}  // namespace

CollectionWindow::CollectionWindow(QWidget* parent)
    : SearchWindow(parent), box_(new QTextEdit(this)) {
    setObjectName(QStringLiteral("frmCollection"));
    FixDatButton()->setText(QStringLiteral("fixdat作成"));
    connect(FixDatButton(), &QPushButton::clicked, this, &CollectionWindow::FixDatRequested);

    SearchWindow::TextBox()->hide();
    box_->setObjectName(QStringLiteral("Text"));
    box_->setReadOnly(true);
    box_->setUndoRedoEnabled(false);
    box_->setAcceptRichText(false);
    box_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box_->setLineWrapMode(QTextEdit::WidgetWidth);
    box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box_->setFont(GothicFont(9.0));
    box_->setPalette(SearchWindow::TextBox()->palette());
    CopyThrough(box_, [this] { return Copied(); });
    // The search window kept its own children's keys; the box is new.
    KeepDeleteKey(box_);
    box_->setGeometry(SearchWindow::TextBox()->geometry());
    EmitAtEachFraming();
}

void CollectionWindow::SetText(const QString& text) {
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines == lines_) {
        return;
    }
    const Kept kept = Keep();
    const QStringList before = std::exchange(lines_, std::move(lines));
    Fill();
    Restore(before, kept);
}

QString CollectionWindow::Text() const {
    return lines_.join(QLatin1Char('\n'));
}

void CollectionWindow::Fill() {
    QTextDocument* document = box_->document();
    document->clear();
    const QFontMetricsF metrics(box_->font());
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        // A hanging indent: the first row starts at the margin with its blanks, the
        // rows it wraps into where its text begins.
        QTextBlockFormat format;
        const qreal indent = metrics.horizontalAdvance(lines_[i].left(LeadingBlanks(lines_[i])));
        format.setLeftMargin(indent);
        format.setTextIndent(-indent);
        if (i == 0) {
            cursor.setBlockFormat(format);
        } else {
            cursor.insertBlock(format);
        }
        cursor.insertText(AsOneBlock(lines_[i]));
    }
    cursor.endEditBlock();
}

int CollectionWindow::LineTop(int line) const {
    const QTextBlock block = box_->document()->findBlockByNumber(line);
    return qRound(box_->document()->documentLayout()->blockBoundingRect(block).top());
}

CollectionWindow::Kept CollectionWindow::Keep() const {
    Kept kept;
    kept.scroll = box_->verticalScrollBar()->value();
    kept.topLine = box_->cursorForPosition(QPoint(0, 0)).blockNumber();
    kept.topOffset = kept.scroll - LineTop(kept.topLine);
    const QTextCursor cursor = box_->textCursor();
    const QTextDocument* document = box_->document();
    const QTextBlock anchor = document->findBlock(cursor.anchor());
    const QTextBlock position = document->findBlock(cursor.position());
    kept.anchorLine = anchor.blockNumber();
    kept.anchorColumn = cursor.anchor() - anchor.position();
    kept.positionLine = position.blockNumber();
    kept.positionColumn = cursor.position() - position.position();
    return kept;
}

void CollectionWindow::Restore(const QStringList& before, const Kept& kept) {
    const LineMap map(before, lines_);
    const QTextDocument* document = box_->document();
    // The selection first: setting it scrolls it into view, and the view is set after.
    const std::optional<int> anchor = map(kept.anchorLine);
    const std::optional<int> position = map(kept.positionLine);
    if (anchor && position && *position - *anchor == kept.positionLine - kept.anchorLine) {
        QTextCursor cursor(box_->document());
        cursor.setPosition(document->findBlockByNumber(*anchor).position() + kept.anchorColumn);
        cursor.setPosition(document->findBlockByNumber(*position).position() + kept.positionColumn,
                           QTextCursor::KeepAnchor);
        box_->setTextCursor(cursor);
    } else {
        // The box's own cursor moved along with the text inserted at it, to the end:
        // left there, the window's first showing would scroll down to it.
        box_->moveCursor(QTextCursor::Start);
    }
    // The whole text laid out now, so the scroll bar reaches any line of it.
    (void)document->documentLayout()->documentSize();
    const std::optional<int> top = map(kept.topLine);
    box_->verticalScrollBar()->setValue(top ? LineTop(*top) + kept.topOffset : kept.scroll);
}

QString CollectionWindow::Copied() const {
    const QTextCursor cursor = box_->textCursor();
    if (!cursor.hasSelection()) {
        return {};
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QStringList parts;
    for (QTextBlock block = box_->document()->findBlock(start);
         block.isValid() && block.position() <= end; block = block.next()) {
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        parts.append(StoodFor(lines_.value(block.blockNumber()), from, to));
    }
    return parts.join(QLatin1Char('\n'));
}

void CollectionWindow::resizeEvent(QResizeEvent* event) {
    SearchWindow::resizeEvent(event);
    box_->setGeometry(SearchWindow::TextBox()->geometry());
}

void CollectionWindow::keyPressEvent(QKeyEvent* event) {
    // Esc closes the window as the window manager's close does: it is hidden.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    SearchWindow::keyPressEvent(event);
}

void CollectionWindow::EmitAtEachFraming() {
    WhenFramed(this, [this] {
        emit Framed();
        EmitAtEachFraming();
    });
}

}  // namespace zider::ui
