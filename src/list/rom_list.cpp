#include "list/rom_list.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace zider {

namespace {

constexpr std::string_view kIconColour = "GB";
constexpr std::string_view kIconMono = "GB1";

constexpr std::size_t kNameSlot = ColumnIndex(Column::Name);
constexpr std::size_t kPathSlot = ColumnIndex(Column::FilePath);
constexpr std::size_t kCgbSlot = ColumnIndex(Column::CGB);

// What a position outside 1..Count reads in a release build: an empty row, so a
// caller's mistake shows as empty text instead of touching memory it does not own.
const RomRow& EmptyRow() {
    static const RomRow row{};
    return row;
}

}  // namespace

std::unique_ptr<RomRow> RomList::RowOf(std::string name, RomRecord record) {
    auto made = std::make_unique<RomRow>();
    FillRow(*made, std::move(name), std::move(record));
    return made;
}

void RomList::FillRow(RomRow& row, std::string name, RomRecord&& record) {
    // The made texts first, from the whole record; then its text fields move in. The
    // cells filled by neither are left empty, as a new row's are.
    for (const ColumnInfo& column : kColumns) {
        std::string& cell = row.text[ColumnIndex(column.column)];
        if (column.text.make != nullptr) {
            cell = column.text.make(record);
        } else if (column.text.field == nullptr) {
            cell.clear();
        }
    }
    for (const ColumnInfo& column : kColumns) {
        if (column.text.field != nullptr) {
            row.text[ColumnIndex(column.column)] = std::move(record.*column.text.field);
        }
    }
    row.text[kNameSlot] = std::move(name);
    row.id = 0;
    row.iconKey = row.text[kCgbSlot] == "No" ? kIconMono : kIconColour;
    row.fileSize = record.FileSize;
    row.datCheck = DatCheck::None;
    row.crc32 = record.CRC32;
    row.sha1 = record.SHA1;
}

void RomList::PushTop(std::unique_ptr<RomRow> row) {
    rows_.push_front(std::move(row));
    ++pathCount_[rows_.front()->text[kPathSlot]];
}

void RomList::InsertTop(std::string name, const RomRecord& record) {
    InsertTop(std::move(name), RomRecord(record));
}

void RomList::InsertTop(std::string name, RomRecord&& record) {
    std::unique_ptr<RomRow> row = RowOf(std::move(name), std::move(record));
    row->id = nextId_++;
    if (observer_) {
        observer_->BeginInsertTop(1);
    }
    PushTop(std::move(row));
    if (observer_) {
        observer_->EndInsertTop();
    }
}

void RomList::InsertTop(std::vector<std::unique_ptr<RomRow>>& rows) {
    if (rows.empty()) {
        return;
    }
    for (const std::unique_ptr<RomRow>& row : rows) {
        row->id = nextId_++;
    }
    if (observer_) {
        observer_->BeginInsertTop(static_cast<int>(rows.size()));
    }
    for (std::unique_ptr<RomRow>& row : rows) {
        PushTop(std::move(row));
    }
    rows.clear();
    if (observer_) {
        observer_->EndInsertTop();
    }
}

const RomRow& RomList::RowAt(int position) const {
    assert(position >= 1 && position <= Count() && "row position out of range");
    if (position < 1 || position > Count()) {
        return EmptyRow();
    }
    return *rows_[static_cast<std::size_t>(position - 1)];
}

const std::string& RomList::Name(int position) const {
    return RowAt(position).text[kNameSlot];
}

void RomList::SetName(int position, std::string name) {
    assert(position >= 1 && position <= Count() && "row position out of range");
    if (position < 1 || position > Count()) {
        return;
    }
    rows_[static_cast<std::size_t>(position - 1)]->text[kNameSlot] = std::move(name);
    if (observer_) {
        observer_->NameChanged(position);
    }
}

void RomList::SetDatVerdict(int position, std::string name, DatCheck check) {
    assert(position >= 1 && position <= Count() && "row position out of range");
    if (position < 1 || position > Count()) {
        return;
    }
    RomRow& row = *rows_[static_cast<std::size_t>(position - 1)];
    row.text[ColumnIndex(Column::DatName)] = std::move(name);
    row.text[ColumnIndex(Column::DatCheck)] = DatCheckText(check);
    row.datCheck = check;
    if (observer_) {
        observer_->DatVerdictChanged(position);
    }
}

