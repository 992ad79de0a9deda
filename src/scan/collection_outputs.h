// What the lister writes of the collection as a whole after its rows: the fixdat
// (one file, or one for each DAT into a folder), the report and the duplicates; and
// the DATs it loads, a folder of them as the window loads its dat folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/rom_record.h"
#include "dat/collection.h"
#include "dat/dat_library.h"
#include "files/input_guard.h"
#include "scan/options.h"

namespace zider::scan {

using TellError = std::function<void(const Error& error)>;

// A listed row as the collection outputs see it; the names only when the report or
// the duplicates are written, which name the rows.
struct CollectedRow {
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc32;
    std::optional<Sha1Digest> sha1;
    std::string fileName;  // the file's own name, as the verdict asks for it
    std::string filePath;
    std::string source;  // the file read for the row: the file, or the archive of a member
};

// The row of record, named fileName, as options wants it kept.
CollectedRow RowOf(const Options& options, const RomRecord& record, std::string_view fileName);

// The rows gathered as they are listed: for the fixdat only their sizes and hashes,
// for the report and the duplicates every row whole.
class Collection {
  public:
    explicit Collection(const Options& options);
    // Whether any collection output is written, so that the rows are wanted at all.
    bool Wanted() const { return wanted_; }
    // source: the path the walk gave, which the row is the file of or a member of.
    void Add(const CollectedRow& row, std::string_view source);

    // The DAT files read from --dat folders, for the guard once the walk is done.
    std::vector<std::string>& FolderDats() { return folderDats_; }
    const std::vector<std::string>& FolderDats() const { return folderDats_; }
    const HeldFiles& Held() const { return held_; }
    const std::vector<CollectedRow>& Rows() const { return rows_; }

  private:
    bool wanted_;
    bool keepRows_;
    bool keepSources_;
    HeldFiles held_;
    std::vector<CollectedRow> rows_;
    std::vector<std::string> folderDats_;
};

// Each --dat in its order into dats: a folder's DAT files as DatLibrary::LoadFolder
// loads them (those read noted in collection), any other path as a DAT file. The
// errors go to tell, in order.
void LoadDats(const Options& options, DatLibrary& dats, Collection& collection,
              const TellError& tell);

enum class Written {
    Done,
    SomeFailed,  // an output could not be written (told)
    OverInput,   // an output would take an input's place: a usage error (told), nothing written
};

// Once the rows are listed and the walk has ended: every output's path checked
// against the inputs (the guard, when given, gets the folders' DATs first), then
// the DATs' lines on standard error (with --one-per-game each DAT's titles after its
// games; the fixdat then names one game a missing title) and the outputs written;
// last the rebuild, which runs only once every row is read, so nothing it places
// under a folder being listed is ever read as a row of the same run.
Written WriteCollectionOutputs(const Options& options, const DatLibrary& dats,
                               const Collection& collection, InputGuard* guard,
                               const TellError& tell);

}  // namespace zider::scan
