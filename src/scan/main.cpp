// zider5-scan: the game list of ROM files and folders, written to standard output
// exactly as the export would write it, without a display.

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "absl/container/flat_hash_set.h"
#include "absl/hash/hash.h"
#include "core/checksum.h"
#include "core/codepage.h"
#include "core/name_text.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "dat/collection.h"
#include "dat/dat_library.h"
#include "export/game_list.h"
#include "files/archive.h"
#include "files/folder_walk.h"
#include "files/heap_tuning.h"
#include "files/input_guard.h"
#include "files/native_path.h"
#include "files/read_ahead.h"
#include "files/read_rom.h"
#include "files/rom_names.h"
#include "files/whole_file.h"
#include "import/import.h"
#include "list/rom_list.h"
#include "scan/collection_outputs.h"
#include "scan/messages.h"
#include "scan/options.h"
#include "scan/outputs.h"
#include "scan/rebuild_run.h"
#include "scan/row_formats.h"
#include "userlist/user_list.h"

namespace {

using zider::scan::kProgram;
using zider::scan::kUsage;
using zider::scan::NamedInputs;
using zider::scan::Options;
using zider::scan::OutputOverInput;
using zider::scan::ParseArguments;
using zider::scan::ReportUnread;
using zider::scan::TellUsageError;

constexpr int kExitOk = 0;
constexpr int kExitSomeUnread = 1;
constexpr int kExitUsage = 2;

bool WriteOut(const std::string& bytes) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    if (std::fflush(stdout) != 0 || !written) {
        ReportUnread("standard output", std::generic_category().message(errno));
        return false;
    }
    return true;
}

// The errors of the walk come first, then the DATs', then the files' in the order
// found, as if the walk had run alone before the reading: the files' wait until the
// walk has ended.
class Reports {
  public:
    void WalkError(zider::Error error) { walk_.push_back(std::move(error)); }
    void DatError(zider::Error error) { dats_.push_back(std::move(error)); }
    void FileError(zider::Error error) {
        if (walkEnded_) {
            Tell(error);
        } else {
            files_.push_back(std::move(error));
        }
    }
    void WalkEnded() {
        walkEnded_ = true;
        for (const auto* errors : {&walk_, &dats_, &files_}) {
            for (const auto& error : *errors) {
                Tell(error);
            }
        }
        files_.clear();
    }
    bool AnyUnread() const { return anyUnread_; }

  private:
    void Tell(const zider::Error& error) {
        ReportUnread(error);
        anyUnread_ = true;
    }

    bool walkEnded_ = false;
    bool anyUnread_ = false;
    std::vector<zider::Error> walk_, dats_, files_;
};

// The names the lister reads: ROM names (with a software list loaded, its rom names
// too) and archives.
bool TakenName(const zider::RomNameRule& names, std::string_view name) {
    return names.Takes(name) || zider::IsArchiveName(name);
}

// A file named that the lister does not read is told, so that a mistyped name is not
// dropped in silence; it is no failure. The names it would read, and what is not
// there (told by the walk), are not looked at.
void TellSkippedOperands(const Options& options, const zider::RomNameRule& names) {
    for (const std::string& path : options.paths) {
        if (TakenName(names, zider::FileNameOf(path))) {
            continue;
        }
        std::error_code ec;
        const std::filesystem::file_status st =
            std::filesystem::status(zider::NativePath(path), ec);
        if (!ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st)) {
            std::cerr << kProgram << ": " << zider::PathText(path)
                      << ": skipped, not a ROM file or archive\n";
        }
    }
}

// A file's row as the taker gets it: its text, made and encoded on the thread that
// read the file, and what the holdings count of it, taken before the record went
// into the row; or why it could not be read.
struct RowText {
    std::string rowPath;
    std::optional<zider::Error> error;
    std::string encoded;
    zider::scan::CollectedRow held;  // what the collection outputs keep of it
};

using RowsAhead = zider::ReadAhead<RowText>;

