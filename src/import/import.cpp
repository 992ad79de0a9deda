#include "import/import.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "absl/container/flat_hash_set.h"
#include "core/checksum.h"
#include "core/paths.h"
#include "dat/dat_library.h"
#include "files/read_ahead.h"
#include "list/text_hash.h"
#include "userlist/user_list.h"

namespace zider {

namespace {

// How long a step waits for its path's bytes before it lets events run again.
constexpr std::chrono::milliseconds kWaitSlice{10};

// Where the row with this id stands now, or 0 once it is gone. Between two steps
// nothing but menu commands can move rows, so the row is nearly always still where
// the insertion order puts it and the index lookup is the exception.
int CurrentPosition(const RomList& list, int expected, std::uint64_t id) {
    if (expected >= 1 && expected <= list.Count() && list.RowId(expected) == id) {
        return expected;
    }
    return list.PositionOf(id);
}

// Lists that could not be read, for want of memory: both stay empty, and say so.
ReadLists ListsNotRead(const std::string& programFolder, bool userList, bool dats) {
    ReadLists lists;
    if (userList) {
        lists.userList.emplace();
        lists.userListError = Error{Failure::OutOfMemory, UserListPath(programFolder), {}};
    }
    if (dats) {
        lists.dats.emplace();
        lists.datErrors.push_back(Error{Failure::OutOfMemory, DatFolderPath(programFolder), {}});
    }
    return lists;
}

ReadLists ReadListsGuarded(const ListReader& reader, const std::string& programFolder,
                           bool userList, bool dats) {
    try {
        return reader ? reader(programFolder, userList, dats)
                      : ReadListFiles(programFolder, userList, dats);
    } catch (const std::bad_alloc&) {
        return ListsNotRead(programFolder, userList, dats);
    }
}

// Waits for the lists, letting events run every kWaitSlice, so a slow or hung share
// never stops the window. False when the program was told to end meanwhile.
bool WaitForLists(std::future<ReadLists>& pending, ImportProgress& progress) {
    while (pending.wait_for(kWaitSlice) != std::future_status::ready) {
        progress.RunPendingEvents();
        if (progress.Cancelled()) {
            return false;
        }
    }
    return true;
}

// Reads the lists asked for on a thread of its own; the future gives them once read.
std::future<ReadLists> StartReadingLists(const ImportOptions& options,
                                         const std::string& programFolder, bool users, bool dats,
                                         std::promise<RomNameRule::SetPtr>* names = nullptr) {
    auto promise = std::make_shared<std::promise<ReadLists>>();
    std::future<ReadLists> pending = promise->get_future();
    std::shared_ptr<std::promise<RomNameRule::SetPtr>> told;
    if (names != nullptr) {
        told = std::make_shared<std::promise<RomNameRule::SetPtr>>(std::move(*names));
    }
    const auto tell = [told](const ReadLists& lists) {
        if (told == nullptr) {
            return;
        }
        try {
            told->set_value(lists.dats ? SoftwareRomNames(*lists.dats) : nullptr);
        } catch (const std::bad_alloc&) {
            told->set_value(nullptr);
        }
    };
    try {
        std::thread([promise, tell, reader = options.listReader, programFolder, users, dats] {
            const ReadWorkerScope counted;
            ReadLists lists = ReadListsGuarded(reader, programFolder, users, dats);
            tell(lists);
            promise->set_value(std::move(lists));
        }).detach();
    } catch (const std::exception&) {
        // No thread, or no memory to start one: the lists are not read, which says so.
        ReadLists lists = ListsNotRead(programFolder, users, dats);
        tell(lists);
        promise->set_value(std::move(lists));
    }
    return pending;
}

// The DATs as a drop reads them. When they are not loaded they are read from its
// start, on a thread of their own, beside the drop's files: the names of a software
// list's roms decide which files are ROMs (RomNameRule), and a file whose name ends
// like a ROM's never waits for them.
class DropDats {
  public:
    DropDats(const ImportOptions& options, const std::string& programFolder) {
        if (options.dats == nullptr) {
            return;
        }
        if (options.dats->Loaded()) {
            names_ = RomNameRule(SoftwareRomNames(*options.dats));
            return;
        }
        std::promise<RomNameRule::SetPtr> names;
        names_ = RomNameRule(names.get_future().share());
        pending_ = StartReadingLists(options, programFolder, false, true, &names);
    }

