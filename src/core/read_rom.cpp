#include "core/read_rom.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <system_error>

#include "core/checksum.h"
#include "core/decoders.h"

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zider {

namespace {

// Big enough that the per-call overhead vanishes, small enough to stay in cache.
constexpr std::size_t kChunkSize = 256 * 1024;

// Page-aligned like the page cache it is copied from: with the destination a few
// bytes off a page boundary, the kernel's copy runs several times slower on some
// CPUs (4 KiB aliasing of source and destination).
constexpr std::align_val_t kChunkAlignment{4096};

struct AlignedDelete {
    void operator()(std::uint8_t* p) const { ::operator delete(p, kChunkAlignment); }
};

// One buffer per thread, reused: reading a file allocates nothing after the first.
std::span<std::uint8_t> ChunkBuffer() {
    thread_local std::unique_ptr<std::uint8_t, AlignedDelete> buffer;
    if (!buffer) {
        buffer.reset(static_cast<std::uint8_t*>(::operator new(kChunkSize, kChunkAlignment)));
    }
    return {buffer.get(), kChunkSize};
}

}  // namespace

#ifndef _WIN32

namespace {

std::string SystemReason(int error) {
    return std::system_category().message(error);
}

// Only regular files are ever read: anything else could block (a FIFO, a terminal)
// or never end (a character device).
const char* NotRegularReason(mode_t mode) {
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return "is a folder, not a file";
    }
    if (S_ISFIFO(mode)) {
        return "is a named pipe (FIFO), not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket, not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device, not a regular file";
    }
    return "is not a regular file";
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads up to buf.size() bytes at offset; fewer only at the end of the file.
// Returns the count, or -1 with errno set.
ssize_t ReadAt(int fd, std::span<std::uint8_t> buf, off_t offset) {
    std::size_t done = 0;
    while (done < buf.size()) {
        const ssize_t n =
            ::pread(fd, buf.data() + done, buf.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

RomReadResult ReadRomInfo(const std::string& path) {
    // O_NONBLOCK: opening a FIFO (or a link to one) returns at once instead of
    // waiting for a writer; the fstat then refuses it before anything is read.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0) {
        // A socket cannot be opened at all (ENXIO); say what it is instead.
        const int error = errno;
        if (::stat(path.c_str(), &st) == 0) {
            if (const char* why = NotRegularReason(st.st_mode)) {
                return ReadError{path, why};
            }
        }
        return ReadError{path, SystemReason(error)};
    }
    if (::fstat(fd.get(), &st) != 0) {
        return ReadError{path, SystemReason(errno)};
    }
    if (const char* why = NotRegularReason(st.st_mode)) {
        return ReadError{path, why};
    }
    HeaderBytes header{};
    if (ReadAt(fd.get(), header, static_cast<off_t>(kHeaderStart)) < 0) {
        return ReadError{path, SystemReason(errno)};
    }

    // The sum covers the FileSize bytes (fewer if the file shrinks meanwhile), so
    // the two always describe the same image.
    const auto chunk = ChunkBuffer();
    std::uint16_t sum = 0;
    for (off_t offset = 0; offset < st.st_size;) {
        const auto want = static_cast<std::size_t>(
            std::min<off_t>(static_cast<off_t>(chunk.size()), st.st_size - offset));
        const ssize_t n = ReadAt(fd.get(), chunk.first(want), offset);
        if (n < 0) {
            return ReadError{path, SystemReason(errno)};
        }
        if (n == 0) {
            break;
        }
        sum = AddBytes(sum, chunk.first(static_cast<std::size_t>(n)));
        offset += n;
    }

    RomRecord record = DecodeRecord(header, static_cast<std::int64_t>(st.st_size), sum);
    record.FilePath = path;
    return record;
}

#else  // _WIN32

RomReadResult ReadRomInfo(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path p(std::u8string(path.begin(), path.end()));

    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    if (ec) {
        return ReadError{path, ec.message()};
    }
    if (fs::is_directory(status)) {
        return ReadError{path, "is a folder, not a file"};
    }
    if (!fs::is_regular_file(status)) {
        return ReadError{path, "is not a regular file"};
    }
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) {
        return ReadError{path, ec.message()};
    }

    std::ifstream in(p, std::ios::binary);
    if (!in) {
        return ReadError{path, "cannot be opened for reading"};
    }

    HeaderBytes header{};
    in.seekg(static_cast<std::streamoff>(kHeaderStart));
    if (in) {
        in.read(reinterpret_cast<char*>(header.data()), header.size());
    }
    if (in.bad()) {
        return ReadError{path, "cannot be read"};
    }
    in.clear();
    in.seekg(0);

    const auto chunk = ChunkBuffer();
    std::uint16_t sum = 0;
    while (in) {
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        sum = AddBytes(sum, chunk.first(static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) {
        return ReadError{path, "cannot be read"};
    }

    RomRecord record = DecodeRecord(header, static_cast<std::int64_t>(size), sum);
    record.FilePath = path;
    return record;
}

#endif

}  // namespace zider
