// The lister run as a process over a temporary folder, and the pieces of its CSV
// output the tests look at.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_folder_test.h"

namespace zider::scan_test {

namespace fs = std::filesystem;

inline const fs::path kRoms = ZIDER_ROMS_DIR;
inline const fs::path kScan = fs::path(ZIDER_BIN_DIR) / "zider5-scan";

struct ScanResult {
    int status = -1;
    std::string out;
    std::string err;
};

using test::ReadAll;
using test::WriteAll;

inline std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

class ScanTest : public test::TempFolderTest {
  protected:
    // env, when given, is set for the run: "NAME=VALUE ...".
    ScanResult Scan(const std::vector<std::string>& args, const std::string& env = {}) const {
        std::string cmd = env.empty() ? Quoted(kScan.string()) : env + " " + Quoted(kScan.string());
        for (const auto& a : args) {
            cmd += " " + Quoted(a);
        }
        // Beside the folder, never inside the tree being walked.
        const fs::path out = folder_.string() + ".out";
        const fs::path err = folder_.string() + ".err";
        cmd += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " </dev/null";
        ScanResult r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadAll(out);
        r.err = ReadAll(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    // Marks the test skipped without the shared ROMs; the skip returns from here
    // only, so the test itself returns when IsSkipped().
    void RequireRoms() const {
        if (!fs::is_directory(kRoms)) {
            GTEST_SKIP() << "no ROM folder at " << kRoms;
        }
    }

    // A small tree of copied ROMs: order, names, links and an unreadable entry.
    void BuildTree() const {
        fs::copy_file(kRoms / "acid2" / "dmg-acid2.gb", folder_ / "b.gb");
        fs::copy_file(kRoms / "acid2" / "cgb-acid2.gbc", folder_ / "A.GBC");
        fs::create_directories(folder_ / "sub");
        fs::copy_file(kRoms / "acid2" / "dmg-acid2.gb", folder_ / "sub" / "c.gb");
        fs::copy_file(kRoms / "acid2" / "dmg-acid2.gb", folder_ / "x.gba");
        fs::copy_file(kRoms / "acid2" / "dmg-acid2.gb", folder_ / "testgbc");
        WriteAll(folder_ / "notes.txt", "not a ROM");
        fs::create_directories(folder_ / "folder.gb");  // a folder is walked, never read
        fs::create_directory_symlink(folder_ / "sub", folder_ / "link");  // not followed
        fs::create_symlink(folder_ / "b.gb", folder_ / "linked.gb");      // a file: taken
        fs::create_symlink(folder_ / "gone", folder_ / "dead.gb");        // cannot be read
    }
};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text ends without CR LF";
    return lines;
}

inline std::string FirstField(const std::string& line) {
    return line.substr(0, line.find(','));
}
inline std::string LastField(const std::string& line) {
    return line.substr(line.rfind(',') + 1);
}

}  // namespace zider::scan_test
