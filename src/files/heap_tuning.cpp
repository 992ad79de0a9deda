#include "files/heap_tuning.h"

// Any header of the C library says whether it is glibc; without one, __GLIBC__ is
// not yet defined where it is asked.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zider {

void TuneHeapForReading() {
#if defined(__GLIBC__)
    // glibc's own upper bound for the threshold it would otherwise move by itself.
    constexpr int kMapThreshold = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    // A thread's heap grows by this much more than it asks for at a time: each
    // growth changes the mapping under the process's one lock, which every page
    // fault of every reader then waits for. Only the pages touched are memory.
    constexpr int kTopPad = 4 << 20;
    mallopt(M_TOP_PAD, kTopPad);
#endif
}

}  // namespace zider
