// ReadRomInfo against the plain reading of the same bytes, on files the page
// cache already holds: the analysis should cost little more than the read itself.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/read_rom.h"

namespace {

namespace fs = std::filesystem;

class BenchFiles {
  public:
    BenchFiles() {
        std::string tmpl = (fs::temp_directory_path() / "zider-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            std::abort();
        }
        dir_ = tmpl;
    }
    ~BenchFiles() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // One file per size, made once and read once so the page cache holds it.
    const std::string& Get(std::size_t size) {
        auto it = paths_.find(size);
        if (it != paths_.end()) {
            return it->second;
        }
        const std::string path = (dir_ / ("rom-" + std::to_string(size) + ".gb")).string();
        std::vector<char> bytes(size);
        std::uint32_t x = 0x9E3779B9u;
        for (auto& b : bytes) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<char>(x >> 24);
        }
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size));
        return paths_.emplace(size, path).first->second;
    }

  private:
    fs::path dir_;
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
