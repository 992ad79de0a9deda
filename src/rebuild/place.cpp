/*
 * Puts one file at its target by copy, link, rename or from memory, without replacing what is
 * there. A copy goes into a temporary file in the target's folder, is read back and compared with
 * the row's digest, and only then gets the target's name. Links and renames try the system call
 * first and fall back to that copy where the file system refuses. When the target turns out to
 * exist, its contents decide between InPlace and Conflict. StageCopy and PublishCopy are the same
 * copy in two halves, with the caller's flush between them.
 */
#include "rebuild/place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "rebuild/durable.h"

namespace zider::rebuild {

namespace {

void MarkStep(const StepHook& step) {
    // Calling an empty std::function throws, and StageCopy passes an empty hook.
    if (step) {
        step();
    }
}

PlaceResult Failed(Failure what, const std::string& path, int err) {
    return {Placed::Failed, SystemError(what, path, err)};
}

// stat follows links, so a symbolic link at the target that leads to the source counts as the same
// file, as a hard link does.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The end of a temporary file that holds the row's bytes: published, or judged
// against what stands at the target.
PlaceResult Publish(TempFile& temp, const std::string& target,
                    const std::function<Placed()>& same) {
    const int err = temp.PublishAs(target);
    // The target is judged only after publishing was refused. A check made beforehand could be
    // outdated by the time the name is taken.
    if (err == EEXIST) {
        return {same(), std::nullopt};
    }
    if (err != 0) {
        return Failed(Failure::Replace, target, err);
    }
    return {};
}

// How a copy's temporary file waits for its publishing.
enum class Wait {
    Flushed,  // flushed here, unnamed where it can be
    Open,     // unnamed where it can be, held open, flushed by the caller
    Closed,   // named, closed, flushed by the caller
};

// Copies the open source into a temporary file beside target and checks it.
PlaceResult CopyChecked(int source, const Row& row, const std::string& target, TempFile& temp,
                        Wait wait, const StepHook& step) {
    const std::string folder = FolderOf(target);
    // An unnamed file lasts only as long as its descriptor, so a copy that is to be closed before
    // publishing needs a name.
    if (const int err = wait == Wait::Closed ? temp.Create(folder) : temp.CreateUnnamed(folder)) {
        return Failed(Failure::Create, target, err);
    }
    if (const int err = temp.CopyFrom(source)) {
        return Failed(Failure::Write, temp.Path(), err);
    }
    if (const int err = wait == Wait::Flushed ? temp.Sync() : 0) {
        return Failed(Failure::Write, temp.Path(), err);
    }
    MarkStep(step);
    // The digest is taken from the copy itself, read back through its descriptor, so a fault in
    // writing shows as well as a changed source.
    const auto digest = DigestOfFd(temp.Fd());
    if (const int* err = std::get_if<int>(&digest)) {
        return Failed(Failure::Read, temp.Path(), *err);
    }
    // The source changed since it was read, or the copy is not what was read.
    if (!SameBytes(std::get<FileDigest>(digest), row)) {
        return {Placed::Failed, Error{Failure::Changed, row.source}};
    }
    return {};
}

PlaceResult CopyInto(const Row& row, const std::string& target, TempFile& temp, Wait wait,
                     const StepHook& step) {
    // O_NONBLOCK keeps the open from waiting forever on a named pipe that has no writer; it
    // changes nothing for a regular file.
    const int source = ::open(row.source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) {
        return Failed(errno == ENOENT ? Failure::Missing : Failure::Open, row.source, errno);
    }
    // The source is closed here whatever the result, while temp belongs to the caller and outlives
    // this call for publishing.
    PlaceResult result = CopyChecked(source, row, target, temp, wait, step);
    ::close(source);
    return result;
}

PlaceResult CopyOpen(const Row& row, const std::string& target, const StepHook& step) {
    TempFile temp;
    PlaceResult result = CopyInto(row, target, temp, Wait::Flushed, step);
    // Anything but Done means that temp holds no checked copy, so it must not be published.
    if (result.placed != Placed::Done) {
        return result;
    }
    result = Publish(temp, target, [&] { return ExistingTarget(row, target); });
    MarkStep(step);
    return result;
}

}  // namespace

Placed ExistingTarget(const Row& row, const std::string& target) {
    // Being the same file settles it without reading. This holds only for a loose file: a row with
    // a member has its bytes inside an archive, not as the source itself.
    if (row.member.empty() && SameFile(row.source, target)) {
        return Placed::InPlace;
    }
    struct stat st {};
    // A target that has vanished since, or is a folder, can not hold the row's bytes.
    if (::lstat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return Placed::Conflict;
    }
    const auto digest = DigestOfFile(target);
    const FileDigest* held = std::get_if<FileDigest>(&digest);
    // A target that cannot be read counts as Conflict, not as a failure.
    return held != nullptr && SameBytes(*held, row) ? Placed::InPlace : Placed::Conflict;
}

PlaceResult CopyFile(const Row& row, const std::string& target, const StepHook& step) {
    return CopyOpen(row, target, step);
}

PlaceResult StageCopy(const Row& row, const std::string& target, TempFile& temp, bool holdOpen) {
    PlaceResult result = CopyInto(row, target, temp, holdOpen ? Wait::Open : Wait::Closed, {});
    if (result.placed != Placed::Done) {
        return result;
    }
    if (const int err = temp.Close()) {
        return Failed(Failure::Write, temp.Path(), err);
    }
    return result;
}

// Needs a temp for which StageCopy returned Done with the same row and target, since the bytes are
// not checked again here.
PlaceResult PublishCopy(const Row& row, const std::string& target, TempFile& temp,
                        const StepHook& step) {
    PlaceResult result = Publish(temp, target, [&] { return ExistingTarget(row, target); });
    MarkStep(step);
    return result;
}

PlaceResult PutBytes(std::string_view bytes, const Row& check, const std::string& target,
                     const std::function<Placed()>& same, const StepHook& step) {
    TempFile temp;
    if (const int err = temp.CreateUnnamed(FolderOf(target))) {
        return Failed(Failure::Create, target, err);
    }
    if (const int err = temp.Write(bytes)) {
        return Failed(Failure::Write, temp.Path(), err);
    }
    if (const int err = temp.Sync()) {
        return Failed(Failure::Write, temp.Path(), err);
    }
    MarkStep(step);
    const auto digest = DigestOfFd(temp.Fd());
    if (const int* err = std::get_if<int>(&digest)) {
        return Failed(Failure::Read, temp.Path(), *err);
    }
    // The bytes come from memory, so a mismatch is a write error at the target rather than a
    // changed source.
    if (!SameBytes(std::get<FileDigest>(digest), check)) {
        return {Placed::Failed, Error{Failure::Write, target}};
    }
    PlaceResult result = Publish(temp, target, same);
    MarkStep(step);
    return result;
}

PlaceResult LinkFile(const Row& row, const std::string& target, const StepHook& step) {
    struct stat st {};
    if (::stat(row.source.c_str(), &st) != 0) {
        return Failed(errno == ENOENT ? Failure::Missing : Failure::Open, row.source, errno);
    }
    // A link makes no copy that could be digested, so only the size is compared.
    if (static_cast<std::uint64_t>(st.st_size) != row.size) {
        return {Placed::Failed, Error{Failure::Changed, row.source}};
    }
    // The file a link leads to is linked, never the link itself.
    if (::linkat(AT_FDCWD, row.source.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        MarkStep(step);
        return {};
    }
    const int err = errno;
    if (err == EEXIST) {
        return {ExistingTarget(row, target), std::nullopt};
    }
    // Another file system, no support for hard links or too many links on the file: a copy gives
    // the same bytes at the target, so these are no failures.
    if (err == EXDEV || err == EPERM || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP ||
        err == ENOSYS) {
        return CopyOpen(row, target, step);
    }
    return Failed(Failure::Create, target, err);
}

PlaceResult MoveFile(const Row& row, const std::string& target, const StepHook& step) {
    struct stat st {};
    // lstat, because a rename moves a symbolic link itself. A link's size is the length of the
    // path it holds, so it seldom passes the size test below.
    if (::lstat(row.source.c_str(), &st) != 0) {
        return Failed(errno == ENOENT ? Failure::Missing : Failure::Open, row.source, errno);
    }
    if (static_cast<std::uint64_t>(st.st_size) != row.size) {
        return {Placed::Failed, Error{Failure::Changed, row.source}};
    }
    const int err = RenameNoReplace(row.source, target);
    if (err == 0) {
        // The file is at its target from here on, so a folder that fails to flush does not turn
        // the move into a failure.
        MarkStep(step);
        (void)SyncFolder(FolderOf(target));
        (void)SyncFolder(FolderOf(row.source));
        return {};
    }
    if (err == EEXIST) {
        // The source stays where it is, even when the target already holds the same bytes.
        return {ExistingTarget(row, target), std::nullopt};
    }
    if (err != EXDEV && err != EPERM) {
        return Failed(Failure::Replace, target, err);
    }
    // Across file systems: the source goes only once its copy is whole at the target
    // and the target's folder is on the disk.
    PlaceResult copied = CopyOpen(row, target, step);
    // InPlace and Conflict return here too, so the source is removed only after a copy made by
    // this call.
    if (copied.placed != Placed::Done) {
        return copied;
    }
    if (const int synced = SyncFolder(FolderOf(target))) {
        return Failed(Failure::Write, FolderOf(target), synced);
    }
    // Both files exist at this point. A run that stops here leaves the state that Undo settles by
    // removing the target.
    MarkStep(step);
    // A failure here is reported although the target is complete; the source then remains beside
    // it.
    if (::unlink(row.source.c_str()) != 0) {
        return Failed(Failure::Replace, row.source, errno);
    }
    MarkStep(step);
    (void)SyncFolder(FolderOf(row.source));
    return {};
}

}  // namespace zider::rebuild
