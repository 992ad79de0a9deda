// What the DAT files say of one row: the words of its DatCheck column.
#pragma once

#include <string_view>

namespace zider {

enum class DatCheck {
    None,     // no DAT loaded, or the row was never judged: DatName and DatCheck empty
    Ok,       // a rom entry has the row's size and hashes
    BadDump,  // such an entry, marked as a known bad dump
    Bad,      // no entry has its bytes, but one has its file name
    Unknown,  // neither
};

inline constexpr std::string_view kDatOkText = "OK";
inline constexpr std::string_view kDatBadDumpText = "BadDump";
inline constexpr std::string_view kDatBadText = "BAD";
inline constexpr std::string_view kDatUnknownText = "UnKnown";

constexpr std::string_view DatCheckText(DatCheck check) {
    switch (check) {
        case DatCheck::Ok:
            return kDatOkText;
        case DatCheck::BadDump:
            return kDatBadDumpText;
        case DatCheck::Bad:
            return kDatBadText;
        case DatCheck::Unknown:
            return kDatUnknownText;
        case DatCheck::None:
            break;
    }
    return {};
}

}  // namespace zider
