// The files the reading benchmarks use, and the reference readers they are
// measured against.
//
// The files: every ROM image of ZIDER_ROMS_DIR copied under distinct names until
// 4,760 copies exist, plus 240 synthesised images of 32 KiB to 4 MiB, in the folder
// "files"; the same 5,000 files again, each as a one-member stored zip ("zips"),
// each as a one-member zip deflated at level 9 ("zips9"), and all in one zip
// deflated at level 9 ("big/all.zip"); and 5,000 synthesised images of 32 KiB
// ("small"). They are made once, on every hardware thread, in a temporary folder
// removed at exit. The reference readers are in support/reference.h.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/archive_writer.h"
#include "support/files.h"
#include "support/reference.h"
#include "support/rom_builder.h"

namespace zider::bench {

namespace fs = std::filesystem;

inline constexpr int kFiles = 5000;
inline constexpr int kSynthesised = 240;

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

}  // namespace zider::bench
