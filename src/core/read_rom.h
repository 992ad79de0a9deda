// The one part of the analysis that touches the file system.
#pragma once

#include <string>
#include <variant>

#include "core/rom_record.h"

namespace zider {

// Why a file could not be read: a folder, a FIFO, no permission, an I/O error.
struct ReadError {
    std::string path;
    std::string reason;  // the system's words, UTF-8

    bool operator==(const ReadError&) const = default;
};

using RomReadResult = std::variant<RomRecord, ReadError>;

// Reads the header with one positioned read and sums the whole file in fixed-size
// chunks, so memory stays bounded for a file of any size. Only regular files are
// read; nothing that could block (FIFO, device) is opened for reading.
RomReadResult ReadRomInfo(const std::string& path);

}  // namespace zider