    const RomNameRule& Names() const { return names_; }

    // The DATs read, once they are: false when the program was told to end
    // meanwhile. Events run every kWaitSlice while they are waited for.
    bool Take(DatLibrary& dats, ImportProgress& progress, ImportOutcome& outcome) {
        if (!pending_.valid()) {
            return true;
        }
        if (!WaitForLists(pending_, progress)) {
            return false;
        }
        ReadLists lists = pending_.get();
        if (lists.dats) {
            dats = std::move(*lists.dats);
            outcome.datErrors = std::move(lists.datErrors);
        }
        return true;
    }

  private:
    RomNameRule names_;
    std::future<ReadLists> pending_;
};

// Loads gb.dat when it is not loaded, and takes the DATs the drop read. The file is
// read on a thread of its own while events run every kWaitSlice, so a slow or hung
// share never stops the window; the lists held change only once the reading is
// done. False when the program was told to end meanwhile: the threads, holding only
// their own lists, are left to finish.
bool LoadLists(UserList& userList, DropDats& dropDats, const std::string& programFolder,
               const ImportOptions& options, ImportProgress& progress, ImportOutcome& outcome) {
    if (!userList.ListLoaded()) {
        std::future<ReadLists> pending = StartReadingLists(options, programFolder, true, false);
        if (!WaitForLists(pending, progress)) {
            return false;
        }
        ReadLists lists = pending.get();
        if (lists.userList) {
            userList = std::move(*lists.userList);
            outcome.userListError = std::move(lists.userListError);
        }
    }
    return options.dats == nullptr || dropDats.Take(*options.dats, progress, outcome);
}

}  // namespace

ReadLists ReadListFiles(const std::string& programFolder, bool userList, bool dats) {
    ReadLists lists;
    if (userList) {
        lists.userListError = lists.userList.emplace().LoadUserList(programFolder);
    }
    if (dats) {
        lists.datErrors = lists.dats.emplace().LoadFolder(DatFolderPath(programFolder));
    }
    return lists;
}

void JudgeRowByDats(const DatLibrary& dats, RomList& list, int position) {
    DatQuery query;
    query.size = static_cast<std::uint64_t>(list.FileSize(position));
    query.crc32 = list.Crc32(position);
    query.sha1 = list.Sha1(position);
    query.fileName = list.Name(position);
    const DatVerdict verdict = dats.Judge(query);
    if (verdict.check == DatCheck::None) {
        return;
    }
    list.SetDatVerdict(position, std::string(verdict.gameName), verdict.check);
}

namespace {

// The rows read since events last ran, inserted together before they run again.
class PendingRows {
  public:
    PendingRows(RomList& list, ImportProgress& progress, std::vector<std::uint64_t>& insertedIds)
        : list_(list), progress_(progress), insertedIds_(insertedIds) {}

    bool Listed(const std::string& path) const {
        return list_.ContainsPath(path) || paths_.contains(path);
    }
    void Add(std::unique_ptr<RomRow> row) {
        paths_.insert(row->text[ColumnIndex(Column::FilePath)]);
        rows_.push_back(std::move(row));
    }
    // The list gets the rows, and their ids are kept in the order read.
    void Insert() {
        const int n = static_cast<int>(rows_.size());
        // Room for as many as this time: a slice holds about as many rows as the last.
        paths_.clear();
        paths_.reserve(rows_.size());
        list_.InsertTop(rows_);
        for (int position = n; position >= 1; --position) {
            insertedIds_.push_back(list_.RowId(position));
        }
    }
    // Lets events run, the rows inserted first when they will; true once cancelled.
    bool RunEvents() {
        if (progress_.EventsDue()) {
            Insert();
        }
        progress_.RunPendingEvents();
        if (progress_.Cancelled()) {
            Insert();
            return true;
        }
        return false;
    }