const std::string& RomList::Text(int position, Column c) const {
    const int k = static_cast<int>(c);
    assert(k >= 0 && k < kColumnCount && "column out of range");
    if (k < 0 || k >= kColumnCount) {
        return EmptyRow().text[kNameSlot];
    }
    return RowAt(position).text[static_cast<std::size_t>(k)];
}

std::int64_t RomList::FileSize(int position) const {
    return RowAt(position).fileSize;
}

DatCheck RomList::Check(int position) const {
    return RowAt(position).datCheck;
}

std::optional<std::uint32_t> RomList::Crc32(int position) const {
    return RowAt(position).crc32;
}

std::optional<Sha1Digest> RomList::Sha1(int position) const {
    return RowAt(position).sha1;
}

std::string_view RomList::IconKey(int position) const {
    return RowAt(position).iconKey;
}

std::uint64_t RomList::RowId(int position) const {
    return RowAt(position).id;
}

int RomList::PositionOf(std::uint64_t id) const {
    if (id == 0) {
        return 0;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->id == id) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

bool RomList::ContainsPath(std::string_view path) const {
    return pathCount_.find(path) != pathCount_.end();
}

void RomList::Unindex(const RomRow& row) {
    const auto it = pathCount_.find(std::string_view(row.text[kPathSlot]));
    assert(it != pathCount_.end() && "path index out of step with the rows");
    if (it != pathCount_.end() && --it->second == 0) {
        pathCount_.erase(it);
    }
}

// Texts compare byte by byte as unsigned values (std::string's ordering), which for
// UTF-8 is the order of code points: upper case before lower case, digits as
// characters ("1048576" < "262144"), Japanese after ASCII.
void RomList::SortByColumn(int column) {
    assert(column >= 0 && column < kColumnCount && "column out of range");
    if (column < 0 || column >= kColumnCount || rows_.empty()) {
        return;
    }
    sortOrder_ = sortOrder_ == 1 ? 0 : 1;
    const bool ascending = sortOrder_ == 0;
    const auto c = static_cast<std::size_t>(column);

    // The sort runs over a compact array of keys, not over the rows: each key holds the
    // text's first eight bytes as a big-endian number, which orders like the bytes
    // themselves, so most comparisons never reach the row's memory; and the rows are
    // put in order once, at the end.
    constexpr std::size_t kPrefixBytes = sizeof(std::uint64_t);
    struct Key {
        std::uint64_t prefix;
        std::string_view text;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::string_view t = rows_[i]->text[c];
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < kPrefixBytes; ++b) {
            prefix = (prefix << 8) | (b < t.size() ? static_cast<unsigned char>(t[b]) : 0u);
        }
        keys.push_back({prefix, t, i});
    }
    const auto less = [](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        // Equal prefixes of texts no longer than the prefix: the shorter is a prefix of
        // the longer (the rest is zero bytes), so the lengths decide.
        if (a.text.size() <= kPrefixBytes && b.text.size() <= kPrefixBytes) {
            return a.text.size() < b.text.size();
        }
        return a.text < b.text;
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        return ascending ? less(a, b) : less(b, a);
    });

    if (observer_) {
        observer_->BeginReorder();
    }
    std::deque<std::unique_ptr<RomRow>> sorted;
    for (const Key& k : keys) {
        sorted.push_back(std::move(rows_[k.index]));
    }
    rows_ = std::move(sorted);
    if (observer_) {
        observer_->EndReorder();
    }
}

void RomList::DeleteSelected() {
    if (rows_.empty() || selectedIndex_ < 1) {
        return;
    }
    if (selectedIndex_ > Count()) {
        selectedIndex_ = Count();
    }
    const int position = selectedIndex_;
    if (observer_) {
        observer_->BeginRemove(position);
    }
    const auto it = rows_.begin() + (position - 1);
    Unindex(**it);
    rows_.erase(it);
    if (observer_) {
        observer_->EndRemove();
    }
}

void RomList::Clear() {
    if (observer_) {
        observer_->BeginClear();
    }
    rows_.clear();
    pathCount_.clear();
    if (observer_) {
        observer_->EndClear();
    }
}

}  // namespace zider
