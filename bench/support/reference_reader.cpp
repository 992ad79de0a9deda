// The reference readers as a process of their own, so that the lister, a whole
// process, is measured against a whole process:
//   bench_reference_reader files|hashes|zips THREADS PATH...
// reads every PATH as the reference of that name does and prints a sum of what it
// read (so that nothing is optimised away).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/reference.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_reference_reader files|hashes|zips THREADS PATH...\n", stderr);
        return 2;
    }
    const std::string_view mode = argv[1];
    const int threads = std::atoi(argv[2]);
    const std::vector<std::string> paths(argv + 3, argv + argc);
    const std::uint64_t sum = mode == "zips"
                                  ? zider::bench::ReferenceZipRead(paths, threads)
                                  : zider::bench::ReferenceRead(paths, threads, mode == "hashes");
    std::printf("%llu\n", static_cast<unsigned long long>(sum));
    return 0;
}
