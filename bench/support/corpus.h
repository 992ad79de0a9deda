// The files the reading benchmarks use, and the reference readers they are
// measured against.
//
// The files: every ROM image of ZIDER_ROMS_DIR copied under distinct names until
// 4,760 copies exist, plus 240 synthesised images of 32 KiB to 4 MiB; and the same
// 5,000 files again, each as a one-member stored zip. They are made once in a
// temporary folder and removed at exit.
#pragma once

#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
    std::vector<std::string> paths;  // the loose files
    std::vector<std::string> zips;   // the same, one stored zip each
    std::uint64_t bytes = 0;
};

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
        fs::create_directories(c->folder / "zips");
        for (int i = 0; i < kFiles - kSynthesised; ++i) {
            const auto& from = roms[static_cast<std::size_t>(i) % roms.size()];
            const fs::path to = c->folder / (std::to_string(i) + "_" + from.filename().string());
            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
            c->paths.push_back(to.string());
        }
        for (int i = 0; i < kSynthesised; ++i) {
            const std::size_t size = std::size_t{32768} << (i % 8);  // up to 4 MiB
            const auto rom = SynthesisedRom(size, static_cast<std::uint32_t>(i));
            const fs::path to = c->folder / ("synth_" + std::to_string(i) + ".gb");
            test::WriteAll(to, rom);
            c->paths.push_back(to.string());
        }
        for (const auto& p : c->paths) {
            c->bytes += fs::file_size(p);
            const std::string bytes = test::ReadAll(p);
            const fs::path zip = c->folder / "zips" / (fs::path(p).filename().string() + ".zip");
            test::WriteArchive(zip, test::ArchiveKind::ZipStored,
                               {{fs::path(p).filename().string(),
                                 std::vector<std::uint8_t>(bytes.begin(), bytes.end())}});
            c->zips.push_back(zip.string());
        }
        return c;
    }();
    return *corpus;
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
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    for (auto& t : pool) {
        t.join();
    }
    return total;
}

}  // namespace zider::bench
