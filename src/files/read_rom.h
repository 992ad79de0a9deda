// Reading one ROM image: from a file, or from any other byte source.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "core/error.h"
#include "core/rom_record.h"
#include "files/byte_source.h"

namespace zider {

using RomReadResult = std::variant<RomRecord, Error>;

// One pass over the source: every chunk goes to the record's digest and to each
// sink, so memory stays bounded for an image of any size. The result is a whole
// record or an error, never a half-filled record; bytes that do not come to the
// size the source declared are an error (Failure::Changed). FilePath is path.
RomReadResult ReadRom(ByteSource& source, const std::string& path,
                      std::span<ChunkSink* const> sinks = {});

// Opens a regular file and reads it as above.
RomReadResult ReadRomInfo(const std::string& path, std::span<ChunkSink* const> sinks = {});

}  // namespace zider
