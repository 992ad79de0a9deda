/*
 * Builds new files under temporary names and gives each its final name as the last step. A
 * TempFile is created in a folder, filled by Write or CopyFrom, flushed by its own Sync or by one
 * SyncFileSystemOf for many, then named by PublishAs. PublishAs flushes nothing, so the flush has
 * to come before it. The digests let a caller compare the bytes with a Row. Errors travel as errno
 * values, 0 for success, read before a later close can change errno, until SystemError makes an
 * Error of one.
 */
#include "rebuild/durable.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <span>

#include "core/hashes.h"
#include "core/paths.h"

namespace zider::rebuild {

namespace {

// 1 MiB, the most that one pread or copy_file_range is asked for.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// A file system that cannot flush (some network and FUSE ones) has written all it
// will: that is no failure.
bool CannotFlush(int err) {
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EROFS;
}

// write may take fewer bytes than asked, so the loop goes on from what was taken: 10 bytes of
// which 4 are written leave data 4 further on and size at 6.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing sets no errno; it becomes EIO, as the loop would otherwise
        // never end.
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// The names of temporary files differ between processes and threads.
std::string TempName() {
    // Shared by all threads, so no two of them draw the same number; the process id in the name
    // tells processes apart.
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::array<char, 64> name{};
    std::snprintf(name.data(), name.size(), ".zider5-%ld-%llu-%08llx.part",
                  static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1)),
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
    return name.data();
}

// An unnamed file is linked through its descriptor's entry under /proc, which needs
// no privilege; without /proc no unnamed file is made, as it could never be named.
bool CanLinkUnnamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// linkat never replaces: EEXIST when anything stands at target.
int LinkUnnamed(int fd, const std::string& target) {
    std::array<char, 32> entry{};
    std::snprintf(entry.data(), entry.size(), "/proc/self/fd/%d", fd);
    // The entry under /proc is a symbolic link: AT_SYMLINK_FOLLOW names the open file behind it
    // instead of the link.
    if (::linkat(AT_FDCWD, entry.data(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace

// A hash the row lacks is passed over, so a row with neither is matched by size alone.
bool SameBytes(const FileDigest& digest, const Row& row) {
    return digest.size == row.size && (!row.crc32 || *row.crc32 == digest.crc32) &&
           (!row.sha1 || *row.sha1 == digest.sha1);
}

FileDigest DigestOfBytes(std::string_view bytes) {
    RomHashes hashes;
    hashes.Add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return {bytes.size(), hashes.Crc32(), hashes.Sha1()};
}

std::variant<FileDigest, int> DigestOfFd(int fd) {
    RomHashes hashes;
    // One buffer a thread, made once: a digest a file over many small files.
    thread_local const std::unique_ptr<char[]> chunk(new char[kChunk]);
    const std::span<char> buffer(chunk.get(), kChunk);
    std::uint64_t size = 0;
    for (;;) {
        // The offset is the count of bytes digested so far, so reading starts at byte 0 wherever
        // the descriptor stands, and its position is left as it was.
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        hashes.Add(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                             static_cast<std::size_t>(n)));
        size += static_cast<std::uint64_t>(n);
    }
    return FileDigest{size, hashes.Crc32(), hashes.Sha1()};
}

std::variant<FileDigest, int> DigestOfFile(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; the check below then
    // turns away whatever is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    auto digest = DigestOfFd(fd);
    ::close(fd);
    return digest;
}

std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of(kPathSeparator);
    if (cut == std::string::npos) {
        return ".";
    }
    // "/a.zip" gives "/", where cutting at 0 would leave an empty text; "in/a.zip" gives "in".
    return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These two mean that the kernel or the file system lacks this rename, so the link below is
    // tried. Another error, EEXIST among them, is the answer.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
#endif
    // The new name first: the file has one name or two, never none.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    if (::unlink(from.c_str()) != 0) {
        return errno;
    }
    return 0;
}

std::size_t FilesToHoldOpen(std::size_t wanted) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return wanted;
    }
    const auto spare = static_cast<std::size_t>(limit.rlim_cur / 4);
    // A limit of 1024 gives 256 for a wanted 3072. The result is at least 1, and wanted must not
    // be 0, as clamp needs its lower bound no higher than its upper.
    return std::clamp<std::size_t>(spare, 1, wanted);
}

int SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int err = ::fsync(fd) == 0 || CannotFlush(errno) ? 0 : errno;
    ::close(fd);
    return err;
}

TempFile::~TempFile() {
    Discard();
}

// Can be called repeatedly: what has been given up is cleared and passed over the next time.
void TempFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // An unnamed file went with its descriptor.
    if (!path_.empty() && !unnamed_) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

int TempFile::CreateUnnamed(const std::string& folder) {
    Discard();
#ifdef O_TMPFILE
    if (CanLinkUnnamed()) {
        // A failure here, such as a file system without unnamed files, falls through to Create,
        // whose error is then the one returned.
        const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            path_ = folder;
            unnamed_ = true;
            return 0;
        }
    }
#endif
    return Create(folder);
}

int TempFile::Create(const std::string& folder) {
    Discard();
    // Only after Discard, which needs the old flag: path_ of an unnamed file is its folder, and
    // that must not be unlinked.
    unnamed_ = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = JoinPath(folder, TempName());
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            path_ = std::move(path);
            return 0;
        }
        // Only a name already taken is worth another try with a new one.
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

int TempFile::Write(std::string_view bytes) {
    return WriteAll(fd_, bytes.data(), bytes.size());
}

int TempFile::CopyFrom(int source) {
    off_t in = 0;
    for (;;) {
        // Reads at in and writes at the position of fd_. Both advance with each piece, so the loop
        // below can carry on without a gap or a repeat.
        const ssize_t n = ::copy_file_range(source, &in, fd_, nullptr, kChunk, 0);
        if (n > 0) {
            continue;
        }
        if (n == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            return errno;
        }
        break;
    }
    // The kernel could not copy between these two: through a buffer, from where it
    // stopped.
    std::string buffer(kChunk, '\0');
    for (;;) {
        const ssize_t n = ::pread(source, buffer.data(), buffer.size(), in);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        if (const int err = WriteAll(fd_, buffer.data(), static_cast<std::size_t>(n))) {
            return err;
        }
        in += n;
    }
}

int SyncFileSystemOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    const int err = ::syncfs(fd) == 0 || CannotFlush(errno) ? 0 : errno;
    ::close(fd);
    return err;
}

int TempFile::Close() {
    // Closing would destroy an unnamed file, so it stays open until PublishAs links it.
    if (unnamed_) {
        return 0;
    }
    const int fd = fd_;
    // Given up whatever close answers: on Linux a close interrupted by a signal has released the
    // descriptor, so EINTR counts as closed and is not tried again.
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int TempFile::Sync() {
    return ::fsync(fd_) == 0 || CannotFlush(errno) ? 0 : errno;
}

int TempFile::PublishAs(const std::string& target) {
    if (unnamed_) {
        // Linked while still open, as the descriptor is the only way to the file; Discard then
        // closes it and leaves the new name alone.
        const int err = LinkUnnamed(fd_, target);
        Discard();
        return err;
    }
    // Some file systems report a failed write only at close, so the rename waits for its answer.
    if (const int err = Close()) {
        Discard();
        return err;
    }
    const int err = RenameNoReplace(path_, target);
    if (err != 0) {
        Discard();
        return err;
    }
    // The temporary name is gone, so the destructor is left nothing to unlink.
    path_.clear();
    return 0;
}

Error SystemError(Failure what, const std::string& path, int err) {
    return Error{what, path, err != 0 ? SystemReason(err) : std::string()};
}

}  // namespace zider::rebuild
