/*
 * Gathers what a run keeps of its listed rows and, after the last row, turns it into the
 * collection's files. LoadDats fills the library and notes the DAT files of folders; then each row
 * goes through RowOf and Collection::Add, which counts it as held and stores the row only when an
 * output names rows. WriteCollectionOutputs matches the held files against the DATs, makes every
 * output's text in memory, checks all paths against the inputs, and only then writes. The rebuild
 * comes last and works from the stored rows. A failed output is told and remembered in the result,
 * while the others are still tried.
 */
#include "scan/collection_outputs.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "core/name_text.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "dat/collection_report.h"
#include "dat/duplicates.h"
#include "dat/titles.h"
#include "export/game_list.h"
#include "files/native_path.h"
#include "scan/rebuild_run.h"

namespace zider::scan {

namespace {

namespace fs = std::filesystem;

bool IsFolder(const std::string& path) {
    std::error_code ec;
    // The overload with an error code does not throw: a path that is missing or cannot be looked
    // at is simply no folder, so LoadDats then takes it for a DAT file.
    return fs::is_directory(NativePath(path), ec);
}

// One file to write: the option that asked for it, where, and its bytes.
struct Output {
    // A view, not a copy: it is only given string literals, which outlive every Output.
    std::string_view option;
    std::string path;
    std::string bytes;
};

// The folder of --fixdat FOLDER without its trailing separators, so that its files'
// paths read as one; the root keeps its own.
std::string FolderOf(std::string folder) {
    // The size test keeps the root: "out//" becomes "out", but "/" stays "/".
    while (folder.size() > 1 && folder.back() == kPathSeparator) {
        folder.pop_back();
    }
    return folder;
}

std::vector<CollectionRow> ReportRows(const std::vector<CollectedRow>& rows) {
    std::vector<CollectionRow> views;
    views.reserve(rows.size());
    for (const CollectedRow& row : rows) {
        views.push_back({{row.size, row.crc32, row.sha1, row.fileName}, row.filePath});
    }
    return views;
}

// The holdings a fixdat is made of: with --one-per-game, one missing game a title.
std::vector<DatHolding> FixDatHoldings(const Options& options, const DatLibrary& dats,
                                       const std::vector<DatHolding>& holdings) {
    if (!options.onePerGame) {
        return holdings;
    }
    std::vector<DatHolding> cut;
    cut.reserve(holdings.size());
    // holdings[d] belongs to dats.Files()[d]: the two run in parallel, so neither may be reordered
    // or filtered alone.
    for (std::size_t d = 0; d < holdings.size(); ++d) {
        cut.push_back(OnePerTitle(dats.Files()[d].file, holdings[d], *options.onePerGame));
    }
    return cut;
}

// Each DAT's games, and with --one-per-game its titles, on standard error.
void TellHoldings(const Options& options, const DatLibrary& dats,
                  const std::vector<DatHolding>& holdings) {
    for (std::size_t d = 0; d < holdings.size(); ++d) {
        const LoadedDat& dat = dats.Files()[d];
        std::cerr << utf8::Repair(HoldingLine(dat, holdings[d])) << "\n";
        if (options.onePerGame) {
            const TitleHolding titles = HoldTitles(dat.file, GamesHeld(dat.file, holdings[d]));
            std::cerr << utf8::Repair(TitleLine(dat, titles)) << "\n";
        }
    }
}

// Every file the collection outputs write, in the order they are written.
std::vector<Output> CollectionFiles(const Options& options, const DatLibrary& dats,
                                    const Collection& collection,
                                    const std::vector<DatHolding>& all) {
    // Left empty without --fixdat, as neither branch below then reads it.
    const std::vector<DatHolding> holdings =
        options.fixdat ? FixDatHoldings(options, dats, all) : std::vector<DatHolding>();
    std::vector<Output> outputs;
    if (options.fixdat && !options.fixdatFolder) {
        outputs.push_back({"--fixdat", *options.fixdat, FixDatText(dats.Files(), holdings)});
    } else if (options.fixdat) {
        const std::string folder = FolderOf(*options.fixdat);
        // Taken by reference that is not const, so that each text can be moved into its output
        // instead of copied.
        for (DatFixDat& fixdat : PerDatFixDats(dats.Files(), holdings, TodayText())) {
            outputs.push_back(
                {"--fixdat", JoinPath(folder, fixdat.fileName), std::move(fixdat.text)});
        }
    }
    if (options.dir2dat) {
        std::vector<DatQuery> rows;
        rows.reserve(collection.Rows().size());
        for (const CollectedRow& row : collection.Rows()) {
            rows.push_back({row.size, row.crc32, row.sha1, row.fileName});
        }
        outputs.push_back({"--dir2dat", *options.dir2dat,
                           UnknownDatText(rows, UnknownRows(dats, rows), TodayText())});
    }
    // One report serves both outputs, so asking for both judges the rows once.
    if (options.report || options.duplicates) {
        const std::vector<CollectionRow> rows = ReportRows(collection.Rows());
        const CollectionReport report = MakeCollectionReport(dats, rows);
        if (options.report) {
            outputs.push_back({"--report", *options.report, ReportCsv(report, dats, rows)});
        }
        if (options.duplicates) {
            outputs.push_back(
                {"--duplicates", *options.duplicates, DuplicatesCsv(report.duplicates, rows)});
        }
    }
    return outputs;
}

// Stops at the first clash, which is told as a usage error; later clashes are not told in the same
// run.
bool OverInput(const InputGuard& guard, const std::vector<Output>& outputs) {
    for (const Output& output : outputs) {
        if (const std::optional<std::string> input = guard.InputAt(output.path)) {
            TellUsageError(std::string(output.option) + " " + PathText(output.path) +
                           " would overwrite the input " + PathText(*input));
            return true;
        }
    }
    return false;
}

// The folder of the per-DAT fixdats, made when missing; false when it cannot be (told).
bool MakeFixDatFolder(const Options& options, const TellError& tell) {
    if (!options.fixdat || !options.fixdatFolder) {
        return true;
    }
    const std::string folder = FolderOf(*options.fixdat);
    std::error_code ec;
    fs::create_directories(NativePath(folder), ec);
    // Looked at again after the making, so that success means a folder really stands there; when
    // only this test fails there is no system message, and the error's text is empty.
    if (ec || !IsFolder(folder)) {
        tell(Error{Failure::Create, folder, ec ? ec.message() : std::string()});
        return false;
    }
    return true;
}

}  // namespace

CollectedRow RowOf(const Options& options, const RomRecord& record, std::string_view fileName) {
    // The three empty values are fileName, filePath and source; source is filled in by
    // Collection::Add, which knows the file walked.
    CollectedRow row{
        static_cast<std::uint64_t>(record.FileSize), record.CRC32, record.SHA1, {}, {}, {}};
    // The same options as keepRows_ in Collection: a new output that names rows must be added in
    // both places, or its rows are missing or nameless.
    if (options.report || options.duplicates || options.dir2dat || options.rebuild) {
        row.fileName = fileName;
        row.filePath = record.FilePath;
    }
    return row;
}

// wanted_ is wider than keepRows_: with --fixdat alone rows are wanted and counted in held_, yet
// rows_ stays empty, which saves the memory of a row for each file.
Collection::Collection(const Options& options)
    : wanted_(options.fixdat || options.report || options.duplicates || options.dir2dat ||
              options.rebuild || options.onePerGame),
      keepRows_(options.report || options.duplicates || options.dir2dat || options.rebuild),
      keepSources_(options.rebuild.has_value()) {}

void Collection::Add(const CollectedRow& row, std::string_view source) {
    // Counted whether or not the row is kept, and without its name: holdings go by size and hashes
    // here.
    held_.Add({row.size, row.crc32, row.sha1, {}});
    if (keepRows_) {
        rows_.push_back(row);
        if (keepSources_) {
            rows_.back().source = source;
        }
    }
}

void LoadDats(const Options& options, DatLibrary& dats, Collection& collection,
              const TellError& tell) {
    for (const std::string& path : options.dats) {
        std::vector<Error> errors;
        if (IsFolder(path)) {
            std::optional<Error> unlisted;
            // Noted now but entered in the guard only by WriteCollectionOutputs, as the walk's
            // thread enters its own files in the guard until it ends.
            for (std::string& file : DatFilesIn(path, unlisted)) {
                collection.FolderDats().push_back(std::move(file));
            }
            errors = dats.AddFolder(path);
        } else {
            errors = dats.Load(path);
        }
        for (const Error& error : errors) {
            tell(error);
        }
    }
}

Written WriteCollectionOutputs(const Options& options, const DatLibrary& dats,
                               const Collection& collection, InputGuard* guard,
                               const TellError& tell) {
    const std::vector<DatHolding> holdings = collection.Held().HaveAndMiss(dats.Files());
    // Every text is made before the first write, so a clash found below leaves nothing written, at
    // the price of holding all outputs in memory at once.
    const std::vector<Output> outputs = CollectionFiles(options, dats, collection, holdings);
    if (guard != nullptr) {
        // Must come before OverInput, which would otherwise let an output replace a DAT read from
        // a folder.
        for (const std::string& file : collection.FolderDats()) {
            guard->AddRead(file);
        }
        if (OverInput(*guard, outputs)) {
            return Written::OverInput;
        }
    }
    if (options.fixdat || options.onePerGame) {
        TellHoldings(options, dats, holdings);
    }
    Written written = Written::Done;
    bool folderMade = true;
    // The assignment runs only for a fixdat folder; for a single fixdat file folderMade stays
    // true, and the file is written below.
    if (options.fixdat && options.fixdatFolder && !(folderMade = MakeFixDatFolder(options, tell))) {
        written = Written::SomeFailed;
    }
    for (const Output& output : outputs) {
        // Without their folder the fixdats are passed over, the one error told for the folder
        // standing for them all; the report, the duplicates and the other outputs are still
        // written.
        if (output.option == "--fixdat" && !folderMade) {
            continue;
        }
        const SaveOutcome saved = SaveFileBytes(output.path, output.bytes);
        if (saved.kind == SaveOutcome::Kind::Failed) {
            tell(*saved.error);
            written = Written::SomeFailed;
        }
    }
    // Runs even when an output above failed, and can only turn Done into SomeFailed, never the
    // reverse.
    if (options.rebuild && !RunRebuild(options, dats, collection.Rows(), tell)) {
        written = Written::SomeFailed;
    }
    return written;
}

}  // namespace zider::scan
