// The rebuild's tests' sources: the shared ROMs, loose and in a zip, judged by a
// small DAT written here (a game of one rom, a game of two, names a path cannot hold,
// a bad dump, a known name with other bytes), and the helpers that read what a run
// left behind.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scan/scan_run.h"
#include "support/archive_writer.h"
#include "support/dat_writer.h"
#include "support/logiqx_dtd.h"
#include "support/rom_builder.h"

namespace zider::rebuild_test {

namespace fs = std::filesystem;
using namespace scan_test;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

inline const fs::path kSharedDats = kRoms.parent_path() / "dats";
inline constexpr int kStepExit = 86;  // the status the step hook exits with
inline constexpr const char* kDatName = "Test Set";

// The copies of the zip's members, which a move copies and its undo leaves.
inline std::map<std::string, std::string> WithoutMemberCopies(
    std::map<std::string, std::string> tree) {
    std::erase_if(
        tree, [](const auto& file) { return file.first.find("/member-") != std::string::npos; });
    return tree;
}

// Every file under folder, by its path relative to it, with its bytes; the
// rebuild's journal and temporary files are left out.
inline std::map<std::string, std::string> TreeOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.starts_with(".zider5-")) {
            files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
        }
    }
    return files;
}

// The rows of the CSV list: its lines past the header, without the empty last one.
inline std::vector<std::string> RowLines(const std::string& out) {
    std::vector<std::string> lines = Lines(out);
    std::erase(lines, std::string());
    if (!lines.empty()) {
        lines.erase(lines.begin());
    }
    return lines;
}

inline ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A tmpfs mounted over a folder of the test's, while root may mount one.
class Tmpfs {
  public:
    Tmpfs(const fs::path& at, bool readOnly) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", at.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=64m") == 0;
    }
    ~Tmpfs() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    fs::path at_;
    bool mounted_ = false;
};

class RebuildTest : public ScanTest {
  protected:
    // The sources: six shared ROMs loose, two more as members of one zip, and a ROM
    // the DAT names but with other bytes; the DAT that knows them.
    void SetUp() override {
        roms_ = test::SharedRoms(kRoms, 8);
        if (roms_.size() < 8) {
            GTEST_SKIP() << "no ROM folder at " << kRoms;
        }
        src_ = folder_ / "src";
        MakeSources(src_);
        dat_ = folder_ / "test.dat";
        WriteAll(dat_, test::DatText(test::DatKind::Logiqx, Entries(), kDatName));
    }

    void MakeSources(const fs::path& at) const {
        fs::create_directories(at / "sub");
        for (std::size_t i = 0; i < 6; ++i) {
            fs::copy_file(roms_[i].path, at / (i % 2 ? "sub" : ".") / roms_[i].fileName);
        }
        std::vector<test::ArchiveMember> members;
        for (std::size_t i = 6; i < 8; ++i) {
            const std::string bytes = ReadAll(roms_[i].path);
            members.push_back({"in/" + roms_[i].fileName, {bytes.begin(), bytes.end()}});
        }
        test::WriteArchive(at / "set.zip", test::ArchiveKind::ZipDeflated, members);
        HeaderBytes header = test::MakeHeader();
        test::SetTitle(header, "STRANGER");
        WriteAll(at / "stranger.gb", test::MakeRom(32768, header));
    }

    std::vector<test::DatEntry> Entries() const {
        const auto entry = [&](std::string game, std::string rom, std::size_t i) {
            return test::DatEntry{std::move(game), std::move(rom), std::to_string(roms_[i].size),
                                  roms_[i].crc,    roms_[i].sha1,  std::nullopt};
        };
        std::vector<test::DatEntry> entries = {
            entry("Single", "single.gb", 0),
            // A game of two roms, its name no folder can have as it is.
            entry("../Pair:Two", "left.gb", 1),
            entry("../Pair:Two", "right.gb", 2),
            entry("Device", "CON.gb", 3),
            entry("Slash", "a/b\\c.gb", 4),
            entry("Member One", "member-one.gb", 6),
            entry("Member Two", "member-two.gb", 7),
            // A known bad dump, and a known name with other bytes: never placed.
            entry("Broken", "broken.gb", 5),
            {"Stranger", "stranger.gb", "32768", "00000000", std::nullopt, std::nullopt},
        };
        entries[7].status = "baddump";
        return entries;
    }

