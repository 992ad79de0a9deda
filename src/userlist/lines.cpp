/*
 * Turns rows of a RomList into comma-joined text lines for the user's list, and counts rows for
 * the search's closing text. The clicked row and the search both go through UserListLine, so their
 * fields and order agree. Nothing is kept between calls, and only ShowSelectedRow changes the
 * list, through its selected index.
 */
#include "userlist/lines.h"

#include "core/checksum.h"
#include "core/dat_check.h"
#include "files/rom_names.h"

namespace zider {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFoundSuffix = "個検出";
constexpr std::string_view kNothingFound = "みつかりません。";
constexpr std::string_view kNotInDatsPrefix = "DATに無いもの: ";
constexpr std::string_view kNotInDatsSuffix = "個";

bool ValidPosition(const RomList& list, int position) {
    // Positions count from 1, so an empty list has no valid one.
    return position >= 1 && position <= list.Count();
}

}  // namespace

std::string UserListLine(const RomList& list, int position, std::string_view remark) {
    if (!ValidPosition(list, position)) {
        return {};
    }
    std::string line = list.Name(position);
    line += ',';
    line += list.Text(position, Column::CartName);
    line += ',';
    // NameRowFromUserList looks rows up by this same key form, so a saved line can match its row
    // again.
    line += ChecksumKey(list.Text(position, Column::CheckSum));
    line += ',';
    line += remark;
    return line;
}

std::string ShowSelectedRow(RomList& list, int position) {
    // A position that names no row would leave DeleteSelected aiming at nothing.
    if (!ValidPosition(list, position)) {
        return {};
    }
    list.SetSelectedIndex(position);
    return UserListLine(list, position, {});
}

std::string SearchNotInList(const RomList& list) {
    std::string text;
    long long count = 0;
    for (int k = 1; k <= list.Count(); ++k) {
        const std::string& name = list.Name(k);
        if (!EndsLikeRomName(name)) {
            continue;
        }
        text += UserListLine(list, k, name);
        text += kLineEnd;
        ++count;
    }
    // Each match adds at least its CR LF, so empty text means no row matched.
    if (text.empty()) {
        return std::string(kNothingFound);
    }
    text += kLineEnd;
    text += std::to_string(count);
    text += kFoundSuffix;
    return text;
}

std::string NotInDatsLine(const RomList& list) {
    long long count = 0;
    for (int k = 1; k <= list.Count(); ++k) {
        // A row that only shares an entry's file name is no dump the DATs know:
        // have and miss leave its game missing, and the count agrees.
        const DatCheck check = list.Check(k);
        if (check == DatCheck::Unknown || check == DatCheck::Bad) {
            ++count;
        }
    }
    // The search's text ends without a line end, so this one starts with it: two such rows give CR
    // LF, then "DATに無いもの: 2個".
    std::string line(kLineEnd);
    line += kNotInDatsPrefix;
    line += std::to_string(count);
    line += kNotInDatsSuffix;
    return line;
}

}  // namespace zider
