/*
 * Shows lines of text in a view that draws them itself, with selection, copying and aligned table
 * columns, inside a window with three buttons. The scroll bar counts whole lines, and LineView
 * lays out just the lines from the top one down to the view's bottom, keeping those layouts until
 * Invalidate drops them. Mouse and keys are turned into places, a line and a column of the text as
 * shown, on which selecting, copying and painting all work. CollectionWindow puts this view where
 * the search window has its text box and uses LineMap to carry selection and scroll position over
 * to new lines.
 */
#include "collection_window.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "fonts.h"
#include "shown_text.h"
#include "side_keys.h"
#include "window_frames.h"

namespace zider::ui {

namespace {

// Blanks between two columns of a table, and the view's margin.
constexpr int kColumnGap = 2;
constexpr qreal kMargin = 2;

// Where a line of one text stands in the next: lines before the first that differs
// and after the last keep their distance from the start and from the end; a line in
// between is found at the nearest equal line, and one the next text lacks is lost.
class LineMap {
  public:
    // Counts the equal lines at both ends. For a, b, c followed by a, x, b, c the prefix is 1 and
    // the suffix 2.
    LineMap(const QStringList& before, const QStringList& after) : before_(before), after_(after) {
        const qsizetype shorter = std::min(before.size(), after.size());
        while (prefix_ < shorter && before[prefix_] == after[prefix_]) {
            ++prefix_;
        }
        // Stopping at shorter - prefix_ keeps the two runs from overlapping. With a, a followed by
        // a single a, the prefix takes the one line and the suffix stays 0.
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
            // The strict comparison lets the earlier of two equally near lines win.
            if (after_[i] == text && (!nearest || std::abs(i - line) < std::abs(*nearest - line))) {
                nearest = static_cast<int>(i);
            }
        }
        return nearest;
    }

