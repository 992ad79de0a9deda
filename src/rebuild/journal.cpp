/*
 * Records file moves as text lines and takes them back later. AppendMoves adds a source and target
 * line for each move and flushes them before it returns. Undo reads the lines, walks them from the
 * last to the first through MoveBack, removes the folders left empty, and then deletes the journal
 * or replaces it with the lines that could not be undone. A move that is already back at its
 * source counts as undone, so Undo can be run again after a partial run.
 */
#include "rebuild/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <variant>

#include "files/whole_file.h"
#include "rebuild/durable.h"
#include "rebuild/place.h"
#include "rebuild/rebuild.h"

namespace zider::rebuild {

namespace {

namespace fs = std::filesystem;

// The largest journal Undo reads: a line for each of some millions of moves.
constexpr std::uint64_t kJournalLimit = std::uint64_t{1} << 30;

// lstat does not follow links, so a dangling link counts as existing: it still occupies the name.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Equal device and inode mean two names of one file, such as hard links; a symbolic link is
// compared as itself.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool SameBytes(const std::string& a, const std::string& b) {
    const auto da = DigestOfFile(a);
    const auto db = DigestOfFile(b);
    // Two reads that fail with the same error code would also compare equal, hence the test that
    // da holds a digest.
    return std::holds_alternative<FileDigest>(da) && da == db;
}

std::vector<Move> ParseJournal(const std::string& text, std::vector<UndoTrouble>& troubles) {
    std::vector<Move> moves;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A line cut short by an interrupted write names no move yet.
        if (end == std::string::npos) {
            break;
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The first tab splits the line: in "/in/a", tab, "/out/a" it is at 5, so the source is
        // the first 5 bytes and the target starts at 6.
        const std::size_t tab = line.find('\t');
        // A line without a tab, or with nothing before or after it, is reported and skipped; the
        // lines after it are still read.
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
            troubles.push_back({UndoTrouble::Kind::Unreadable, line, {}, std::nullopt});
            continue;
        }
        moves.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return moves;
}

// The inverse of ParseJournal. Nothing is escaped, so a path with a tab or a line end would not
// read back as it was.
std::string JournalText(const std::vector<Move>& moves) {
    std::string text;
    for (const auto& [source, target] : moves) {
        text += source + '\t' + target + '\n';
    }
    return text;
}

// Moves target back to source; the trouble when it cannot.
std::optional<UndoTrouble> MoveBack(const Move& move, const std::function<void()>& step) {
    const auto& [source, target] = move;
    // Which of the two names exist decides the case: only the source, nothing to do; neither,
    // gone; both, a move stopped halfway; only the target, a real move back.
    const bool atSource = Exists(source);
    if (!Exists(target)) {
        if (atSource) {
            return std::nullopt;  // never moved, or moved back already
        }
        return UndoTrouble{UndoTrouble::Kind::Gone, source, target, std::nullopt};
    }
    if (atSource) {
        // Stopped between its publishing and the removal of its source.
        if (!SameFile(source, target) && !SameBytes(source, target)) {
            return UndoTrouble{UndoTrouble::Kind::SourceTaken, source, target, std::nullopt};
        }
        // Both names hold the same bytes, so removing the target leaves the source as it was
        // before the move.
        if (::unlink(target.c_str()) != 0) {
            return UndoTrouble{UndoTrouble::Kind::Failed, source, target,
                               SystemError(Failure::Replace, target, errno)};
        }
        return std::nullopt;
    }
    std::error_code ec;
    // The source's folder may be gone by now. An error here is not looked at, because the rename
    // below then fails and reports its own.
    fs::create_directories(FolderOf(source), ec);
    const int err = RenameNoReplace(target, source);
    if (err == 0) {
        (void)SyncFolder(FolderOf(source));
        return std::nullopt;
    }
    if (err != EXDEV && err != EPERM) {
        return UndoTrouble{UndoTrouble::Kind::Failed, source, target,
                           SystemError(Failure::Replace, source, err)};
    }
    // The journal keeps no digest, so the target's present one is what the copy across file
    // systems is checked against.
    const auto digest = DigestOfFile(target);
    if (const int* failed = std::get_if<int>(&digest)) {
        return UndoTrouble{UndoTrouble::Kind::Failed, source, target,
                           SystemError(Failure::Read, target, *failed)};
    }
    const FileDigest& held = std::get<FileDigest>(digest);
    // The roles swap: the row's source is the journal's target, and MoveFile's target is the
    // journal's source.
    const Row back{target, {}, held.size, held.crc32, held.sha1, {}};
    PlaceResult placed = MoveFile(back, source, step);
    if (placed.placed == Placed::Failed) {
        return UndoTrouble{UndoTrouble::Kind::Failed, source, target, std::move(placed.error)};
    }
    if (placed.placed == Placed::Conflict) {
        return UndoTrouble{UndoTrouble::Kind::SourceTaken, source, target, std::nullopt};
    }
    return std::nullopt;
}

// The folders between each target and out that the moves left empty.
void RemoveEmptyFolders(const std::string& out, const std::vector<Move>& moves) {
    const fs::path top = fs::absolute(out).lexically_normal();
    for (const auto& move : moves) {
        fs::path folder = fs::path(move.second).parent_path();
        // The climb ends at the root, at out, or at a path that leads out of it: seen from "/o",
        // "/p" is "../p".
        while (folder.has_relative_path() && folder != top &&
               folder.lexically_relative(top).native().find("..") != 0) {
            // rmdir refuses a folder that still holds something, so no file is lost. With a/x/1
            // and a/y/2 moved back, the first climb removes a/x and stops at a; the second removes
            // a/y and then a.
            if (::rmdir(folder.c_str()) != 0) {
                break;
            }
            folder = folder.parent_path();
        }
    }
}

}  // namespace

