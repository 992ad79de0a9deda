#include "files/large_pool.h"

#ifndef _WIN32

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

namespace zider {

namespace {

// The large pool's buffers, of every thread together, take no more than this: a
// thread whose member would pass it waits for the others' to come back, so that
// memory stays the same at any number of threads, however many large members come
// together. A member larger than it alone is read alone.
constexpr std::size_t kLargeBudget = std::size_t{32} << 20;
constexpr std::size_t kLargeStep = std::size_t{1} << 20;

// The buffers of large members, shared by every thread: a member takes one for the
// time it is read and gives it back, so that the next large member, on whichever
// thread, finds its pages already there. Each is mapped of its own, in whole
// steps of kLargeStep, so that one given up goes back to the system whole.
class LargePool {
  public:
    using Block = LargeBlock;

    static LargePool& Shared() {
        static LargePool pool;
        return pool;
    }

    // A block of at least size bytes; throws std::bad_alloc when none can be mapped.
    Block Take(std::size_t size) {
        size = (size + kLargeStep - 1) / kLargeStep * kLargeStep;
        std::unique_lock lock(mutex_);
        for (;;) {
            // The smallest free block that holds it.
            auto fits = free_.end();
            for (auto b = free_.begin(); b != free_.end(); ++b) {
                if (b->size >= size && (fits == free_.end() || b->size < fits->size)) {
                    fits = b;
                }
            }
            if (fits != free_.end()) {
                const Block taken = *fits;
                free_.erase(fits);
                return taken;
            }
            if (mapped_ == 0 || size <= kLargeBudget - std::min(mapped_, kLargeBudget)) {
                // Room for it among the free ones beforehand: giving it back, in a
                // destructor, must not need memory.
                free_.reserve(blocks_ + 1);
                ++blocks_;
                mapped_ += size;
                lock.unlock();
                void* bytes =
                    mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (bytes == MAP_FAILED) {
                    GiveUp(size);
                    throw std::bad_alloc();
                }
                return {static_cast<std::uint8_t*>(bytes), size};
            }
            if (!free_.empty()) {
                // Smaller blocks make room for this one.
                const auto smallest = std::min_element(
                    free_.begin(), free_.end(),
                    [](const Block& a, const Block& b) { return a.size < b.size; });
                const Block unused = *smallest;
                free_.erase(smallest);
                mapped_ -= unused.size;
                --blocks_;
                munmap(unused.bytes, unused.size);
                continue;
            }
            returned_.wait(lock);
        }
    }

    void GiveBack(Block b) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(b);
        }
        returned_.notify_all();
    }

  private:
    void GiveUp(std::size_t size) {
        {
            std::lock_guard lock(mutex_);
            mapped_ -= size;
            --blocks_;
        }
        returned_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<Block> free_;  // mapped, and taken by none
    std::size_t blocks_ = 0;   // mapped, free or taken
    std::size_t mapped_ = 0;   // their bytes
};

}  // namespace

LargeLease::LargeLease(std::size_t size) : block_(LargePool::Shared().Take(size)) {}

LargeLease::~LargeLease() {
    LargePool::Shared().GiveBack(block_);
}

}  // namespace zider

#endif  // _WIN32
