// The side window of the collection against the DATs loaded: a table of what the
// list holds of each DAT (also of its titles, when it has clones), the games each
// misses and the rows that are copies of one another; a button that writes a fixdat
// for each DAT, one that saves the report and one that writes a DAT of the rows no
// DAT knows. A search window in its frame and its closing; its text is its own, as it
// is made again while the user reads it, and may run to a hundred thousand lines.
#pragma once

#include <QAbstractScrollArea>
#include <QStringList>
#include <memory>
#include <vector>

#include "search_window.h"

class QTextLayout;

namespace zider::ui {

// A read-only view of lines, any number of them: only the lines in view are laid
// out, so a new text costs no more than the lines shown. The scroll bar counts
// lines: its value is the line at the top. A line wider than the view wraps, each
// row after its first starting under its text: after its leading blanks, or, on a
// table line, under its last cell. A table line holds cells between tab characters;
// the table lines share their columns, each as wide as its widest cell: a cell
// between two tabs stands against its column's right edge, the cell after the last
// tab starts at its column's left edge. Lines are drawn bounded and drawable
// (shown_text.h); selecting and copying take the whole lines.
class LineView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    // A place between two characters: before the column-th of the line.
    struct Place {
        int line = 0;
        int column = 0;
        friend auto operator<=>(const Place&, const Place&) = default;
    };

    explicit LineView(QWidget* parent = nullptr);
    ~LineView() override;

    // The selection is cleared and the view goes to the first line; the owner puts
    // back what it keeps.
    void SetLines(QStringList lines);
    const QStringList& Lines() const { return lines_; }

    int TopLine() const;
    void SetTopLine(int line);

    Place Anchor() const { return anchor_; }
    Place Position() const { return position_; }
    bool HasSelection() const { return anchor_ != position_; }
    // Places past a line's end or past the last line are taken back to them.
    void Select(Place anchor, Place position);
    void SelectAll();
    // The whole lines' characters the selection stands for, lines joined by LF.
    QString SelectedText() const;

    // Where the character at place is drawn in the viewport (its row's top and
    // height, x where it begins); null when its line is not in view.
    QRectF CharRect(Place place) const;
    // The place nearest to a point of the viewport.
    Place PlaceAt(QPointF point) const;
    // How many rows the line is drawn in, at the view's width; 0 when not in view.
    int RowsOf(int line) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Shown;  // a line laid out in view

    void MeasureTable();
    std::unique_ptr<QTextLayout> LayOut(int line) const;
    const std::vector<Shown>& InView() const;
    void Invalidate();
    void UpdateScrollRange();
    void Copy(bool selectionClipboard) const;
    void MoveTo(Place place, bool extend);
    Place Clamped(Place place) const;

    QStringList lines_;
    std::vector<qreal> tabStops_;  // the left edge of each column after a tab
    std::vector<qreal> cellEnds_;  // the right edge of each column after a tab
    Place anchor_;
    Place position_;
    mutable std::unique_ptr<std::vector<Shown>> shown_;
};

class CollectionWindow : public SearchWindow {
    Q_OBJECT

  public:
    explicit CollectionWindow(QWidget* parent = nullptr);

    QPushButton* FixDatButton() const { return SearchButton(); }
    QPushButton* ReportButton() const { return report_; }
    QPushButton* UnknownDatButton() const { return unknown_; }

    // A new text keeps the line at the top of the view and the selection where the
    // new text still holds those lines; the same text again changes nothing. The
    // search window's own box stays hidden and empty.
    void SetLines(QStringList lines);
    // The same, the lines ending in CR LF.
    void SetText(const QString& text);
    // The whole lines as set, each ending in LF but the last.
    QString Text() const;
    LineView* TextBox() const { return box_; }

  signals:
    void FixDatRequested();
    void ReportRequested();
    void UnknownDatRequested();
    // After each show, once the window manager has framed the window: its place is
    // chosen again by the frame it really has.
    void Framed();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void EmitAtEachFraming();

    LineView* box_;
    QPushButton* report_;
    QPushButton* unknown_;
};

}  // namespace zider::ui
