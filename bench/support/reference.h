// The in-process reference reader: what any program must do at the least to see
// every byte of a set of files, on a given number of threads, for the benchmarks
// that time the reading in their own process. Zips are measured against the limit
// readers, as processes (support/limit.h).
#pragma once

#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zider::bench {

inline constexpr std::size_t kReferenceChunk = 256 * 1024;

// Runs work on the calling thread and threads - 1 more, returning when all are done.
template <typename Work>
void RunOnThreads(int threads, const Work& work) {
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    for (auto& t : pool) {
        t.join();
    }
}

// Open, fstat, read whole with a 256 KiB buffer, close, on `threads` threads taking
// the files in turn: what any program must do to see every byte. With hashes, it
// also takes the CRC32 and SHA-1 of each file with the same libraries.
inline std::uint64_t ReferenceRead(const std::vector<std::string>& paths, int threads,
                                   bool hashes) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> total{0};
    const auto work = [&] {
        // Page-aligned, as any careful reader has it: copied out of the page cache to
        // an address 16 bytes past a page (where a fresh malloc of this size puts
        // it), the read takes four times as long on some processors.
        const std::unique_ptr<std::uint8_t, decltype(&std::free)> owned(
            static_cast<std::uint8_t*>(std::aligned_alloc(4096, kReferenceChunk)), &std::free);
        const std::span<std::uint8_t> buffer(owned.get(), kReferenceChunk);
        EVP_MD_CTX* sha1 = EVP_MD_CTX_new();
        std::uint64_t mine = 0;
        for (std::size_t k; (k = next.fetch_add(1)) < paths.size();) {
            const int fd = ::open(paths[k].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            struct stat st {};
            ::fstat(fd, &st);
            std::uint32_t crc = 0;
            if (hashes) {
                EVP_DigestInit_ex(sha1, EVP_sha1(), nullptr);
            }
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
                mine += static_cast<std::uint64_t>(n) + buffer[static_cast<std::size_t>(n) - 1];
                if (hashes) {
                    crc = libdeflate_crc32(crc, buffer.data(), static_cast<std::size_t>(n));
                    EVP_DigestUpdate(sha1, buffer.data(), static_cast<std::size_t>(n));
                }
            }
            if (hashes) {
                unsigned char digest[EVP_MAX_MD_SIZE];
                unsigned int length = 0;
                EVP_DigestFinal_ex(sha1, digest, &length);
                mine += crc + digest[0];
            }
            ::close(fd);
        }
        EVP_MD_CTX_free(sha1);
        total += mine;
    };
    RunOnThreads(threads, work);
    return total;
}

}  // namespace zider::bench
