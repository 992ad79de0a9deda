/*
 * Backs the global new and delete with malloc, storing each block's size in front of it so that
 * freeing subtracts exactly what allocating added. The operators and the exported hooks share two
 * atomic totals, so threads may allocate at once. Sizes count as requested, without the extra
 * header.
 */
#include "support/counting_heap.h"

#include <cstdlib>
#include <new>

namespace heap {

std::atomic<std::size_t> current{0};
std::atomic<std::size_t> peak{0};

// The size sits in front of the block, keeping the block's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* TryAllocate(std::size_t size) noexcept {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        return nullptr;
    }
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = current.fetch_add(size) + size;
    std::size_t high = peak.load();
    // A failed exchange reloads high, so the loop ends once this total is stored or another
    // thread's is at least as high.
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void* Allocate(std::size_t size) {
    void* p = TryAllocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void Free(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    void* block = static_cast<char*>(p) - kHeader;
    current.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace heap

void* operator new(std::size_t size) {
    return heap::Allocate(size);
}
void* operator new[](std::size_t size) {
    return heap::Allocate(size);
}
void operator delete(void* p) noexcept {
    heap::Free(p);
}
void operator delete[](void* p) noexcept {
    heap::Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    heap::Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    heap::Free(p);
}
