// The C library's allocator set for reading many files at once.
#pragma once

namespace zider {

// Called once at the start of a program that reads through ReadAhead, before any
// thread starts. With glibc, blocks under 32 MiB come from the heap rather than each
// from a mapping of its own: a member's compressed bytes and the buffer it inflates
// into are made and freed member after member on every worker, and mapped afresh
// each time they were faulted in page by page (a tenth of the time of 5,000 small
// zips). A heap also grows 4 MiB past what it is asked for, not 128 KiB: growing
// it stalls every thread's page faults, which at 15 threads over 5,000 zips took a
// fifth of the time. Elsewhere it does nothing.
void TuneHeapForReading();

}  // namespace zider
