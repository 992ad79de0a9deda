/*
 * Reads one regular file front to back with the system's own calls, in one version for POSIX and
 * one for Windows. Open has to succeed before Next is called: it keeps the path for later errors,
 * the open file and its size. Next then continues from the position the system holds for that open
 * file, so no offset is stored here. Failures come back as Error values, and the destructor closes
 * what Open obtained, also when Open refused the file after opening it.
 */
#include "files/file_source.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "files/native_path.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zider {

#ifndef _WIN32

namespace {

// Only regular files are ever read: anything else could block (a FIFO, a terminal)
// or never end (a character device).
std::optional<Failure> NotRegular(mode_t mode) {
    if (S_ISREG(mode)) {
        return std::nullopt;
    }
    if (S_ISDIR(mode)) {
        return Failure::Folder;
    }
    if (S_ISFIFO(mode)) {
        return Failure::Pipe;
    }
    if (S_ISSOCK(mode)) {
        return Failure::Socket;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return Failure::Device;
    }
    return Failure::NotRegular;
}

}  // namespace

FileSource::~FileSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<Error> FileSource::Open(const std::string& path) {
    path_ = path;
    // O_NONBLOCK: opening a FIFO (or a link to one) returns at once instead of
    // waiting for a writer; the fstat then refuses it before anything is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0) {
        // A socket cannot be opened at all (ENXIO); say what it is instead.
        const int error = errno;
        // errno was copied first because this call may overwrite it. A regular file that may not
        // be read passes the kind check and is reported below as Failure::Open with the saved
        // reason.
        if (::stat(path.c_str(), &st) == 0) {
            if (const auto kind = NotRegular(st.st_mode)) {
                return Error{*kind, path, {}};
            }
        }
        return Error{error == ENOENT ? Failure::Missing : Failure::Open, path, SystemReason(error)};
    }
    // Asks about the open descriptor, not the path, so the file judged is the one that will be
    // read even if the path is replaced meanwhile.
    if (::fstat(fd_, &st) != 0) {
        return Error{Failure::Open, path, SystemReason(errno)};
    }
    if (const auto kind = NotRegular(st.st_mode)) {
        return Error{*kind, path, {}};
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    return std::nullopt;
}

ReadStep FileSource::Next(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    // One read may give less than asked, so only a result of 0 counts as the end. With 30 bytes
    // left and a buffer of 100, the reads give 30 and 0, and 30 is returned; the next call returns
    // 0.
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Error{Failure::Read, path_, SystemReason(errno)};
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

#else  // _WIN32

namespace {

// The system's words for a Windows error code, in the user's language.
std::string WindowsReason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // When no message is found, text is still null and length is 0, which gives an empty reason.
    std::wstring wide(text != nullptr ? text : L"", length);
    if (text != nullptr) {
        LocalFree(text);
    }
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
        wide.pop_back();
    }
    return Utf8FromWide(wide);
}

}  // namespace

FileSource::~FileSource() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}

std::optional<Error> FileSource::Open(const std::string& path) {
    path_ = path;
    const std::wstring wide = WideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it is ruled out first.
    // Folders are caught here because CreateFileW, called without backup semantics, would fail on
    // them with a plain access error.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Error{Failure::Folder, path, {}};
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return Error{missing ? Failure::Missing : Failure::Open, path, WindowsReason(code)};
    }
    handle_ = h;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        return Error{Failure::NotRegular, path, {}};
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        return Error{Failure::Open, path, WindowsReason(GetLastError())};
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    return std::nullopt;
}

ReadStep FileSource::Next(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        // ReadFile counts in 32 bits, so a round asks for at most 1 GiB: a buffer of 2.5 GiB takes
        // rounds of 1, 1 and 0.5.
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), buffer.data() + done, want, &got, nullptr)) {
            return Error{Failure::Read, path_, WindowsReason(GetLastError())};
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

#endif

}  // namespace zider
