// The columns of the ROM list, each defined once: title, alignment, width and where
// its text comes from. A new column is an enumerator, one line of kColumns and, when
// the record supplies its text, a field of RomRecord.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/rom_record.h"

namespace zider {

enum class Column : int {
    Name = 0,
    FileSize,
    CartName,
    SGB,
    CGB,
    CartType,
    ROMSize,
    RAMSize,
    Country,
    Licence,
    Ver,
    BootCode,
    ScrollCode,
    InfoSum,
    CheckSum,
    FilePath,
    CRC32,  // the hashes: shown and sorted, never exported
    SHA1,
    DatName,   // what the DAT files say of the row (RomList::SetDatVerdict): shown
    DatCheck,  // and sorted, never exported; empty until a drop judges the row
    Blank,     // untitled and never written; it still counts as a header, always the last
};

inline constexpr int kColumnCount = static_cast<int>(Column::Blank) + 1;

// The game list export writes the columns Name to CheckSum and never one after them
// (the lister's --path adds FilePath on its own), so columns added later stay out of
// list.txt and list.htm.
inline constexpr int kExportedColumnCount = static_cast<int>(Column::CheckSum) + 1;

constexpr std::size_t ColumnIndex(Column c) {
    return static_cast<std::size_t>(c);
}

enum class Align { Left, Right, Centre };

// A column's text made from the file's record, for a column that is no text field.
using RecordText = std::string (*)(const RomRecord&);

// Plain decimal digits, a "-" when negative.
inline std::string DecimalFileSize(const RomRecord& record) {
    return std::to_string(record.FileSize);
}

// Upper-case hex; empty when the hashes were not taken.
inline std::string HexCrc32(const RomRecord& record) {
    return record.CRC32 ? Crc32Text(*record.CRC32) : std::string();
}
inline std::string HexSha1(const RomRecord& record) {
    return record.SHA1 ? Sha1Text(*record.SHA1) : std::string();
}

// Where InsertTop takes a column's text from: a text field of the record, a text
// made from the record, or neither, for Name (given beside the record), the DAT
// verdict (set after the insertion) and Blank (always empty).
struct FromRecord {
    // Implicit, so that a line of kColumns names the field or the function alone.
    constexpr FromRecord() = default;
    constexpr FromRecord(std::string RomRecord::*f) : field(f) {}
    constexpr FromRecord(RecordText m) : make(m) {}

    std::string RomRecord::*field = nullptr;
    RecordText make = nullptr;
};

struct ColumnInfo {
    Column column;  // the line's own enumerator, checked against its place below
    std::string_view title;
    Align align;
    int widthTwips;
    FromRecord text;
};

inline constexpr auto kColumns = std::to_array<ColumnInfo>({
    {Column::Name, "Name", Align::Left, 3000, {}},
    {Column::FileSize, "FileSize", Align::Right, 900, DecimalFileSize},
    {Column::CartName, "CartName", Align::Left, 1620, &RomRecord::CartName},
    {Column::SGB, "SGB", Align::Centre, 450, &RomRecord::SGB},
    {Column::CGB, "CGB", Align::Centre, 450, &RomRecord::CGB},
    {Column::CartType, "CartType", Align::Centre, 2610, &RomRecord::CartType},
    {Column::ROMSize, "ROMSize", Align::Centre, 900, &RomRecord::ROMSize},
    {Column::RAMSize, "RAMSize", Align::Centre, 900, &RomRecord::RAMSize},
    {Column::Country, "Country", Align::Centre, 810, &RomRecord::Country},
    {Column::Licence, "Licence", Align::Left, 2000, &RomRecord::Licence},
    {Column::Ver, "Ver.", Align::Centre, 540, &RomRecord::Ver},
    {Column::BootCode, "BootCode", Align::Left, 900, &RomRecord::BootCode},
    {Column::ScrollCode, "ScrollCode", Align::Centre, 1075, &RomRecord::ScrollCode},
    {Column::InfoSum, "InfoSum", Align::Centre, 810, &RomRecord::InfoSum},
    {Column::CheckSum, "CheckSum", Align::Left, 990, &RomRecord::CheckSum},
    {Column::FilePath, "FilePath", Align::Left, 5000, &RomRecord::FilePath},
    {Column::CRC32, "CRC32", Align::Centre, 1100, HexCrc32},
    {Column::SHA1, "SHA1", Align::Left, 4400, HexSha1},
    {Column::DatName, "DatName", Align::Left, 3000, {}},
    {Column::DatCheck, "DatCheck", Align::Centre, 900, {}},
    {Column::Blank, "", Align::Left, 1440, {}},
});

static_assert(kColumns.size() == kColumnCount, "one line of kColumns for each Column");

constexpr bool ColumnsInEnumOrder() {
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (static_cast<std::size_t>(kColumns[i].column) != i) {
            return false;
        }
    }
    return true;
}
static_assert(ColumnsInEnumOrder(), "kColumns lists the columns in the order of Column");

static_assert(kColumns.back().column == Column::Blank && kColumns.back().title.empty() &&
                  kColumns.back().text.field == nullptr && kColumns.back().text.make == nullptr,
              "the last column, Blank, has no title and no text");

}  // namespace zider
