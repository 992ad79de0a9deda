// The list with every column the window shows, as CSV (RFC 4180) in UTF-8: the save
// of the file menu, to a file the user names. The game list export (list.txt,
// list.htm) is another writer and stays as it is.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "export/game_list.h"
#include "list/columns.h"
#include "list/rom_list.h"

namespace zider {

// Every titled column in the window's order: the export's fifteen, then FilePath,
// CRC32, SHA1, DatName and DatCheck. Blank, untitled and always empty, is none of them.
inline constexpr std::size_t kAllColumnCount = kColumnCount - 1;
std::array<Column, kAllColumnCount> AllColumns();

// The header line of the column titles, then one line a row in the list's current
// order, each line ended by CR LF as RFC 4180 has it (and spreadsheets read). No
// byte order mark: the file is plain UTF-8, the first title "Name" to every reader.
// A cell's text is the one the lister writes for that column, and each byte that
// starts no UTF-8 character becomes U+FFFD, so the whole file is valid UTF-8.
std::string AllColumnsCsv(const RomList& list);

// Writes AllColumnsCsv to target as the export writes its list: through a new file
// beside it, renamed over it only when complete, so a failed save leaves the old file.
SaveOutcome SaveAllColumns(const RomList& list, const std::string& target,
                           const CreateTemporaryFile& createTemporary = {});

}  // namespace zider
