// The game list export: "list.txt" (CSV) or "list.htm" (HTML) in the program folder.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "list/rom_list.h"

namespace zider {

// The whole file text as UTF-8, the final extra CR LF included: the columns Name to
// CheckSum (kExportedColumnCount of them), then the extra columns in their order
// (for the command-line lister only: FilePath, the hashes, the DAT verdict).
std::string GameListText(const RomList& list, bool asCsv, std::span<const Column> extra = {});

// The lister's extra columns: FilePath for withPath, then CRC32 and SHA1 for withHashes,
// then DatName and DatCheck for withDat.
std::vector<Column> ListerColumns(bool withPath, bool withHashes, bool withDat = false);

struct SaveOutcome {
    enum class Kind {
        Nothing,  // empty list: no file touched, nothing to tell
        Saved,    // path names the file written
        Failed,   // error says what failed, with the system's reason
    };
    Kind kind = Kind::Nothing;
    std::string path;  // the file written, as the file system spells it
    Error error;
};

// Writes through a temporary file in the same folder, renamed over the old file
// only when complete, so a failed export never destroys the previous list.
SaveOutcome SaveGameList(const RomList& list, const std::string& programFolder,
                         std::string_view systemCode, bool asCsv);

}  // namespace zider
