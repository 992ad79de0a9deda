// The buffers of large zip members, shared by every thread and kept together within
// one bound, so that memory stays the same at any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zider {

// A block of the pool: mapped of its own, in whole steps of a MiB.
struct LargeBlock {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

// One large member's block from the pool, given back when this is let go. Taking
// one waits while the blocks the other threads hold leave no room for it within the
// bound (a block larger than the bound alone is taken when none is held), so a
// thread never holds two: it would wait for room only it holds. Throws
// std::bad_alloc when the system gives no memory.
class LargeLease {
  public:
    explicit LargeLease(std::size_t size);
    LargeLease(const LargeLease&) = delete;
    LargeLease& operator=(const LargeLease&) = delete;
    ~LargeLease();

    std::uint8_t* Bytes() const { return block_.bytes; }

  private:
    LargeBlock block_;
};

}  // namespace zider
