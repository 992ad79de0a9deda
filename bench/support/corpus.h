// The files the reading benchmarks use, and the reference readers they are
// measured against.
//
// The files: every ROM image of ZIDER_ROMS_DIR copied under distinct names until
// 4,760 copies exist, plus 240 synthesised images of 32 KiB to 4 MiB, in the folder
// "files"; the same 5,000 files again, each as a one-member stored zip ("zips"),
// each as a one-member zip deflated at level 9 ("zips9"), and all in one zip
// deflated at level 9 ("big/all.zip"); and 5,000 synthesised images of 32 KiB
// ("small"). They are made once, on every hardware thread, in a temporary folder
// removed at exit.
#pragma once

#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/archive_writer.h"
#include "support/files.h"
#include "support/rom_builder.h"

namespace zider::bench {

namespace fs = std::filesystem;

inline constexpr int kFiles = 5000;
inline constexpr int kSynthesised = 240;
inline constexpr std::size_t kReferenceChunk = 256 * 1024;

struct Corpus {
    test::TempFolder temp{"zider-bench-corpus"};
    fs::path folder = temp.Root();
    std::vector<std::string> paths;  // the loose files, in folder / "files"
    std::vector<std::string> zips;   // the same, one stored zip each
    std::vector<std::string> zips9;  // the same, one zip -9 each
    std::string bigZip;              // the same, all in one zip -9
    std::vector<std::string> small;  // 5,000 images of 32 KiB
    std::uint64_t bytes = 0;
};

// Runs job(0) to job(count - 1) on every hardware thread.
inline void OnEveryThread(std::size_t count, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t k; (k = next.fetch_add(1)) < count;) {
                job(k);
            }
        });
    }
    for (auto& t : pool) {
        t.join();
    }
}

inline std::vector<std::uint8_t> SynthesisedRom(std::size_t size, std::uint32_t seed) {
    std::uint8_t code = 0;  // 32 KiB << code
    while ((std::size_t{32768} << code) < size) {
        ++code;
    }
    return test::RomBuilder(size)
        .Noise(seed * 2654435761u + 1)
        .SetText(hdr::kTitle, "SYNTHESISED")
        .Set(hdr::kCgbFlag, 0x00)
        .Set(hdr::kRomSize, code)
        .Build();
}

inline Corpus& TheCorpus() {
    static const std::unique_ptr<Corpus> corpus = [] {
        std::vector<fs::path> roms;
        for (const auto& e : fs::recursive_directory_iterator(ZIDER_ROMS_DIR)) {
            const auto ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".gb" || ext == ".gbc")) {
                roms.push_back(e.path());
            }
        }
        std::sort(roms.begin(), roms.end());
        if (roms.empty()) {
            std::fprintf(stderr, "no ROM images under %s\n", ZIDER_ROMS_DIR);
            std::exit(1);
        }
        auto c = std::make_unique<Corpus>();
        for (const char* sub : {"files", "zips", "zips9", "big", "small"}) {
            fs::create_directories(c->folder / sub);
        }
        for (int i = 0; i < kFiles - kSynthesised; ++i) {
            const auto& from = roms[static_cast<std::size_t>(i) % roms.size()];
            const fs::path to =
                c->folder / "files" / (std::to_string(i) + "_" + from.filename().string());
            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
            c->paths.push_back(to.string());
        }
        for (int i = 0; i < kSynthesised; ++i) {
            const std::size_t size = std::size_t{32768} << (i % 8);  // up to 4 MiB
            const auto rom = SynthesisedRom(size, static_cast<std::uint32_t>(i));
            const fs::path to = c->folder / "files" / ("synth_" + std::to_string(i) + ".gb");
            test::WriteAll(to, rom);
            c->paths.push_back(to.string());
        }
        for (int i = 0; i < kFiles; ++i) {
            const fs::path to = c->folder / "small" / ("small_" + std::to_string(i) + ".gb");
            test::WriteAll(to, SynthesisedRom(32768, static_cast<std::uint32_t>(i) + 7000));
            c->small.push_back(to.string());
        }
        for (const auto& p : c->paths) {
            c->bytes += fs::file_size(p);
            const std::string name = fs::path(p).filename().string() + ".zip";
            c->zips.push_back((c->folder / "zips" / name).string());
            c->zips9.push_back((c->folder / "zips9" / name).string());
        }
        c->bigZip = (c->folder / "big" / "all.zip").string();
        const auto member = [&](std::size_t k) {
            const std::string bytes = test::ReadAll(c->paths[k]);
            return test::ArchiveMember{fs::path(c->paths[k]).filename().string(),
                                       std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
        };
        // The one big archive is written on a thread of its own while the pool
        // packs the small ones.
        std::thread big([&] {
            std::vector<test::ArchiveMember> members;
            for (std::size_t k = 0; k < c->paths.size(); ++k) {
                members.push_back(member(k));
            }
            test::WriteArchive(c->bigZip, test::ArchiveKind::ZipBest, members);
        });
        OnEveryThread(c->paths.size(), [&](std::size_t k) {
            const std::vector<test::ArchiveMember> one{member(k)};
            test::WriteArchive(c->zips[k], test::ArchiveKind::ZipStored, one);
            test::WriteArchive(c->zips9[k], test::ArchiveKind::ZipBest, one);
        });
        big.join();
        return c;
    }();
    return *corpus;
}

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
        std::vector<std::uint8_t> buffer(kReferenceChunk);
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
