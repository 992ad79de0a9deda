// Something that takes the bytes of an image as they stream past once.
#pragma once

#include <cstdint>
#include <span>

namespace zider {

class ChunkSink {
  public:
    virtual ~ChunkSink() = default;
    virtual void Add(std::span<const std::uint8_t> chunk) = 0;
};

}  // namespace zider
