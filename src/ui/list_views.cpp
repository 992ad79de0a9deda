/*
 * Turns dropped URLs into local paths, draws a picture behind the rows of two kinds of list, and
 * passes the ROM list's clicks, key moves and drops on as signals. A drag is judged once, as it
 * enters, and the move events repeat that answer; the drop then converts the URLs itself. Rows go
 * out as positions counted from 1, header sections as Qt's logical index counted from 0.
 */
#include "list_views.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

#include "fonts.h"
#include "list/columns.h"
#include "qt_paths.h"
#include "twips.h"

namespace zider::ui {

std::vector<std::string> LocalPathsOf(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (mime == nullptr || !mime->hasUrls()) {
        return paths;
    }
    const QList<QUrl> urls = mime->urls();
    paths.reserve(static_cast<std::size_t>(urls.size()));
    for (const QUrl& url : urls) {
        // A URL without a local path is skipped, so the result can be shorter than the URL list: a
        // web link and one file give one path.
        if (std::optional<std::string> path = StdPathFromUrl(url)) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

bool HasLocalPath(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(),
                       [](const QUrl& url) { return StdPathFromUrl(url).has_value(); });
}

namespace {

// The focus frame belongs to the selected row. Qt also keeps a current index on rows
// nobody chose (the first row when the list gains the focus, the neighbour of a
// deleted row), and some styles tint the frame; there it is not drawn.
class RowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The option is const, so the focus flag is cleared on a copy; the base class then draws
        // the cell from that copy.
        QStyleOptionViewItem own(option);
        if (!own.state.testFlag(QStyle::State_Selected)) {
            own.state &= ~QStyle::State_HasFocus;
        }
        QStyledItemDelegate::paint(painter, own, index);
    }
};

void PaintPicture(QWidget* viewport, const QPixmap& picture) {
    if (picture.isNull()) {
        return;
    }
    // The painter ends as this function returns, before the base class opens its own on the same
    // viewport. Qt allows one active painter per widget at a time.
    QPainter p(viewport);
    p.drawPixmap(0, 0, picture);
}

}  // namespace

PictureList::PictureList(QWidget* parent) : QListWidget(parent) {
    setIconSize(QSize(16, 16));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setEditTriggers(NoEditTriggers);
}

void PictureList::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    // The picture is drawn on the viewport, so the viewport, not the frame around it, must be
    // repainted.
    viewport()->update();
}

void PictureList::paintEvent(QPaintEvent* event) {
    // The picture goes first; painted after the base class it would cover the rows.
    PaintPicture(viewport(), picture_);
    QListWidget::paintEvent(event);
}

RomListView::RomListView(QWidget* parent) : QTableView(parent) {
    setFont(GothicFont(9.0));
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setIconSize(QSize(16, 16));
    setAcceptDrops(true);
    setDragDropMode(DropOnly);
    // A drop is taken by the list as a whole and its position is not used, so no row is marked as
    // the target.
    setDropIndicatorShown(false);
    // The view does not own its delegate; the parent given here is what deletes it.
    setItemDelegate(new RowDelegate(this));
    // The corner between the scroll bars would show the view's own background, black
    // from the main window's client; it takes the colour it has in any other window.
    auto* corner = new QWidget(this);
    QPalette cornerPalette = corner->palette();
    cornerPalette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    corner->setPalette(cornerPalette);
    corner->setAutoFillBackground(true);
    setCornerWidget(corner);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { emit HeaderClicked(logical); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            // Model rows start at 0 and positions at 1: a click on the top row sends 1.
            emit RowClicked(index.row() + 1);
        }
    });
}

void RomListView::ApplyColumnLayout() {
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (const ColumnInfo& column : kColumns) {
        header->resizeSection(static_cast<int>(column.column), Px(column.widthTwips));
    }
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is lowered so that it cannot hold rows taller than the size set next. That size
    // fits the 16 pixel icon or the font, whichever is higher, plus 2: a 12 pixel font gives 18, a
    // 20 pixel font 22.
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(std::max(fontMetrics().height(), 16) + 2);
}

void RomListView::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    viewport()->update();
}

void RomListView::paintEvent(QPaintEvent* event) {
    PaintPicture(viewport(), picture_);
    QTableView::paintEvent(event);
}

void RomListView::keyPressEvent(QKeyEvent* event) {
    // The base class moves the current index, so the rows before and after are compared. Down from
    // row 2 to row 3 sends position 4, while a key that stays in the row sends nothing. With no
    // current row before, the row is -1, so arriving at row 0 counts as a move.
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after.row() != before.row()) {
        emit RowClicked(after.row() + 1);
    }
}

void RomListView::dragEnterEvent(QDragEnterEvent* event) {
    dropAcceptable_ = HasLocalPath(event->mimeData());
    if (dropAcceptable_) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void RomListView::dragMoveEvent(QDragMoveEvent* event) {
    // Move events come repeatedly during one drag, so the answer from its entry is reused instead
    // of reading the URLs again.
    if (dropAcceptable_) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void RomListView::dropEvent(QDropEvent* event) {
    // The paths are read afresh from the drop rather than relying on the flag set at entry; with
    // none, the drop is refused and no signal is sent.
    const std::vector<std::string> paths = LocalPathsOf(event->mimeData());
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit FilesDropped(paths);
}

}  // namespace zider::ui