// The walk on a thread of its own, handing each run of files to the readers as it
// finds them, each path once. With a guard, each file is entered in it as read.
class Walk {
  public:
    Walk(const Options& options, RowsAhead& ahead, zider::InputGuard* guard,
         zider::RomNameRule names)
        : guard_(guard),
          names_(std::move(names)),
          thread_([this, &options, &ahead] { Run(options, ahead); }) {}
    ~Walk() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Waits for the walk to end, and hands its errors over once.
    void End(Reports& reports) {
        if (!thread_.joinable()) {
            return;
        }
        thread_.join();
        for (auto& error : unread_) {
            reports.WalkError(std::move(error));
        }
        reports.WalkEnded();
    }
    // True once the walk is over: End no longer waits.
    bool Ended() const { return ended_.load(std::memory_order_acquire); }
    // Every file the walk gave, once End has returned.
    bool Gave(const std::string& path) const {
        // An archive member's row path holds the separator, which few files' do.
        if (!anySeparator_ && path.find(zider::kMemberSeparator) != std::string::npos) {
            return false;
        }
        return files_.contains(path);
    }

  private:
    void Run(const Options& options, RowsAhead& ahead) {
        std::vector<std::string> fresh;
        const zider::FilesFound found = [&](std::vector<std::string>& run) {
            for (std::string& path : run) {
                if (files_.insert(path).second) {
                    anySeparator_ =
                        anySeparator_ || path.find(zider::kMemberSeparator) != std::string::npos;
                    if (guard_ != nullptr) {
                        guard_->AddRead(path);
                    }
                    fresh.push_back(std::move(path));
                }
            }
            ahead.Add(fresh);
            fresh.clear();
        };
        zider::WalkOperands(
            options.paths, [this](std::string_view name) { return TakenName(names_, name); }, found,
            unread_);
        ahead.Close();
        ended_.store(true, std::memory_order_release);
    }

    std::atomic<bool> ended_{false};
    zider::InputGuard* guard_;  // entered on the walk's thread, read once it has ended
    const zider::RomNameRule names_;
    absl::flat_hash_set<std::string> files_;
    bool anySeparator_ = false;  // a file given holds kMemberSeparator
    std::vector<zider::Error> unread_;
    std::thread thread_;  // last: it starts once the rest is made
};

// The user list's error, told after the files' as it always was.
std::optional<zider::Error> LoadUserList(const Options& options, zider::UserList& userList) {
    if (!options.userList) {
        return std::nullopt;
    }
    auto file = zider::ReadWholeFile(*options.userList, zider::kUserListByteLimit);
    if (auto* error = std::get_if<zider::Error>(&file)) {
        return std::move(*error);
    }
    userList.LoadFromBytes(std::get<std::string>(file));
    return std::nullopt;
}

// File names and paths hold the file system's bytes, which need not be UTF-8; the
// UTF-8 output stays UTF-8 with U+FFFD for each byte that starts no character.
// --cp932 keeps those bytes: a Shift_JIS name on Linux already is in the code page.
// Text is encoded a whole row or more at a time: a row ends in a line end, so no
// character is ever cut in two, and the encoding of rows one by one is that of them
// all.
std::string EncodedText(const std::string& text, bool cp932) {
    return cp932 ? zider::codepage::Encode(text, zider::codepage::BrokenBytes::Keep)
                 : zider::utf8::Repair(text);
}

// Most rows are ASCII, told at a glance: one OR over the bytes, which the compiler
// does many bytes at a time.
bool IsAscii(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text) {
        any |= static_cast<unsigned char>(c);
    }
    return any < 0x80;
}

// The list's text as it is made, written to standard output a chunk at a time: memory
// stays bounded however many files there are.
class Output {
  public:
    // Without listing, the text is made and dropped: stdout carries something else.
    Output(bool cp932, bool listing) : cp932_(cp932), listing_(listing) {}

    // Text still to be encoded.
    std::string& Pending() { return pending_; }

    // Text encoded already (a row made on a worker), after what is pending.
    void AppendEncoded(const std::string& text) {
        EncodePending();
        encoded_ += text;
    }

    void FlushIfFull() {
        constexpr std::size_t kOutputChunk = 64 * 1024;
        if (pending_.size() + encoded_.size() >= kOutputChunk) {
            Flush();
        }
    }

    void Flush() {
        EncodePending();
        if (!failed_ && listing_ && !encoded_.empty()) {
            failed_ = !WriteOut(encoded_);
        }
        encoded_.clear();
    }

    bool Failed() const { return failed_; }

  private:
    void EncodePending() {
        if (!pending_.empty()) {
            encoded_ += EncodedText(pending_, cp932_);
            pending_.clear();
        }
    }

    bool cp932_;
    bool listing_;
    bool failed_ = false;
    std::string pending_;
    std::string encoded_;
};