  private:
    // Held by reference: both lists must outlive the map and stay unchanged while it is used.
    const QStringList& before_;
    const QStringList& after_;
    qsizetype prefix_ = 0;
    qsizetype suffix_ = 0;
};

bool IsTableLine(const QString& line) {
    return line.contains(QLatin1Char('\t'));
}

// A line as drawn in one layout: the characters that would break it drawn as
// characters without a glyph, one for one, and a table line's tabs kept.
QString Drawn(const QString& line) {
    QString shown = ShownLine(line);
    // Looking just at positions both texts have avoids reading past the end of either when their
    // lengths differ.
    const qsizetype kept = std::min(shown.size(), line.size());
    for (qsizetype i = 0; i < kept; ++i) {
        const char16_t u = shown[i].unicode();
        // The tab is put back because tab stops act on real tab characters alone.
        if (line[i] == QLatin1Char('\t')) {
            shown[i] = QLatin1Char('\t');
        } else if (u == QChar::LineSeparator || u == QChar::ParagraphSeparator) {
            shown[i] = QChar(kNoGlyphMark);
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

// One line laid out for the view. The layout's coordinates begin at 0, so top has to be added to
// reach those of the viewport. The pointer lets the vector move its elements, as a QTextLayout
// cannot be copied.
struct LineView::Shown {
    int line = 0;
    qreal top = 0;
    std::unique_ptr<QTextLayout> layout;
};

LineView::LineView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The bar's value is the index of the top line, so a step of 1 is one line, however many rows
    // it wraps to.
    verticalScrollBar()->setSingleStep(1);
    // With the bar shown at all times, the viewport's width, and so the wrapping, does not depend
    // on how many lines there are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Defaulted here, where Shown is a complete type, because deleting the cached layouts needs its
// definition.
LineView::~LineView() = default;

// The order matters: the tab stops must be measured before UpdateScrollRange lays lines out with
// them. The selection is dropped and the view returns to the top; a caller who wants to keep
// either must save it first.
void LineView::SetLines(QStringList lines) {
    lines_ = std::move(lines);
    anchor_ = position_ = {};
    MeasureTable();
    Invalidate();
    UpdateScrollRange();
    verticalScrollBar()->setValue(0);
}

// Finds where each column begins and ends over all table lines. If the widest first text is 50,
// the next columns are 30 and 20 wide and the gap is 10, the stops are 60 and 100 and the cell
// ends 90 and 120.
void LineView::MeasureTable() {
    tabStops_.clear();
    cellEnds_.clear();
    const QFontMetricsF metrics(font());
    qreal before = 0;           // the widest text before a first tab
    std::vector<qreal> widths;  // the widest cell after each tab
    for (const QString& line : lines_) {
        if (!IsTableLine(line)) {
            continue;
        }
        // The text is measured as Drawn gives it, which is also what LayOut draws, so the widths
        // fit.
        const QStringList cells = Drawn(line).split(QLatin1Char('\t'));
        before = std::max(before, metrics.horizontalAdvance(cells[0]));
        for (qsizetype i = 1; i < cells.size(); ++i) {
            // i rises by one at a time, so a single push is enough to make room for it.
            if (widths.size() < static_cast<std::size_t>(i)) {
                widths.push_back(0);
            }
            widths[i - 1] = std::max(widths[i - 1], metrics.horizontalAdvance(cells[i]));
        }
    }
    const qreal gap = metrics.horizontalAdvance(QString(kColumnGap, QLatin1Char(' ')));
    // When no table line has text before its first tab, the first stop is at 0, without a gap.
    qreal x = before > 0 ? before + gap : 0;
    for (const qreal width : widths) {
        tabStops_.push_back(x);
        cellEnds_.push_back(x + width);
        x += width + gap;
    }
}

// Wraps one line to the width of the viewport. Rows after the first are indented: in a table line
// to the start of its last column, in another line by the width of its leading blanks.
std::unique_ptr<QTextLayout> LineView::LayOut(int line) const {
    const QString& whole = lines_[line];
    auto layout = std::make_unique<QTextLayout>(Drawn(whole), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal indent = 0;
    if (IsTableLine(whole)) {
        const auto tabs = static_cast<std::size_t>(whole.count(QLatin1Char('\t')));
        QList<QTextOption::Tab> stops;
        for (std::size_t i = 0; i < tabs && i < tabStops_.size(); ++i) {
            // The last cell starts at its stop and the cells before it end at theirs. A line with
            // 3 tabs gets right tabs at cellEnds_ 0 and 1 and a left tab at tabStops_ 2.
            stops.append(i + 1 < tabs ? QTextOption::Tab(cellEnds_[i], QTextOption::RightTab)
                                      : QTextOption::Tab(tabStops_[i], QTextOption::LeftTab));
        }
        option.setTabs(stops);
        indent = tabs > 0 && tabs <= tabStops_.size() ? tabStops_[tabs - 1] : 0;
    } else {
        indent = QFontMetricsF(font()).horizontalAdvance(whole.left(LeadingBlanks(whole)));
    }
    layout->setTextOption(option);
    // At least 1, so that a viewport narrower than its margins still gives a usable width.
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * kMargin);
    // A view too narrow for the indent still shows some of each row.
    indent = std::min(indent, width / 2);
    layout->beginLayout();
    qreal y = 0;
    for (bool first = true;; first = false) {
        QTextLine row = layout->createLine();
        if (!row.isValid()) {
            break;
        }
        row.setLeadingIncluded(true);
        const qreal x = first ? 0 : indent;
        // The row is narrowed by as much as it is moved right, so all rows share one right edge.
        row.setLineWidth(width - x);
        row.setPosition(QPointF(kMargin + x, y));
        y += row.height();
    }
    layout->endLayout();
    return layout;
}

// Fills the cache at the first call after an Invalidate. The last line taken may reach below the
// view. The reference returned is good until the next Invalidate, which scrolling also causes, so
// it must not be held across SetTopLine.
const std::vector<LineView::Shown>& LineView::InView() const {
    if (shown_ != nullptr) {
        return *shown_;
    }
    shown_ = std::make_unique<std::vector<Shown>>();
    qreal y = 0;
    for (int line = TopLine(); line < lines_.size() && y < viewport()->height(); ++line) {
        Shown s{line, y, LayOut(line)};
        y += s.layout->boundingRect().bottom();
        shown_->push_back(std::move(s));
    }
    return *shown_;
}

// Drops the layouts without building new ones; the next call of InView does that.
void LineView::Invalidate() {
    shown_.reset();
    viewport()->update();
}

void LineView::UpdateScrollRange() {
    // The last line at the view's bottom at the end of the range.
    int top = static_cast<int>(lines_.size());
    qreal height = 0;
    while (top > 0) {
        const qreal next = LayOut(top - 1)->boundingRect().bottom();
        if (height + next > viewport()->height()) {
            break;
        }
        height += next;
        --top;
    }
    const int last = std::max(0, static_cast<int>(lines_.size()) - 1);
    QScrollBar* bar = verticalScrollBar();
    // If the last line alone is higher than the view, top is still the number of lines; the limit
    // makes that line the last one to scroll to.
    bar->setRange(0, std::min(top, last));
    const QFontMetricsF metrics(font());
    // Counted as if no line wrapped, and at least 1 so that paging moves even in a very low view.
    bar->setPageStep(std::max(1, static_cast<int>(viewport()->height() / metrics.lineSpacing())));
}

int LineView::TopLine() const {
    return verticalScrollBar()->value();
}

// The scroll bar limits the value to its range, so callers may pass -1 or a line past the end. A
// change of value reaches scrollContentsBy, which drops the layouts.
void LineView::SetTopLine(int line) {
    verticalScrollBar()->setValue(line);
}

// Makes a place valid for the current lines. The column is limited by the length of the text as
// shown, so INT_MAX stands for the end of a line. An empty list gives the default place.
LineView::Place LineView::Clamped(Place place) const {
    if (lines_.isEmpty()) {
        return {};
    }
    place.line = std::clamp(place.line, 0, static_cast<int>(lines_.size()) - 1);
    const auto length = static_cast<int>(ShownLine(lines_[place.line]).size());
    place.column = std::clamp(place.column, 0, length);
    return place;
}

void LineView::Select(Place anchor, Place position) {
    anchor_ = Clamped(anchor);
    position_ = Clamped(position);
    viewport()->update();
}

void LineView::SelectAll() {
    const int last = static_cast<int>(lines_.size()) - 1;
    // With no lines last is -1, and Clamped turns both places into the default, so nothing is
    // selected.
    Select({0, 0}, {last, std::numeric_limits<int>::max()});
}

QString LineView::SelectedText() const {
    if (!HasSelection()) {
        return {};
    }
    // The anchor lies after the position when the selection was made backwards.
    const Place start = std::min(anchor_, position_);
    const Place end = std::max(anchor_, position_);
    QStringList parts;
    for (int line = start.line; line <= end.line; ++line) {
        const QString& whole = lines_[line];
        const int from = line == start.line ? start.column : 0;
        const int to = line == end.line ? end.column : static_cast<int>(ShownLine(whole).size());
        parts.append(StoodFor(whole, from, to));
    }
    return parts.join(QLatin1Char('\n'));
}

// The place as a strip 1 wide in viewport coordinates; an empty rectangle when its line is not
// laid out in the view.
QRectF LineView::CharRect(Place place) const {
    for (const Shown& s : InView()) {
        if (s.line == place.line) {
            const QTextLine row = s.layout->lineForTextPosition(place.column);
            if (!row.isValid()) {
                return {};
            }
            return {row.cursorToX(place.column), s.top + row.y(), 1, row.height()};
        }
    }
    return {};
}

// 0 means that the line is not in view, not that it is empty.
int LineView::RowsOf(int line) const {
    for (const Shown& s : InView()) {
        if (s.line == line) {
            return s.layout->lineCount();
        }
    }
    return 0;
}

// Takes the first row whose lower edge is below the point. For a line at top 40 with rows 15 high,
// y = 60 is past the first edge at 55 and before the second at 70, so it falls in the second row.
// A point above the view gives the start of the first line shown, one below the last row the end
// of the last.
LineView::Place LineView::PlaceAt(QPointF point) const {
    const std::vector<Shown>& shown = InView();
    if (shown.empty()) {
        return {};
    }
    if (point.y() < 0) {
        return {shown.front().line, 0};
    }
    for (const Shown& s : shown) {
        const QTextLayout& layout = *s.layout;
        for (int r = 0; r < layout.lineCount(); ++r) {
            const QTextLine row = layout.lineAt(r);
            if (point.y() < s.top + row.y() + row.height()) {
                return {s.line, row.xToCursor(point.x())};
            }
        }
    }
    return {shown.back().line, static_cast<int>(shown.back().layout->text().size())};
}

void LineView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const Place start = std::min(anchor_, position_);
    const Place end = std::max(anchor_, position_);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    for (const Shown& s : InView()) {
        QList<QTextLayout::FormatRange> ranges;
        if (HasSelection() && s.line >= start.line && s.line <= end.line) {
            const int from = s.line == start.line ? start.column : 0;
            // The columns are chosen as in SelectedText, so the highlight covers what is copied.
            // Drawn keeps the length of the shown text, which makes the layout's length the same
            // limit.
            const int to =
                s.line == end.line ? end.column : static_cast<int>(s.layout->text().size());
            ranges.append({from, to - from, selected});
        }
        s.layout->draw(&painter, QPointF(0, s.top), ranges);
    }
}

// A new width changes the wrapping and so the heights of lines, which makes both the cached
// layouts and the scroll range out of date.
void LineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Invalidate();
    UpdateScrollRange();
}

// The two distances are ignored: they count lines, whose heights differ, so the view is laid out
// and painted afresh rather than shifted.
void LineView::scrollContentsBy(int, int) {
    Invalidate();
}

void LineView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Column widths, layouts and range all depend on the font, and are renewed in that order
    // because the later ones use the earlier.
    if (event->type() == QEvent::FontChange) {
        MeasureTable();
        Invalidate();
        UpdateScrollRange();
    }
}

// Sets the moving end of the selection and scrolls it into view. Without extend the anchor
// follows, which clears the selection.
void LineView::MoveTo(Place place, bool extend) {
    position_ = Clamped(place);
    if (!extend) {
        anchor_ = position_;
    }
    // In view: at the top when above it, else scrolled down until it is shown whole.
    if (position_.line < TopLine()) {
        SetTopLine(position_.line);
    }
    // Scrolls one line a turn until the line is wholly visible, has become the top line (it may be
    // higher than the view) or the bar is at its end. The count of lines bounds the loop. InView
    // is asked again each turn because scrolling has dropped the previous layouts.
    for (int guard = 0; guard < lines_.size(); ++guard) {
        const std::vector<Shown>& shown = InView();
        const bool whole = std::any_of(shown.begin(), shown.end(), [&](const Shown& s) {
            return s.line == position_.line &&
                   s.top + s.layout->boundingRect().bottom() <= viewport()->height();
        });
        if (whole || shown.empty() || shown.front().line == position_.line ||
            TopLine() >= verticalScrollBar()->maximum()) {
            break;
        }
        SetTopLine(TopLine() + 1);
    }
    viewport()->update();
}

void LineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A press with Shift keeps the anchor and so stretches the selection to the point pressed.
    MoveTo(PlaceAt(event->position()), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void LineView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    // Dragged past an edge, the view follows a line at a time.
    if (event->position().y() < 0) {
        SetTopLine(TopLine() - 1);
    } else if (event->position().y() > viewport()->height()) {
        SetTopLine(TopLine() + 1);
    }
    // Looked up after the scrolling, so that the place belongs to the lines now in view. It needs
    // no clamping, as PlaceAt answers with places inside the lines laid out.
    position_ = PlaceAt(event->position());
    viewport()->update();
}

void LineView::mouseReleaseEvent(QMouseEvent* event) {
    // On platforms with a mouse selection, releasing the button publishes the text. After a plain
    // click Copy finds nothing selected and leaves the earlier selection alone.
    if (event->button() == Qt::LeftButton && QGuiApplication::clipboard()->supportsSelection()) {
        Copy(true);
    }
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Place at = PlaceAt(event->position());
    for (const Shown& s : InView()) {
        if (s.line == at.line) {
            const QTextLayout& layout = *s.layout;
            // First on to the start of the next word, then back from there, which finds the word's
            // beginning even when the click was in its middle or right at its start. The blanks
            // after the word are selected with it.
            const int end = layout.nextCursorPosition(at.column, QTextLayout::SkipWords);
            const int start = layout.previousCursorPosition(end, QTextLayout::SkipWords);
            Select({at.line, start}, {at.line, end});
        }
    }
}

// Keys with Shift move the end of the selection; without it they scroll the view and leave the
// selection as it is.
void LineView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Copy(false);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    if (!extend && event->modifiers() == Qt::ControlModifier &&
        (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        SetTopLine(event->key() == Qt::Key_Home ? 0 : verticalScrollBar()->maximum());
        return;
    }
    // The base class turns the plain arrow and page keys into movements of the scroll bar.
    if (!extend) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    Place to = position_;
    const int page = verticalScrollBar()->pageStep();
    switch (event->key()) {
        case Qt::Key_Left:
            // At column 0 the step goes to the end of the line before; MoveTo cuts INT_MAX down to
            // that line's length.
            to = to.column > 0 ? Place{to.line, to.column - 1} : Place{to.line - 1, INT_MAX};
            break;
        case Qt::Key_Right: {
            // value() gives an empty string for an index out of range, so an empty list is no
            // special case here.
            const auto length = static_cast<int>(ShownLine(lines_.value(to.line)).size());
            to = to.column < length ? Place{to.line, to.column + 1} : Place{to.line + 1, 0};
            break;
        }
        case Qt::Key_Up:
            to.line -= 1;
            break;
        case Qt::Key_Down:
            to.line += 1;
            break;
        case Qt::Key_PageUp:
            to.line -= page;
            break;
        case Qt::Key_PageDown:
            to.line += page;
            break;
        case Qt::Key_Home:
            to = (event->modifiers() & Qt::ControlModifier) ? Place{} : Place{to.line, 0};
            break;
        case Qt::Key_End:
            to = (event->modifiers() & Qt::ControlModifier)
                     ? Place{static_cast<int>(lines_.size()) - 1, INT_MAX}
                     : Place{to.line, INT_MAX};
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    if (to.line < 0) {
        to = {};
    }
    MoveTo(to, true);
}

void LineView::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The labels come from the translation context of Qt's text controls, so they read as in other
    // text boxes.
    QAction* copy = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"),
                                    this, [this] { Copy(false); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    QAction* all = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"),
                                   this, &LineView::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu->popup(event->globalPos());
}

void LineView::Copy(bool selectionClipboard) const {
    const QString text = SelectedText();
    // Without a selection the clipboard keeps its content.
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(
            text, selectionClipboard ? QClipboard::Selection : QClipboard::Clipboard);
    }
}

// Adds the view and two buttons to the search window and passes the clicks of all three buttons on
// as signals, leaving the work to whoever is connected.
CollectionWindow::CollectionWindow(QWidget* parent)
    : SearchWindow(parent),
      box_(new LineView(this)),
      report_(new QPushButton(QStringLiteral("レポート保存"), this)),
      unknown_(new QPushButton(QStringLiteral("未知のDAT作成"), this)) {
    setObjectName(QStringLiteral("frmCollection"));
    FixDatButton()->setText(QStringLiteral("fixdat作成"));
    connect(FixDatButton(), &QPushButton::clicked, this, &CollectionWindow::FixDatRequested);
    report_->setObjectName(QStringLiteral("cmdReport"));
    connect(report_, &QPushButton::clicked, this, &CollectionWindow::ReportRequested);
    unknown_->setObjectName(QStringLiteral("cmdUnknown"));
    connect(unknown_, &QPushButton::clicked, this, &CollectionWindow::UnknownDatRequested);

    // Hidden but still in use: its palette is copied here and its geometry places the view in
    // resizeEvent.
    SearchWindow::TextBox()->hide();
    box_->setObjectName(QStringLiteral("Text"));
    box_->setFont(GothicFont(9.0));
    box_->setPalette(SearchWindow::TextBox()->palette());
    // The search window kept its own children's keys; the box and button are new.
    KeepDeleteKey(box_);
    KeepDeleteKey(report_);
    KeepDeleteKey(unknown_);
    // Twice the search window's width: room for the table beside the DATs' names.
    resize(2 * width(), height());
    EmitAtEachFraming();
}

void CollectionWindow::SetText(const QString& text) {
    // Splits at CR LF, while Text joins the lines with a bare LF, so the two do not give back the
    // same string.
    SetLines(text.split(QStringLiteral("\r\n")));
}

void CollectionWindow::SetLines(QStringList lines) {
    // Setting the same lines again leaves selection and scroll position untouched.
    if (lines == box_->Lines()) {
        return;
    }
    // All of this has to be read before box_->SetLines, which clears the selection and scrolls to
    // the top.
    const QStringList before = box_->Lines();
    const int top = box_->TopLine();
    const LineView::Place anchor = box_->Anchor();
    const LineView::Place position = box_->Position();
    const bool selected = box_->HasSelection();
    box_->SetLines(std::move(lines));

    const LineMap map(before, box_->Lines());
    const std::optional<int> anchorLine = map(anchor.line);
    const std::optional<int> positionLine = map(position.line);
    if (selected && anchorLine && positionLine &&
        *positionLine - *anchorLine == position.line - anchor.line) {
        box_->Select({*anchorLine, anchor.column}, {*positionLine, position.column});
    }
    const std::optional<int> kept = map(top);
    // If the top line is gone, the view stays at the same line number, limited by the new scroll
    // range.
    box_->SetTopLine(kept ? *kept : top);
}

QString CollectionWindow::Text() const {
    return box_->Lines().join(QLatin1Char('\n'));
}

void CollectionWindow::resizeEvent(QResizeEvent* event) {
    // Comes first because the hidden text box and the button must have their new places before
    // they are read below.
    SearchWindow::resizeEvent(event);
    box_->setGeometry(SearchWindow::TextBox()->geometry());
    // The three buttons share the row the search window gives its one.
    const QRect row = FixDatButton()->geometry();
    const int third = row.width() / 3;
    FixDatButton()->setGeometry(row.x(), row.y(), third, row.height());
    report_->setGeometry(row.x() + third, row.y(), third, row.height());
    // The last button takes what the division leaves over: a row 200 wide is split into 66, 66 and
    // 68.
    unknown_->setGeometry(row.x() + 2 * third, row.y(), row.width() - 2 * third, row.height());
}

void CollectionWindow::keyPressEvent(QKeyEvent* event) {
    // Esc closes the window as the window manager's close does: it is hidden.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    SearchWindow::keyPressEvent(event);
}

// Asks again from within the callback, after emitting, so that a later framing is reported too.
void CollectionWindow::EmitAtEachFraming() {
    WhenFramed(this, [this] {
        emit Framed();
        EmitAtEachFraming();
    });
}

}  // namespace zider::ui
