// The seventeen columns of the ROM list: one table of titles, alignments and widths.
#pragma once

#include <array>
#include <string_view>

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
    Blank,  // untitled and never written; it still counts as a header
};

inline constexpr int kColumnCount = 17;

enum class Align { Left, Right, Centre };

struct ColumnInfo {
    std::string_view title;
    Align align;
    int widthTwips;
};

inline constexpr std::array<ColumnInfo, kColumnCount> kColumns{{
    {"Name", Align::Left, 3000},
    {"FileSize", Align::Right, 900},
    {"CartName", Align::Left, 1620},
    {"SGB", Align::Centre, 450},
    {"CGB", Align::Centre, 450},
    {"CartType", Align::Centre, 2610},
    {"ROMSize", Align::Centre, 900},
    {"RAMSize", Align::Centre, 900},
    {"Country", Align::Centre, 810},
    {"Licence", Align::Left, 2000},
    {"Ver.", Align::Centre, 540},
    {"BootCode", Align::Left, 900},
    {"ScrollCode", Align::Centre, 1075},
    {"InfoSum", Align::Centre, 810},
    {"CheckSum", Align::Left, 990},
    {"FilePath", Align::Left, 5000},
    {"", Align::Left, 1440},
}};

constexpr const ColumnInfo& ColumnAt(Column c) { return kColumns[static_cast<int>(c)]; }

}  // namespace zider
