// The reference readers: what any program must do at the least to see every byte of
// a set of files or zip archives, on a given number of threads. Only the C
// libraries the job needs, so that bench_reference_reader starts as a process does
// that links nothing more.
#pragma once

#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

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

// What reading a zip needs at the least: open it, walk its central directory, take
// each member's compressed bytes, inflate them with libdeflate into a buffer of the
// declared size and check the CRC32. The threads take the archives in turn; the
// members of one archive, when there is one, in turn too (each thread with its own
// handle of it).
inline std::uint64_t ReferenceZipRead(const std::vector<std::string>& zips, int threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> total{0};
    const bool one = zips.size() == 1;
    const auto readMember = [](zip_t* z, zip_uint64_t i, std::vector<std::uint8_t>& packed,
                               std::vector<std::uint8_t>& plain,
                               libdeflate_decompressor* inflater) -> std::uint64_t {
        zip_stat_t st;
        if (zip_stat_index(z, i, 0, &st) != 0) {
            return 0;
        }
        zip_file_t* f = zip_fopen_index(z, i, ZIP_FL_COMPRESSED);
        if (f == nullptr) {
            return 0;
        }
        packed.resize(st.comp_size);
        const zip_int64_t got = zip_fread(f, packed.data(), packed.size());
        zip_fclose(f);
        if (got != static_cast<zip_int64_t>(packed.size())) {
            return 0;
        }
        std::span<const std::uint8_t> bytes(packed);
        if (st.comp_method == ZIP_CM_DEFLATE) {
            plain.resize(st.size);
            std::size_t out = 0;
            if (libdeflate_deflate_decompress(inflater, packed.data(), packed.size(), plain.data(),
                                              plain.size(), &out) != LIBDEFLATE_SUCCESS) {
                return 0;
            }
            bytes = std::span<const std::uint8_t>(plain.data(), out);
        }
        return libdeflate_crc32(0, bytes.data(), bytes.size()) == st.crc ? bytes.size() : 0;
    };
    const auto work = [&] {
        std::vector<std::uint8_t> packed, plain;
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        std::uint64_t mine = 0;
        if (one) {
            if (zip_t* z = zip_open(zips.front().c_str(), ZIP_RDONLY, nullptr)) {
                const auto count = static_cast<std::size_t>(zip_get_num_entries(z, 0));
                for (std::size_t i; (i = next.fetch_add(1)) < count;) {
                    mine += readMember(z, i, packed, plain, inflater);
                }
                zip_discard(z);
            }
        }
        for (std::size_t k; !one && (k = next.fetch_add(1)) < zips.size();) {
            zip_t* z = zip_open(zips[k].c_str(), ZIP_RDONLY, nullptr);
            if (z == nullptr) {
                continue;
            }
            const zip_int64_t count = zip_get_num_entries(z, 0);
            for (zip_int64_t i = 0; i < count; ++i) {
                mine += readMember(z, static_cast<zip_uint64_t>(i), packed, plain, inflater);
            }
            zip_discard(z);
        }
        libdeflate_free_decompressor(inflater);
        total += mine;
    };
    RunOnThreads(threads, work);
    return total;
}

}  // namespace zider::bench