std::string MovesJournalPath(std::string_view out) {
    std::string path(out);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + ".zider5-moves.tsv";
}

std::optional<Error> AppendMoves(const std::string& out, const std::vector<Move>& moves) {
    const std::string path = MovesJournalPath(out);
    // O_APPEND keeps the lines of earlier runs, so one Undo covers them too.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        return SystemError(Failure::Create, path, errno);
    }
    const std::string text = JournalText(moves);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes sets no errno, so it is reported as EIO instead of looping
        // forever.
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return SystemError(Failure::Write, path, err);
        }
        done += static_cast<std::size_t>(n);
    }
    // EINVAL and ENOTSUP mean that the file system cannot flush this file, which does not stop the
    // run.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        const int err = errno;
        ::close(fd);
        return SystemError(Failure::Write, path, err);
    }
    ::close(fd);
    // A new journal's name is an entry in its folder, so the folder is flushed as well.
    if (const int err = SyncFolder(out)) {
        return SystemError(Failure::Write, out, err);
    }
    return std::nullopt;
}

UndoOutcome Undo(const std::string& out, const std::function<void()>& step) {
    UndoOutcome outcome;
    const std::string path = MovesJournalPath(out);
    auto read = ReadWholeFile(path, kJournalLimit);
    if (auto* error = std::get_if<Error>(&read)) {
        if (error->what == Failure::Missing) {
            outcome.journal = false;
        } else {
            outcome.failure = std::move(*error);
        }
        return outcome;
    }
    const std::vector<Move> moves = ParseJournal(std::get<std::string>(read), outcome.troubles);
    std::vector<Move> kept;  // the lines still to undo, in journal order
    // The last move goes back first. After a to b and then b to c, only c exists: taking the first
    // line first would find neither a nor b, while going backwards restores b and then a.
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        if (std::optional<UndoTrouble> trouble = MoveBack(*move, step)) {
            outcome.troubles.push_back(std::move(*trouble));
            // The walk runs backwards, so inserting at the front restores the journal's order.
            kept.insert(kept.begin(), *move);
        } else {
            ++outcome.undone;
        }
    }
    // The journal still stands in out at this point, so out itself is not empty.
    RemoveEmptyFolders(out, moves);
    if (kept.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            outcome.failure = SystemError(Failure::Replace, path, errno);
        }
        return outcome;
    }
    TempFile temp;
    // The first error skips the steps after it. The temporary file is made in out to keep the
    // rename within one file system, and is flushed before it takes the journal's name.
    int err = temp.Create(out);
    err = err != 0 ? err : temp.Write(JournalText(kept));
    err = err != 0 ? err : temp.Sync();
    // The journal is the rebuild's own file: its shorter self takes its place.
    err = err != 0 ? err : (::rename(temp.Path().c_str(), path.c_str()) == 0 ? 0 : errno);
    if (err != 0) {
        outcome.failure = SystemError(Failure::Write, path, err);
    }
    return outcome;
}

}  // namespace zider::rebuild