// A file's row as it is written: judged, named, formatted and encoded. Everything it
// asks (the user list, the DATs) is loaded before the reading starts and only read
// after, so it runs on every reading thread at once.
class RowMaker {
  public:
    // collected: the collection outputs keep what they count of each row.
    RowMaker(const Options& options, const zider::DatLibrary& dats, const zider::UserList& userList,
             bool collected)
        : options_(options),
          dats_(dats),
          userList_(userList),
          collected_(collected),
          writer_(!options.html,
                  zider::ListerColumns(options.withPath, options.hashes, !options.dats.empty()),
                  options.html ? zider::scan::AppendHtmlText : zider::scan::AppendCsvField) {}

    const zider::GameListWriter& Writer() const { return writer_; }

    // The finish step of the reading: into may hold an earlier row's, whose room
    // its text reuses.
    void Make(zider::ReadItem& item, RowText& into) const {
        into.rowPath.assign(item.rowPath);
        into.encoded.clear();
        if (auto* error = std::get_if<zider::Error>(&item.result)) {
            into.error = std::move(*error);
            return;
        }
        into.error.reset();
        auto& record = std::get<zider::RomRecord>(item.result);
        if (collected_) {
            into.held = zider::scan::RowOf(options_, record, item.name);
        }
        // Lent for the making, on each thread: the text before it is encoded.
        thread_local std::string text;
        text.clear();
        if (!options_.dats.empty()) {
            // Judged in a list of its own, as a drop judges its rows; judged before
            // the user list names the row, as the verdict asks for the file's own name.
            thread_local zider::RomList list;
            list.InsertTop(std::move(item.name), std::move(record));
            zider::JudgeRowByDats(dats_, list, 1);
            zider::NameRowFromUserList(userList_, list, 1);
            Append(text, list.Row(1));
            list.Clear();
        } else {
            // No list to judge it in: the row alone, made where the last one was.
            thread_local zider::RomRow row;
            zider::RomList::FillRow(row, std::move(item.name), std::move(record));
            NameFromUserList(row);
            Append(text, row);
        }
        // Text already UTF-8 is its own encoding: it changes places with the row's
        // room, and neither is copied nor allocated again.
        if (!options_.cp932 && (IsAscii(text) || zider::utf8::IsValid(text))) {
            std::swap(into.encoded, text);
        } else {
            into.encoded = EncodedText(text, options_.cp932);
        }
    }

  private:
    // As NameRowFromUserList names a list's row; an empty user list names none.
    void NameFromUserList(zider::RomRow& row) const {
        if (userList_.Entries().empty()) {
            return;
        }
        auto name = userList_.FindDisplayName(
            row.text[zider::ColumnIndex(zider::Column::CartName)],
            zider::ChecksumKey(row.text[zider::ColumnIndex(zider::Column::CheckSum)]));
        if (name) {
            row.text[zider::ColumnIndex(zider::Column::Name)] = std::move(*name);
        }
    }

    void Append(std::string& text, const zider::RomRow& row) const {
        if (options_.json) {
            zider::scan::AppendJsonRow(text, row, writer_.Columns());
        } else {
            writer_.AppendRow(text, row);
        }
    }

    const Options& options_;
    const zider::DatLibrary& dats_;
    const zider::UserList& userList_;
    const bool collected_;
    const zider::GameListWriter writer_;
};

// The archive members listed, so that each row path is listed once: two members of
// one archive may share one (a zip may store a name twice), and so may members of
// two archives whose paths read as one text. Only a 64-bit hash of each is kept, so
// that an archive of a million members costs a few MiB, not its paths; two paths
// meet in one hash by chance about once in 10^13 such archives' worth.
class ListedMembers {
  public:
    // True for a row path not met before.
    bool First(std::string_view rowPath) {
        return hashes_.insert(absl::Hash<std::string_view>{}(rowPath)).second;
    }

  private:
    absl::flat_hash_set<std::size_t> hashes_;
};

