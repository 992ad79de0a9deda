#include "export/new_file.h"

#include <cerrno>
#include <cstddef>

#include "files/native_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zider {

namespace {

#ifdef _WIN32

constexpr int kExclusive = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
constexpr int kInPlace = _O_WRONLY | _O_TRUNC | _O_BINARY;

int OpenFile(const std::string& path, int flags) {
    return ::_wopen(NativePath(path).c_str(), flags, _S_IREAD | _S_IWRITE);
}

long WriteSome(int fd, const char* data, std::size_t size) {
    constexpr std::size_t kMost = 1u << 30;
    return ::_write(fd, data, static_cast<unsigned>(size < kMost ? size : kMost));
}

int Flush(int fd) {
    return ::_commit(fd);
}

int CloseFile(int fd) {
    return ::_close(fd);
}

void RemoveFile(const std::string& path) {
    ::_wunlink(NativePath(path).c_str());
}

#else

constexpr int kExclusive = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
// Opened without waiting: a pipe that nobody reads fails at once (ENXIO) instead of
// blocking the writer for ever; the writes themselves wait as for any file.
constexpr int kInPlace = O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK;

int OpenFile(const std::string& path, int flags) {
    // Created as any new file is: 0666 less the user's umask.
    return ::open(path.c_str(), flags, 0666);
}

long WriteSome(int fd, const char* data, std::size_t size) {
    return static_cast<long>(::write(fd, data, size));
}

int Flush(int fd) {
    return ::fsync(fd);
}

int CloseFile(int fd) {
    return ::close(fd);
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

#endif

// A file system that cannot flush (some network and FUSE ones) has written all it
// will: that is no failure of the write.
bool CannotFlush(int err) {
    return err == EINVAL || err == ENOSYS || err == ENOTSUP;
}

// The whole text in one write; the loop only takes up a write the system cut short
// (a signal; a full disk then tells its error on the next write).
std::optional<WriteFault> WriteFlushClose(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const long n = WriteSome(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int err = errno;
            CloseFile(fd);
            return WriteFault{Failure::Write, err};
        }
        done += static_cast<std::size_t>(n);
    }
    errno = 0;
    if (Flush(fd) != 0 && !CannotFlush(errno)) {
        const int err = errno;
        CloseFile(fd);
        return WriteFault{Failure::Write, err};
    }
    errno = 0;
    if (CloseFile(fd) != 0 && errno != EINTR) {
        return WriteFault{Failure::Write, errno};
    }
    return std::nullopt;
}

}  // namespace

NewFile::~NewFile() {
    if (fd_ >= 0) {
        CloseFile(fd_);
        RemoveFile(path_);
    }
}

std::optional<int> NewFile::Create(const std::string& path) {
    errno = 0;
    const int fd = OpenFile(path, kExclusive);
    if (fd < 0) {
        return errno;
    }
    path_ = path;
    fd_ = fd;
    return std::nullopt;
}

void NewFile::TakeModeOf(const std::string& like) {
#ifdef _WIN32
    // A Windows file has no mode or owner to carry over: its one bit, read-only,
    // marks a file the export never replaces.
    (void)like;
#else
    struct stat st {};
    if (fd_ < 0 || ::stat(like.c_str(), &st) != 0) {
        return;
    }
    // The owner first: a change of owner clears the set-user and set-group bits that
    // the mode then puts back. Only the superuser may give a file away; anyone may
    // keep the group when a member of it. What the system refuses stays as created.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
        (void)::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    }
    (void)::fchmod(fd_, st.st_mode & 07777);
#endif
}

std::optional<WriteFault> NewFile::WriteAndClose(std::string_view bytes) {
    const int fd = fd_;
    fd_ = -1;
    return WriteFlushClose(fd, bytes);
}

std::optional<WriteFault> WriteInPlace(const std::string& path, std::string_view bytes) {
    errno = 0;
    const int fd = OpenFile(path, kInPlace);
    if (fd < 0) {
        return WriteFault{Failure::Create, errno};
    }
#ifndef _WIN32
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
#endif
    return WriteFlushClose(fd, bytes);
}

}  // namespace zider
