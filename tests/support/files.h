// Whole-file reads and writes and a temporary folder, for tests and benches that
// set up files on disk. Standard C++ and POSIX only, no test framework.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace zider::test {

// The whole file; a file that cannot be opened reads as empty, so a check of its
// contents fails with what it found rather than stopping the test.
inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file with exactly these bytes. A file a test cannot set up throws:
// what the test then checks would say nothing.
inline void WriteAll(const std::filesystem::path& p, std::span<const std::uint8_t> bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + p.string());
    }
}
inline void WriteAll(const std::filesystem::path& p, std::string_view bytes) {
    WriteAll(p, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The names of the entries directly in folder.
inline std::set<std::string> FilesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Removes p and all below it, giving folders back the rights a test took from them.
// Links are removed, never followed: their targets may lie outside.
inline void RemoveTree(const std::filesystem::path& p) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::symlink_status(p, ec).type() == fs::file_type::directory) {
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& e : fs::directory_iterator(p, ec)) {
            RemoveTree(e.path());
        }
    }
    fs::remove(p, ec);
}

// A new folder of its own under the system's temporary folder, removed with
// everything in it when this ends. label (any text) helps tell the folders apart.
class TempFolder {
  public:
    explicit TempFolder(std::string_view label = "zider") {
        std::string leaf;
        for (const char c : label.substr(0, 100)) {
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '.';
            leaf += plain ? c : '_';
        }
        std::string tmpl = (std::filesystem::temp_directory_path() / (leaf + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder " + tmpl);
        }
        root_ = tmpl;
    }
    ~TempFolder() { RemoveTree(root_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Root() const { return root_; }

  private:
    std::filesystem::path root_;
};

}  // namespace zider::test