// Takes the rows made ahead on the workers in the order found, so errors are
// reported in that order and the first file found is on top; each row is written as
// it comes.
void ListRows(const Options& options, RowsAhead& ahead, Walk& walk, const RowMaker& maker,
              Output& output, Reports& reports, zider::scan::Collection& collected) {
    const zider::GameListWriter& writer = maker.Writer();
    bool listed = false;
    ListedMembers members;
    // An archive's rows come in parts, so that one of any size is never held whole.
    zider::TakenPart<RowText> part;
    for (std::size_t k = 0;; k += part.last ? 1 : 0) {
        bool taken = false;
        while (!(taken = ahead.Take(k, std::chrono::seconds(1), part)) && !ahead.Beyond(k)) {
        }
        if (!taken) {
            break;
        }
        if (walk.Ended()) {
            walk.End(reports);
        }
        for (RowText& row : part.made) {
            // A member of an archive named twice is listed once, like a file; it is
            // checked against every file the walk gives, so the walk is waited for.
            if (row.rowPath != part.path) {
                walk.End(reports);
                if (walk.Gave(row.rowPath) || !members.First(row.rowPath)) {
                    continue;
                }
            }
            if (row.error) {
                reports.FileError(std::move(*row.error));
                continue;
            }
            if (!options.json && !listed) {
                writer.AppendHeader(output.Pending());
                listed = true;
            }
            // Every row passes here, made on a worker like any other.
            if (collected.Wanted()) {
                collected.Add(row.held, part.path);
            }
            output.AppendEncoded(row.encoded);
            output.FlushIfFull();
        }
    }
    if (listed) {
        writer.AppendEnd(output.Pending());
    }
    output.Flush();
}

// The list and every output asked for, the inputs checked first: the exit status.
int ListAndWrite(const Options& options) {
    // The inputs named are checked before anything is read; the files met in folders
    // are entered as the walk gives them, and checked again before anything is written.
    std::optional<zider::InputGuard> guard;
    if (zider::scan::WritesFiles(options)) {
        guard = NamedInputs(options);
        if (OutputOverInput(*guard, options)) {
            return kExitUsage;
        }
    }
    zider::InputGuard* const inputs = guard ? &*guard : nullptr;

    // The user list and the DATs load first, as the reading threads judge and name
    // each row as they make it; the workers start next, then the walk that feeds them.
    zider::UserList userList;
    const std::optional<zider::Error> userListError = LoadUserList(options, userList);
    zider::DatLibrary dats;
    Reports reports;
    zider::scan::Collection collected(options);
    zider::scan::LoadDats(options, dats, collected,
                          [&reports](const zider::Error& error) { reports.DatError(error); });
    const zider::RomNameRule names(zider::SoftwareRomNames(dats));
    TellSkippedOperands(options, names);
    const RowMaker maker(options, dats, userList, collected.Wanted());
    RowsAhead ahead(zider::ReadOptions{options.hashes, names}, options.jobs,
                    [&maker](zider::ReadItem& item, RowText& into) { maker.Make(item, into); });
    ahead.TakeInParts();
    ahead.TellNoMembersBeingRead();
    // With --jobs 1 the main thread, which only writes what is made, makes the rows
    // of the files too, while the worker reads on.
    ahead.MakeOnTakerWithOneWorker();
    Walk walk(options, ahead, inputs, names);

    // The plan of --rebuild --dry-run takes the list's place.
    Output output(options.cp932, !options.dryRun);
    ListRows(options, ahead, walk, maker, output, reports, collected);
    walk.End(reports);
    bool anyUnread = reports.AnyUnread();
    if (userListError) {
        ReportUnread(*userListError);
        anyUnread = true;
    }
    if (collected.Wanted()) {
        const auto written = zider::scan::WriteCollectionOutputs(
            options, dats, collected, inputs,
            [](const zider::Error& error) { ReportUnread(error); });
        if (written == zider::scan::Written::OverInput) {
            return kExitUsage;
        }
        anyUnread = anyUnread || written == zider::scan::Written::SomeFailed;
    }
    return anyUnread || output.Failed() ? kExitSomeUnread : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // libarchive turns each zip member's MS-DOS time with mktime, which without TZ
    // looks at /etc/localtime again for every member; named, it is read once. The
    // zone is the same, and the lister shows no times.
    setenv("TZ", ":/etc/localtime", 0);
#endif
    zider::TuneHeapForReading();
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        return kExitUsage;
    }
    if (options->help) {
        std::cout << kUsage;
        return kExitOk;
    }
    if (options->version) {
        std::cout << kProgram << " " << ZIDER_VERSION << "\n";
        return kExitOk;
    }
    if (options->undo) {
        return zider::scan::RunUndo(*options->undo,
                                    [](const zider::Error& error) { ReportUnread(error); });
    }
    return ListAndWrite(*options);
}
