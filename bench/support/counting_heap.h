// Every allocation of a benchmark program counted, so that a case can tell what a
// structure holds and what building it takes at its peak. Linking
// counting_heap.cpp replaces the global operator new and delete of that program.
#pragma once

#include <atomic>
#include <cstddef>

namespace heap {

extern std::atomic<std::size_t> current;
extern std::atomic<std::size_t> peak;

// The allocator itself, for libraries that take allocation hooks (pugixml).
void* TryAllocate(std::size_t size) noexcept;
void Free(void* p) noexcept;

}  // namespace heap
