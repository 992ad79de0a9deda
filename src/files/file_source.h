// A regular file as a byte source, on POSIX systems and on Windows.
#pragma once

#include <optional>
#include <string>

#include "files/byte_source.h"

namespace zider {

class FileSource final : public ByteSource {
  public:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    // Opens the file and takes its size. Only a regular file is opened for
    // reading; nothing that could block (a FIFO, a device) is ever waited on.
    std::optional<Error> Open(const std::string& path);

    std::uint64_t Size() const override { return size_; }

#ifndef _WIN32
    // The open file, for a library that reads it itself (an archive reader).
    int Descriptor() const {
        return fd_;
    }
#endif
    ReadStep Next(std::span<std::uint8_t> buffer) override;

  private:
    std::string path_;
    std::uint64_t size_ = 0;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace zider
