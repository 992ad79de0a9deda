// Where the bytes of one image come from: a file, or later a member of an archive.
// Each source is read once, front to back; every consumer sees the same pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "core/chunk_sink.h"
#include "core/error.h"

namespace zider {

// The count of bytes read, or why reading failed.
using ReadStep = std::variant<std::size_t, Error>;

class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // The length declared before reading starts (the file's size, a member's
    // uncompressed size); the bytes read must come to exactly this.
    virtual std::uint64_t Size() const = 0;

    // Fills the buffer with the next bytes. Fewer than asked only at the end.
    virtual ReadStep Next(std::span<std::uint8_t> buffer) = 0;
};

}  // namespace zider
