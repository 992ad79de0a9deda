// The ROM list as a model: rows at positions 1 (top) to Count, one text per column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/dat_check.h"
#include "core/digest.h"
#include "core/rom_record.h"
#include "list/columns.h"
#include "list/text_hash.h"

namespace zider {

// One row: a text for each column in the order of Column; Blank stays empty. The
// typed values beside the texts are what the texts were made from, so nothing
// reads a cell back as a number or a verdict.
struct RomRow {
    std::uint64_t id = 0;  // unique for the life of the list; survives moves
    std::array<std::string, kColumnCount> text;
    std::string_view iconKey;            // "GB1" when CGB is exactly "No", else "GB"
    std::int64_t fileSize = 0;           // the FileSize text's number
    DatCheck datCheck = DatCheck::None;  // the DatCheck text's verdict
    // The values the CRC32 and SHA1 texts show; absent where those are empty.
    std::optional<std::uint32_t> crc32;
    std::optional<Sha1Digest> sha1;
};

// Told of every change, each "Begin" before the rows change and its end after,
// so a view can mirror the list without reading it behind its back.
class RomListObserver {
  public:
    virtual ~RomListObserver() = default;
    // count rows go on top at once.
    virtual void BeginInsertTop(int /*count*/) {}
    virtual void EndInsertTop() {}
    virtual void NameChanged(int /*position*/) {}
    virtual void DatVerdictChanged(int /*position*/) {}
    virtual void BeginRemove(int /*position*/) {}
    virtual void EndRemove() {}
    virtual void BeginClear() {}
    virtual void EndClear() {}
    virtual void BeginReorder() {}
    virtual void EndReorder() {}
};

class RomList {
  public:
    int Count() const { return static_cast<int>(rows_.size()); }

    void InsertTop(std::string name, const RomRecord& record);
    // The same, the record's texts moved into the row's cells.
    void InsertTop(std::string name, RomRecord&& record);
    // A row to be, its cells made from the name and the record: pure, so that it can
    // be made on the thread that read the file, on the heap where it will stay. Its id
    // is given when it is inserted.
    static std::unique_ptr<RomRow> RowOf(std::string name, RomRecord record);
    // The same cells made into row, which may be one made before: every field of it
    // is set as RowOf sets a new one's, and its texts' room is reused where it can be.
    static void FillRow(RomRow& row, std::string name, RomRecord&& record);
    // Rows made by RowOf end where InsertTop of each in turn puts them (the last on
    // top), with ids in that order, told to the observer as one insertion. The list
    // takes them as they are: rows is left empty.
    void InsertTop(std::vector<std::unique_ptr<RomRow>>& rows);

    // Positions run from 1 to Count.
    const std::string& Name(int position) const;
    void SetName(int position, std::string name);
    // The DatName and DatCheck cells of the row at position; DatCheck shows the
    // check's text, empty for None.
    void SetDatVerdict(int position, std::string name, DatCheck check);
    const std::string& Text(int position, Column c) const;
    // The row at position whole, for a writer that reads every cell of it.
    const RomRow& Row(int position) const { return RowAt(position); }
    // The values behind the FileSize, DatCheck, CRC32 and SHA1 texts.
    std::int64_t FileSize(int position) const;
    DatCheck Check(int position) const;
    std::optional<std::uint32_t> Crc32(int position) const;
    std::optional<Sha1Digest> Sha1(int position) const;
    // The row's icon: "GB1" for a monochrome cartridge, else "GB".
    std::string_view IconKey(int position) const;
    std::uint64_t RowId(int position) const;
    // The position of the row with this id, or 0 when it is gone.
    int PositionOf(std::uint64_t id) const;

    // Exact comparison; answered through a hash index kept with the rows.
    bool ContainsPath(std::string_view path) const;

    // Flips SortOrder and sorts stably by the column's text (never by number).
    // An empty list is left alone, SortOrder included.
    void SortByColumn(int column);

    // Removes the row at SelectedIndex, bounded to Count first. Nothing when the
    // list is empty or no row was ever selected (SelectedIndex 0).
    void DeleteSelected();

    void Clear();

    int SortOrder() const { return sortOrder_; }  // 0 ascending, 1 descending
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int position) { selectedIndex_ = position; }

    void SetObserver(RomListObserver* observer) { observer_ = observer; }

  private:
    void PushTop(std::unique_ptr<RomRow> row);
    const RomRow& RowAt(int position) const;
    void Unindex(const RomRow& row);

    // A deque: InsertTop adds at the front without moving the other rows. Each row
    // stays where it was made, so inserting, sorting and deleting move pointers, not
    // a row's texts.
    std::deque<std::unique_ptr<RomRow>> rows_;
    // FilePath -> how many rows hold it; a path is present exactly while its count is
    // above 0.
    absl::flat_hash_map<std::string, int, TextHash, std::equal_to<>> pathCount_;
    std::uint64_t nextId_ = 1;
    // 1 so that the first header click of a run sorts ascending.
    int sortOrder_ = 1;
    std::int32_t selectedIndex_ = 0;
    RomListObserver* observer_ = nullptr;
};

}  // namespace zider
