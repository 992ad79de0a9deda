// The game list export: "list.txt" (CSV) or "list.htm" (HTML) in the program folder.
#pragma once

#include <functional>
#include <optional>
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

// The same text in pieces, for a writer that streams its rows (the lister): the
// header line, one line a row, the end. Put together they are GameListText.
class GameListWriter {
  public:
    // Appends a field's text as it is written (quoted, escaped).
    using FieldText = std::function<void(std::string& out, std::string_view text)>;

    // extraText writes the fields of the extra columns, when given; the export's
    // own fields are written as they are.
    GameListWriter(bool asCsv, std::span<const Column> extra = {}, FieldText extraText = {});
    void AppendHeader(std::string& out) const;
    void AppendRow(std::string& out, const RomList& list, int position) const;
    // The same of a row that need be in no list.
    void AppendRow(std::string& out, const RomRow& row) const;
    void AppendEnd(std::string& out) const;
    const std::vector<Column>& Columns() const { return columns_; }
    // A field's text as a row writes it, before any quoting or escaping.
    static std::string TextOf(const RomList& list, int position, Column c);
    static std::string TextOf(const RomRow& row, Column c);

  private:
    bool asCsv_;
    std::vector<Column> columns_;
    FieldText extraText_;
};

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
    std::string path;            // the file written, as the file system spells it
    std::optional<Error> error;  // for Failed alone
};

// Asked before the export creates each temporary file it writes before it takes the
// list's place: nothing lets the creation go ahead, a system's error number (0 for
// none) stands for the system's refusal. Tests refuse, or put a file in the way.
using CreateTemporaryFile = std::function<std::optional<int>(const std::string& path)>;

// Writes through a temporary file beside the list, renamed over the old file only
// when complete and on the disk, so a failed export never destroys the previous list.
// The temporary file is always a new one (a name that is taken is passed over), and
// the list keeps its mode and, where the system allows, its owner and group.
// - A list that is a symbolic link: the file it leads to is replaced, the link stays.
// - A list without its owner's write permission was protected by the user: it is
//   never replaced (Failure::Protected).
// - A folder that refuses new files (no write permission, a read-only mount) while
//   the list in it may be written: the list is written in place.
SaveOutcome SaveGameList(const RomList& list, const std::string& programFolder,
                         std::string_view systemCode, bool asCsv,
                         const CreateTemporaryFile& createTemporary = {});

// The same save for any file the program writes whole (the fixdat): the bytes take
// the place of target as the list's take the list's.
SaveOutcome SaveFileBytes(const std::string& target, const std::string& bytes,
                          const CreateTemporaryFile& createTemporary = {});

}  // namespace zider