    // Where each placed rom goes (with --zip, the zip and its member), with the index
    // of the shared ROM it holds.
    std::map<std::string, std::size_t> Expected(bool zip) const {
        const std::string d = std::string(kDatName) + "/";
        if (zip) {
            return {{d + "Single.zip|single.gb", 0},        {d + "_._Pair_Two.zip|left.gb", 1},
                    {d + "_._Pair_Two.zip|right.gb", 2},    {d + "Device.zip|_CON.gb", 3},
                    {d + "Slash.zip|a_b_c.gb", 4},          {d + "Member One.zip|member-one.gb", 6},
                    {d + "Member Two.zip|member-two.gb", 7}};
        }
        return {{d + "single.gb", 0},
                {d + "_._Pair_Two/left.gb", 1},
                {d + "_._Pair_Two/right.gb", 2},
                {d + "_CON.gb", 3},
                {d + "a_b_c.gb", 4},
                {d + "member-one.gb", 6},
                {d + "member-two.gb", 7}};
    }

    std::string Bytes(std::size_t i) const { return ReadAll(roms_[i].path); }

    // The lister with the DAT over the sources, with more arguments and an
    // environment in front.
    ScanResult Rebuild(const std::vector<std::string>& more, const fs::path& src = {},
                       const std::string& env = {}) const {
        std::vector<std::string> args = {"--dat", dat_.string()};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back((src.empty() ? src_ : src).string());
        return Scan(args, env);
    }

    // The tree the rebuild should have made: each target with its bytes; with zip,
    // each zip's members read through libzip.
    std::map<std::string, std::string> ExpectedTree(bool zip) const {
        std::map<std::string, std::string> tree;
        for (const auto& [target, i] : Expected(zip)) {
            tree[target] = Bytes(i);
        }
        return tree;
    }

    std::map<std::string, std::string> Placed(const fs::path& out, bool zip) const {
        if (!zip) {
            return TreeOf(out);
        }
        std::map<std::string, std::string> members;
        for (const auto& [name, bytes] : TreeOf(out)) {
            for (const auto& [member, data] : ZipMembers(out / name)) {
                members[name + "|" + member] = data;
            }
        }
        return members;
    }

    // A zip's members in their order, their bytes, as libzip reads them; and that
    // each is stamped at 1980-01-01 00:00 with no extra field.
    static std::vector<std::pair<std::string, std::string>> ZipMembers(const fs::path& path) {
        std::vector<std::pair<std::string, std::string>> members;
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
        EXPECT_NE(z, nullptr) << path;
        if (z == nullptr) {
            return members;
        }
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
            std::string bytes(st.size, '\0');
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            EXPECT_EQ(zip_fread(f, bytes.data(), bytes.size()), static_cast<zip_int64_t>(st.size));
            zip_fclose(f);
            const auto index = static_cast<zip_uint64_t>(i);
            EXPECT_EQ(zip_file_extra_fields_count(z, index, ZIP_FL_CENTRAL), 0) << st.name;
            EXPECT_EQ(zip_file_extra_fields_count(z, index, ZIP_FL_LOCAL), 0) << st.name;
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
            std::tm stamp{};
            localtime_r(&st.mtime, &stamp);
            EXPECT_EQ(stamp.tm_year, 80) << st.name;
            members.emplace_back(st.name, std::move(bytes));
        }
        zip_close(z);
        EXPECT_TRUE(std::is_sorted(members.begin(), members.end())) << path;
        return members;
    }

    std::vector<test::SharedRom> roms_;
    fs::path src_;
    fs::path dat_;
};

}  // namespace zider::rebuild_test
