#include "files/heap_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zider {

void TuneHeapForReading() {
#if defined(__GLIBC__)
    // glibc's own upper bound for the threshold it would otherwise move by itself.
    constexpr int kMapThreshold = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
#endif
}

}  // namespace zider
