// ReadRomInfo against the plain reading of the same bytes, on files the page
// cache already holds: the analysis should cost little more than the read itself.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "files/read_rom.h"
#include "support/files.h"
#include "support/rom_builder.h"

namespace {

class BenchFiles {
  public:
    // One file per size, made once and read once so the page cache holds it.
    const std::string& Get(std::size_t size) {
        auto it = paths_.find(size);
        if (it != paths_.end()) {
            return it->second;
        }
        const std::string path =
            (folder_.Root() / ("rom-" + std::to_string(size) + ".gb")).string();
        zider::test::WriteAll(path, zider::test::RomBuilder(size).Noise(0x9E3779B9u).Build());
        return paths_.emplace(size, path).first->second;
    }

  private:
    zider::test::TempFolder folder_{"zider-bench"};
    std::map<std::size_t, std::string> paths_;
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

void BM_ReadRomInfo(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string& path = Files().Get(size);
    for (auto _ : state) {
        auto result = zider::ReadRomInfo(path);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

// The yardstick: open, read the whole file into one buffer, close.
void BM_PlainRead(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string& path = Files().Get(size);
    for (auto _ : state) {
        std::vector<char> buffer(size);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer.data() + done, size - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

constexpr std::int64_t kSizes[] = {32 * 1024, 1024 * 1024, 4 * 1024 * 1024};

void Sizes(benchmark::internal::Benchmark* b) {
    for (const auto s : kSizes) {
        b->Arg(s);
    }
}

BENCHMARK(BM_ReadRomInfo)->Apply(Sizes);
BENCHMARK(BM_PlainRead)->Apply(Sizes);

}  // namespace
