// The files the reading benchmarks use.
//
// The files: every ROM image of ZIDER_ROMS_DIR copied under distinct names until
// 4,760 copies exist, plus 240 synthesised images of 32 KiB to 4 MiB, in the folder
// "files"; the same 5,000 files again, each as a one-member stored zip ("zips"),
// each as a one-member zip deflated at level 9 ("zips9"), and all in one zip
// deflated at level 9 ("big/all.zip"); and 5,000 synthesised images of 32 KiB
// ("small"). They are made once, on every hardware thread, in a temporary folder
// removed at exit (bench_corpus makes them in a folder it is given and keeps them).
// Made at their first use: the 5,000 files again as one-member 7z archives
// ("sevens", packed by 7z as collectors pack them), and one zip of many tiny
// members ("many"). The zips are written by support/zips.h.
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

#include "support/files.h"
#include "support/process.h"
#include "support/reference.h"
#include "support/rom_builder.h"
#include "support/zips.h"

namespace zider::bench {

namespace fs = std::filesystem;

inline constexpr int kFiles = 5000;
inline constexpr int kSynthesised = 240;

struct Corpus {
    std::unique_ptr<test::TempFolder> temp;  // null when made in a folder that is kept
    fs::path folder;
    std::vector<std::string> paths;   // the loose files, in folder / "files"
    std::vector<std::string> zips;    // the same, one stored zip each
    std::vector<std::string> zips9;   // the same, one zip -9 each
    std::string bigZip;               // the same, all in one zip -9
    std::vector<std::string> small;   // 5,000 images of 32 KiB
    std::vector<std::string> sevens;  // the loose files, one 7z each: see SevenZips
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

// Makes the sets in folder, which exists.
inline std::unique_ptr<Corpus> MakeCorpus(const fs::path& folder) {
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
    c->folder = folder;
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
        return ZipMember{fs::path(c->paths[k]).filename().string(),
                         std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    };
    // The one big archive is written on a thread of its own while the pool
    // packs the small ones.
    std::thread big([&] {
        std::vector<ZipMember> members;
        for (std::size_t k = 0; k < c->paths.size(); ++k) {
            members.push_back(member(k));
        }
        WriteZip(c->bigZip, members, 9);
    });
    OnEveryThread(c->paths.size(), [&](std::size_t k) {
        const std::vector<ZipMember> one{member(k)};
        WriteZip(c->zips[k], one, 0);
        WriteZip(c->zips9[k], one, 9);
    });
    big.join();
    return c;
}

// The sets in a temporary folder, made at the first call.
inline Corpus& TheCorpus() {
    static const std::unique_ptr<Corpus> corpus = [] {
        auto temp = std::make_unique<test::TempFolder>("zider-bench-corpus");
        auto c = MakeCorpus(temp->Root());
        c->temp = std::move(temp);
        return c;
    }();
    return *corpus;
}

// 7z's program (Debian's 7z), or empty when the build found none.
inline std::string SevenZipProgram() {
#ifdef ZIDER_7Z
    return ZIDER_7Z;
#else
    return {};
#endif
}

// The loose files, each packed alone by 7z with LZMA2 (the shape read7z takes), in
// folder / "sevens", made at the first call; empty when there is no 7z.
inline const std::vector<std::string>& SevenZips(Corpus& c) {
    const std::string program = SevenZipProgram();
    if (!c.sevens.empty() || program.empty()) {
        return c.sevens;
    }
    fs::create_directories(c.folder / "sevens");
    std::vector<std::string> sevens;
    for (const auto& p : c.paths) {
        sevens.push_back(
            (c.folder / "sevens" / (fs::path(p).filename().string() + ".7z")).string());
    }
    std::atomic<bool> failed{false};
    // One thread each: the pool runs as many packers as there are hardware threads.
    OnEveryThread(sevens.size(), [&](std::size_t k) {
        fs::remove(sevens[k]);
        const Finished done =
            RunProgram(program, {"a", "-bd", "-y", "-m0=lzma2", "-mmt=1", sevens[k], c.paths[k]});
        if (done.status != 0) {
            failed = true;
        }
    });
    if (failed) {
        std::fprintf(stderr, "%s could not pack the files\n", program.c_str());
        std::exit(1);
    }
    c.sevens = std::move(sevens);
    return c.sevens;
}

inline constexpr std::size_t kTinyRom = 2048;

// The i-th of the tiny images that fill the sets of many files or members: 100,000
// distinct ones, each 2 KiB.
inline std::vector<std::uint8_t> TinyRom(int i) {
    return test::RomBuilder(kTinyRom)
        .SetText(hdr::kTitle, "TINY" + std::to_string(i % 100000))
        .Build();
}

// One zip -9 of count tiny images ("m/I.gb"), in folder / "many", made at the first
// call for that count.
inline std::string ManyMemberZip(const Corpus& c, int count) {
    const fs::path target = c.folder / "many" / (std::to_string(count) + ".zip");
    if (!fs::exists(target)) {
        fs::create_directories(target.parent_path());
        const fs::path part = target.string() + ".part";
        WriteManyMemberZip(
            part, count, [](int i) { return "m/" + std::to_string(i) + ".gb"; }, TinyRom);
        fs::rename(part, target);
    }
    return target.string();
}

}  // namespace zider::bench
