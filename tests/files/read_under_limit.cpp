// Reads the paths given as a drop does, on JOBS workers, under an address-space limit
// of MIB mebibytes above what the process holds at its start, and tells how many rows
// and out-of-memory errors came. Exit 0 when every path gave its items and every
// error is a named out-of-memory error; a crash is the fault it looks for.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "files/read_ahead.h"

namespace {

// The address space the process holds now, in bytes.
unsigned long long HeldBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s MIB JOBS PATH...\n", argv[0]);
        return 2;
    }
    const unsigned long long limit = HeldBytes() + (std::strtoull(argv[1], nullptr, 10) << 20);
    const int jobs = std::atoi(argv[2]);
    const std::vector<std::string> paths(argv + 3, argv + argc);
    // A read that hangs ends the process by a signal the test tells from a crash.
    alarm(60);
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_AS, &bound) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    std::size_t rows = 0;
    std::size_t outOfMemory = 0;
    {
        zider::ReadAhead<zider::ReadItem> ahead(paths, zider::ReadOptions{true}, jobs,
                                                zider::KeepItem);
        for (std::size_t k = 0; k < paths.size(); ++k) {
            std::optional<std::vector<zider::ReadItem>> items;
            while (!(items = ahead.Take(k, std::chrono::milliseconds(100)))) {
            }
            for (const zider::ReadItem& item : *items) {
                const auto* error = std::get_if<zider::Error>(&item.result);
                if (error == nullptr) {
                    ++rows;
                } else if (error->what == zider::Failure::OutOfMemory && error->reason.empty() &&
                           !error->path.empty()) {
                    ++outOfMemory;
                } else {
                    std::fprintf(stderr, "%s: not an out-of-memory error: %d %s\n",
                                 error->path.c_str(), static_cast<int>(error->what),
                                 error->reason.c_str());
                    return 1;
                }
            }
        }
    }
    std::printf("%zu rows, %zu out of memory\n", rows, outOfMemory);
    return 0;
}
