// One ROM image's record, built from its bytes as they stream past once.
#pragma once

#include <cstdint>
#include <span>

#include "core/rom_record.h"

namespace zider {

// Takes the bytes in order, in chunks of any size, and keeps only what the record
// needs: the header bytes and the byte sum. Memory stays constant for any length.
class RomDigest {
  public:
    void Add(std::span<const std::uint8_t> chunk);

    std::uint64_t BytesSeen() const { return seen_; }

    // The record of the bytes seen so far (FilePath empty). Header bytes that
    // were never seen are zero.
    RomRecord Finish() const;

  private:
    HeaderBytes header_{};
    std::uint16_t sum_ = 0;
    std::uint64_t seen_ = 0;
};

}  // namespace zider
