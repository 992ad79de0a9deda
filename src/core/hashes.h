// CRC32 and SHA-1 of an image, taken from the same single pass as the byte sum.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/chunk_sink.h"
#include "core/digest.h"

namespace zider {

class RomHashes final : public ChunkSink {
  public:
    // Without crc32, only the SHA-1 is taken: the CRC32 is known already.
    explicit RomHashes(bool crc32 = true);
    ~RomHashes() override;
    RomHashes(const RomHashes&) = delete;
    RomHashes& operator=(const RomHashes&) = delete;

    void Add(std::span<const std::uint8_t> chunk) override;

    std::uint32_t Crc32() const { return crc_; }
    // Ends the hash, so it is asked once.
    Sha1Digest Sha1();

  private:
    bool takeCrc_ = true;
    std::uint32_t crc_ = 0;
    struct Sha1State;
    std::unique_ptr<Sha1State> sha1_;
};

}  // namespace zider
