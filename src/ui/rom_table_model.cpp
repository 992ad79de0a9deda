/*
 * Answers a view's questions straight from the RomList, keeping no copy of its rows, and turns the
 * list's notifications into the signals Qt expects around a change. Qt needs each Begin call
 * before the rows change and the matching End call after, with no other structural change between
 * them. List positions count from 1 and Qt rows from 0, so one is added or taken at each crossing.
 * Only a reorder keeps state between its two calls.
 */
#include "rom_table_model.h"

#include <QIcon>

#include "core/name_text.h"
#include "icons.h"
#include "list/columns.h"
#include "shown_text.h"

namespace zider::ui {

namespace {

Qt::Alignment ToQt(Align a) {
    switch (a) {
        case Align::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case Align::Centre:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case Align::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Qt's column number is the place in the table; a caller has checked the range.
const ColumnInfo& InfoAt(int column) {
    return kColumns[static_cast<std::size_t>(column)];
}

}  // namespace

RomTableModel::RomTableModel(RomList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
    list_.SetObserver(this);
}

// The list is held by reference and must outlive the model: it is still called here, to drop a
// pointer that would otherwise dangle.
RomTableModel::~RomTableModel() {
    list_.SetObserver(nullptr);
}

// Zero under a valid parent tells views that cells have no children, as a flat table must.
int RomTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.Count();
}

int RomTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant RomTableModel::data(const QModelIndex& index, int role) const {
    // Turns away an index of another model, one outside the present rows and columns, or one with
    // a parent, so the lookups below stay in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int position = index.row() + 1;
    const ColumnInfo& column = InfoAt(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // Bounded: a text of megabytes would cost seconds at every repaint. Title
            // bytes such as a colour flag of 0x80 decode to characters no font draws;
            // the cell keeps them (the export writes the byte back), only what the list
            // paints leaves them out.
            // A loose file's FilePath is the file system's bytes, shown as text.
            if (column.column == Column::FilePath) {
                return CellText(PathText(list_.Text(position, column.column)));
            }
            return CellText(list_.Text(position, column.column));
        case Qt::DecorationRole:
            if (column.column == Column::Name) {
                return VerdictIcon(list_.IconKey(position), list_.Check(position));
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ToQt(column.align));
        default:
            return {};
    }
}

QVariant RomTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
        case Qt::DisplayRole: {
            const auto title = InfoAt(section).title;
            return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ToQt(InfoAt(section).align));
        default:
            return {};
    }
}

Qt::ItemFlags RomTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        // The invalid index stands for the table itself: drops go to the table as a whole, not to
        // a single cell.
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void RomTableModel::BeginInsertTop(int count) {
    // New rows come in at the top: a count of 3 announces rows 0 to 2 and moves the old ones down
    // by three. A count below 1 would give Qt an invalid range.
    beginInsertRows({}, 0, count - 1);
}
void RomTableModel::EndInsertTop() {
    endInsertRows();
}

void RomTableModel::NameChanged(int position) {
    const QModelIndex cell = index(position - 1, 0);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole});
}

// The verdict's mark on the name's icon and its two cells.
void RomTableModel::DatVerdictChanged(int position) {
    const QModelIndex name = index(position - 1, static_cast<int>(Column::Name));
    emit dataChanged(name, name, {Qt::DecorationRole});
    const QModelIndex first = index(position - 1, static_cast<int>(Column::DatName));
    const QModelIndex last = index(position - 1, static_cast<int>(Column::DatCheck));
    // One signal covers the range from first to last, so DatName must not stand to the right of
    // DatCheck.
    emit dataChanged(first, last, {Qt::DisplayRole, Qt::ToolTipRole});
}

void RomTableModel::BeginRemove(int position) {
    beginRemoveRows({}, position - 1, position - 1);
}
void RomTableModel::EndRemove() {
    endRemoveRows();
}

void RomTableModel::BeginClear() {
    // A reset makes views drop their selection and invalidates the persistent indexes, so nothing
    // has to be carried over.
    beginResetModel();
}
void RomTableModel::EndClear() {
    endResetModel();
}

void RomTableModel::BeginReorder() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, since its receivers may create persistent indexes in answer to it.
    // The ids must be read now, while the list still has its old order.
    reorderFrom_ = persistentIndexList();
    reorderIds_.clear();
    reorderIds_.reserve(static_cast<std::size_t>(reorderFrom_.size()));
    for (const QModelIndex& i : reorderFrom_) {
        reorderIds_.push_back(list_.RowId(i.row() + 1));
    }
}

void RomTableModel::EndReorder() {
    QModelIndexList to;
    to.reserve(reorderFrom_.size());
    for (qsizetype k = 0; k < reorderFrom_.size(); ++k) {
        const int position = list_.PositionOf(reorderIds_[static_cast<std::size_t>(k)]);
        // An index at row 4 was noted with the id at position 5; if that id is now at position 2,
        // the index moves to row 1 in the same column. An id without a position gives an invalid
        // index.
        to.append(position > 0 ? index(position - 1, reorderFrom_[k].column()) : QModelIndex());
    }
    // Must come before layoutChanged, so that selections already point at the moved rows when
    // views react.
    changePersistentIndexList(reorderFrom_, to);
    reorderFrom_.clear();
    reorderIds_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace zider::ui
