/*
 * Copies the part of each chunk that overlaps the header and adds the whole chunk to a running
 * sum; Finish decodes both together with the total length.
 */
#include "core/rom_digest.h"

#include <algorithm>

#include "core/checksum.h"
#include "core/decoders.h"

namespace zider {

void RomDigest::Add(std::span<const std::uint8_t> chunk) {
    const std::uint64_t start = seen_;
    const std::uint64_t end = start + chunk.size();
    constexpr std::uint64_t kHeaderEnd = kHeaderStart + kHeaderLength;
    // A header split over chunks is joined: a first chunk of 0x120 bytes fills indexes 0 to 0x1F,
    // and the next one continues at 0x20.
    if (start < kHeaderEnd && end > kHeaderStart) {
        const std::uint64_t from = std::max<std::uint64_t>(start, kHeaderStart);
        const std::uint64_t to = std::min(end, kHeaderEnd);
        std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(from - start),
                  chunk.begin() + static_cast<std::ptrdiff_t>(to - start),
                  header_.begin() + static_cast<std::ptrdiff_t>(from - kHeaderStart));
    }
    sum_ = AddBytes(sum_, chunk);
    seen_ = end;
}

RomRecord RomDigest::Finish() const {
    return DecodeRecord(header_, static_cast<std::int64_t>(seen_), sum_);
}

}  // namespace zider
