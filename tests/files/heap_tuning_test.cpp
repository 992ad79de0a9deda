// The allocator as the reading programs set it: what they ask of it takes effect.
#include "files/heap_tuning.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zider {
namespace {

#if defined(__GLIBC__)
// A block of 24 MiB comes from the heap, not from a mapping of its own as glibc's
// default threshold (at most 32 MiB, and 128 KiB until a larger mapped block is
// freed) would give it.
TEST(HeapTuning, ABlockUnderTheThresholdComesFromTheHeap) {
    TuneHeapForReading();
    const std::size_t mapped = mallinfo2().hblks;
    void* block = std::malloc(std::size_t{24} << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    std::free(block);
}
#endif

}  // namespace
}  // namespace zider
