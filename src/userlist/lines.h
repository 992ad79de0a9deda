// The lines offered for "gb.dat": one for the clicked row, and the not-in-list search.
#pragma once

#include <string>
#include <string_view>

#include "list/rom_list.h"

namespace zider {

// Name, CartName, ChecksumKey and remark joined by "," (no line end, no quoting).
std::string UserListLine(const RomList& list, int position, std::string_view remark);

// Records the clicked position as SelectedIndex and returns its line, empty remark.
std::string ShowSelectedRow(RomList& list, int position);

// Every row whose name still ends like a ROM file, as a line with its name as the
// remark, each ending in CR LF, then CR LF and "<count>個検出"; or "みつかりません。".
std::string SearchNotInList(const RomList& list);

// What the search adds while DAT files are loaded: CR LF, then how many rows have
// bytes that no DAT knows (DatCheck "UnKnown" or "BAD"), as "DATに無いもの: <count>個".
std::string NotInDatsLine(const RomList& list);

}  // namespace zider