  private:
    RomList& list_;
    ImportProgress& progress_;
    std::vector<std::uint64_t>& insertedIds_;
    std::vector<std::unique_ptr<RomRow>> rows_;
    // The paths of rows_, viewed in the rows, which stay where they are.
    absl::flat_hash_set<std::string_view, TextHash, std::equal_to<>> paths_;
};

// What the window's thread gets of an item: the row made on the worker that read
// its file, where the record still is in that core's cache, or why it could not be
// read. The window's thread only inserts the rows.
struct DropItem {
    std::string rowPath;
    std::variant<std::unique_ptr<RomRow>, Error> result;
};

// The row of an item read whole, its record moved into the row's cells.
void MakeRow(ReadItem& item, DropItem& into) {
    into.rowPath.assign(item.rowPath);
    if (auto* record = std::get_if<RomRecord>(&item.result)) {
        into.result = RomList::RowOf(std::move(item.name), std::move(*record));
    } else {
        into.result = std::move(std::get<Error>(item.result));
    }
}

using DropAhead = ReadAhead<DropItem>;

// Waits for the rows of path `index`, letting events run meanwhile: a slow file (a
// hung network share) keeps the window answering. False once cancelled.
bool WaitForItems(DropAhead& ahead, std::size_t index, ImportProgress& progress,
                  PendingRows& pending, TakenPart<DropItem>& part) {
    while (!ahead.Take(index, kWaitSlice, part)) {
        if (std::string member = ahead.MemberBeingRead(index); !member.empty()) {
            progress.MemberBegun(member);
        }
        if (pending.RunEvents()) {
            return false;
        }
    }
    return true;
}

// Keeps an error with room left for one more, so that memory running out while a
// path's items go in can always be told (CheckPaths).
void KeepError(std::vector<Error>& errors, Error error) {
    if (errors.capacity() - errors.size() < 2) {
        errors.reserve(errors.size() * 2 + 2);
    }
    errors.push_back(std::move(error));
}

// Holds the rows read from dropped path `p` for the top of the list.
void InsertItems(PendingRows& pending, const std::string& p, MadeRun<DropItem>& items,
                 ImportProgress& progress, ImportOutcome& outcome) {
    for (DropItem& item : items) {
        if (item.rowPath != p) {
            progress.MemberBegun(item.rowPath);
            // The same archive dropped twice adds nothing.
            if (pending.Listed(item.rowPath)) {
                ++outcome.foundCount;
                continue;
            }
        }
        if (auto* error = std::get_if<Error>(&item.result)) {
            ++outcome.foundCount;
            KeepError(outcome.unreadable, std::move(*error));
            continue;
        }
        pending.Add(std::move(std::get<std::unique_ptr<RomRow>>(item.result)));
    }
}

// Waits, letting events run, until the rule can tell whether the path's name is a
// ROM's, should it hang on the DATs still read. False once cancelled.
bool NamesKnown(const RomNameRule& names, const std::string& path, PendingRows& pending) {
    const std::string_view name = FileNameOf(path);
    if (EndsLikeRomName(name) || IsArchiveName(name)) {
        return true;
    }
    while (!names.WaitFor(kWaitSlice)) {
        if (pending.RunEvents()) {
            return false;
        }
    }
    return true;
}

// The checking phase: one step per dropped path, in drop order. Rows are named by id,
// not by position: commands run while events are processed may delete, clear or sort
// rows, and a position would then name someone else's row. False once cancelled.
bool CheckPaths(RomList& list, const std::vector<std::string>& paths, ImportProgress& progress,
                const ImportOptions& options, ImportOutcome& outcome,
                std::vector<std::uint64_t>& insertedIds) {
    const int n = static_cast<int>(paths.size());
    progress.PhaseBegun(ImportPhase::Checking, n);
    DropAhead ahead(paths, options.read, options.jobs, MakeRow, options.reader);
    PendingRows pending(list, progress, insertedIds);
    TakenPart<DropItem> part;
    outcome.unreadable.reserve(2);  // the room KeepError keeps
    for (int k = 1; k <= n; ++k) {
        const auto index = static_cast<std::size_t>(k - 1);
        const std::string& p = paths[index];
        progress.StepBegun(ImportPhase::Checking, k, n, p);
        if (pending.RunEvents()) {
            return false;
        }
        // The whole text after the last separator decides, however long: a name of
        // 255 or more characters is still that file's name.
        if (!NamesKnown(options.read.names, p, pending)) {
            return false;
        }
        if (pending.Listed(p) || KindOfPath(p, options.read.names) == PathKind::Other) {
            ++outcome.foundCount;
            ahead.Skip(index);
            continue;
        }
        // Made before the path's items come: should memory run out while they go in,
        // the path's error is told without allocating. The items not in yet go with
        // it, and the rows of those before them stay.
        Error outOfMemory{Failure::OutOfMemory, p, {}};
        try {
            if (!WaitForItems(ahead, index, progress, pending, part)) {
                return false;
            }
            InsertItems(pending, p, part.made, progress, outcome);
        } catch (const std::bad_alloc&) {
            ++outcome.foundCount;
            outcome.unreadable.push_back(std::move(outOfMemory));
        }
    }
    try {
        pending.Insert();
    } catch (const std::bad_alloc&) {
        // The rows left out are those of the last paths, whose rows are not kept
        // whole in any case once memory has run out.
    }
    return true;
}

// The renaming phase: one step per inserted row from the top, judged by the DATs and
// then named from the user list. False once cancelled.
bool RenameInserted(RomList& list, const UserList& userList, const DatLibrary* dats,
                    const std::vector<std::uint64_t>& insertedIds, ImportProgress& progress) {
    const int m = static_cast<int>(insertedIds.size());
    progress.PhaseBegun(ImportPhase::Renaming, m);
    for (int j = 1; j <= m; ++j) {
        progress.RunPendingEvents();
        if (progress.Cancelled()) {
            return false;
        }
        progress.StepBegun(ImportPhase::Renaming, j, m, {});

        // The j-th row from the top of this drop is the j-th newest it inserted.
        const std::uint64_t id = insertedIds[static_cast<std::size_t>(m - j)];
        const int position = CurrentPosition(list, j, id);
        if (position == 0) {
            continue;
        }
        if (dats != nullptr) {
            JudgeRowByDats(*dats, list, position);
        }
        NameRowFromUserList(userList, list, position);
    }
    return true;
}

}  // namespace

ImportOutcome ImportDroppedFiles(RomList& list, UserList& userList,
                                 const std::string& programFolder,
                                 const std::vector<std::string>& paths, ImportProgress& progress,
                                 const ImportOptions& options) {
    ImportOutcome outcome;
    // A drop without a single path (text from another program) has nothing to show.
    if (paths.empty()) {
        return outcome;
    }
    progress.PhaseBegun(ImportPhase::Begin, 0);
    DroppedPaths dropped(paths);
    DropDats dropDats(options, programFolder);
    ImportOptions reading = options;
    reading.read.names = dropDats.Names();
    if (!dropped.OpenFolders(options.folderWalk, progress, outcome.unreadable,
                             reading.read.names)) {
        return outcome;
    }
    std::vector<std::uint64_t> insertedIds;
    if (!CheckPaths(list, dropped.Paths(), progress, reading, outcome, insertedIds)) {
        return outcome;
    }

    if (!LoadLists(userList, dropDats, programFolder, options, progress, outcome)) {
        return outcome;
    }
    const bool judging = options.dats != nullptr && !options.dats->Empty();

    outcome.inserted = static_cast<int>(insertedIds.size());
    if (!insertedIds.empty() &&
        !RenameInserted(list, userList, judging ? options.dats : nullptr, insertedIds, progress)) {
        return outcome;
    }
    progress.PhaseBegun(ImportPhase::End, 0);
    return outcome;
}

}  // namespace zider
