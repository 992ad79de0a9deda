// Where the bytes of one image come from: a file, or later a member of an archive.
// Each source is read once, front to back; every consumer sees the same pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "core/chunk_sink.h"
#include "core/error.h"

namespace zider {

// The count of bytes read, or why reading failed.
using ReadStep = std::variant<std::size_t, Error>;

// Bytes lent in place, empty at the end, or why reading failed.
using LendStep = std::variant<std::span<const std::uint8_t>, Error>;

class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // The length declared before reading starts (the file's size, a member's
    // uncompressed size); the bytes read must come to exactly this.
    virtual std::uint64_t Size() const = 0;

    // Fills the buffer with the next bytes. Fewer than asked only at the end.
    virtual ReadStep Next(std::span<std::uint8_t> buffer) = 0;

    // A source that holds its bytes already (a member inflated whole, a
    // decompressor's own blocks) lends them instead of copying them out: when Lends()
    // is true it is read through Lend alone, each span valid until the next call.
    virtual bool Lends() const { return false; }
    virtual LendStep Lend() { return std::span<const std::uint8_t>(); }

    // When known, the CRC32 of the source's bytes, already checked against them by
    // the time the last is given (a zip member's own): no second pass takes it.
    virtual std::optional<std::uint32_t> CheckedCrc32() const { return std::nullopt; }
};

}  // namespace zider
