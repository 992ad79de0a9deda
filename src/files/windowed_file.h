// A file read at its descriptor through two small windows, as minizip reads a zip.
#pragma once

#ifndef _WIN32

#include <minizip/ioapi.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zider {

// The archive read at its descriptor through two windows of a few pages each:
// minizip asks for the directory a few bytes at a time, and between two entries of
// the directory for the member's local header, elsewhere in the file. Nothing else
// is held, so that an archive of any number of members costs the same.
class WindowedFile {
  public:
    WindowedFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

    std::size_t Read(std::uint8_t* out, std::size_t wanted) {
        std::size_t done = 0;
        while (done < wanted && position_ < size_) {
            if (wanted - done >= kWindow) {
                const std::size_t got = ReadAt(out + done, wanted - done, position_);
                if (got == 0) {
                    break;
                }
                done += got;
                position_ += got;
                continue;
            }
            const Window* w = WindowAt(position_);
            if (w == nullptr) {
                break;
            }
            const auto from = static_cast<std::size_t>(position_ - w->start);
            const std::size_t take = std::min(w->length - from, wanted - done);
            std::memcpy(out + done, w->bytes.data() + from, take);
            done += take;
            position_ += take;
        }
        return done;
    }

    // minizip steps back with SEEK_CUR by an offset wrapped past zero, as fseeko's
    // signed one would.
    bool Seek(std::uint64_t offset, int origin) {
        std::uint64_t to = offset;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
            to = position_ + offset;  // modulo 2^64: a step back is a wrapped offset
        } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
            to = size_ + offset;
        }
        if (to > size_) {
            return false;
        }
        position_ = to;
        return true;
    }

    std::uint64_t Tell() const { return position_; }
    bool Failed() const { return failed_ != 0; }
    int Why() const { return failed_; }

    // Up to wanted bytes at offset, past the windows; fewer at the end of the file or
    // on a failure, which Failed() then tells.
    std::size_t ReadAt(std::uint8_t* out, std::size_t wanted, std::uint64_t offset) {
        std::size_t done = 0;
        while (done < wanted) {
            const ssize_t got =
                ::pread(descriptor_, out + done, wanted - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                failed_ = errno;
            }
            if (got <= 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

  private:
    static constexpr std::size_t kWindow = 16384;

    struct Window {
        std::uint64_t start = 0;
        std::size_t length = 0;
        std::array<std::uint8_t, kWindow> bytes;
    };

    // The window holding position, filled from there when neither does.
    const Window* WindowAt(std::uint64_t position) {
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            const Window& w = windows_[i];
            if (position >= w.start && position - w.start < w.length) {
                newest_ = i;
                return &w;
            }
        }
        // Filled from a multiple of its size, so that the search for the directory's
        // end, which reads backwards from the file's end, finds it filled too.
        newest_ = 1 - newest_;
        Window& w = windows_[newest_];
        w.start = position - position % kWindow;
        w.length = ReadAt(w.bytes.data(), w.bytes.size(), w.start);
        return w.length <= position - w.start ? nullptr : &w;
    }

    int descriptor_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    int failed_ = 0;  // the errno of a failed read
    std::array<Window, 2> windows_;
    std::size_t newest_ = 0;
};

}  // namespace zider

#endif  // _WIN32
