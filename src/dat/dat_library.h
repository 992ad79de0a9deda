// The DAT files loaded, in load order, and what they say of one file: the entry
// with its size and hashes, or the game whose entry has its file name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/dat_check.h"
#include "core/error.h"
#include "dat/dat_file.h"

namespace zider {

// A file as a row shows it: its byte count, its hashes as upper- or lower-case hex
// (empty when they were not taken) and its own file name.
struct DatQuery {
    std::uint64_t size = 0;
    std::string_view crc32;
    std::string_view sha1;
    std::string_view fileName;
};

struct DatVerdict {
    DatCheck check = DatCheck::None;
    std::string_view gameName;  // into the library; empty for Unknown and None

    bool operator==(const DatVerdict&) const = default;
};

struct LoadedDat {
    std::string path;  // as the file system spells it
    DatFile file;
};

// Reads the file named by path, refusing it past kDatByteLimit; the error names the
// path.
std::variant<DatFile, Error> ReadDatFile(const std::string& path);

// The files of folder whose names end in ".dat" or ".xml" (in any case), in byte
// order of their names; folders among them are left out. A missing folder has none;
// a folder that cannot be listed is the error.
std::vector<std::string> DatFilesIn(const std::string& folder, std::optional<Error>& error);

// The folder "dat" in the program folder.
std::string DatFolderPath(std::string_view programFolder);

class DatLibrary {
  public:
    // True from a load until ArmReload: the drop loads the folder only while false.
    bool Loaded() const { return loaded_; }
    // The DAT files held, in load order.
    std::span<const LoadedDat> Files() const { return files_; }
    bool Empty() const { return files_.empty(); }

    // Unless loaded: drops what is held and loads every DAT file of the folder.
    // Files that cannot be read or parsed are left out and returned, one error
    // each, in name order; a missing folder is silent.
    std::vector<Error> LoadFolder(const std::string& folder);

    // Adds one file after those held and marks the library loaded.
    std::optional<Error> LoadFile(const std::string& path);
    void Add(std::string path, DatFile file);

    // The next LoadFolder reads the folder again.
    void ArmReload();

    // The first entry in load order with the file's size whose every given hash
    // (crc, sha1) equals the file's: Ok, or BadDump when marked so. Else the game of
    // the first entry whose rom name equals the file name exactly: Bad. Else
    // Unknown. None when no DAT is held or the file has neither hash.
    DatVerdict Judge(const DatQuery& query) const;

  private:
    // Entries are numbered across the files in load order, so a smaller number is
    // an earlier entry.
    struct CrcKey {
        std::uint64_t size;
        std::uint32_t crc;
        std::uint32_t entry;
    };
    struct Sha1Key {
        std::uint64_t size;
        std::uint64_t prefix;  // the digest's first eight bytes, big-endian
        std::uint32_t entry;
    };

    void Reindex();
    // The file and entry within it of an entry number.
    std::pair<std::size_t, std::size_t> Locate(std::uint32_t entry) const;
    DatRomView Entry(std::uint32_t entry) const;

    bool loaded_ = false;
    std::vector<LoadedDat> files_;
    std::vector<std::uint32_t> firstEntry_;  // of each file
    // Entries with a crc, by size and crc; entries with a sha1 alone, by size and
    // sha1; every entry by rom name. Each sorted with ties in load order.
    std::vector<CrcKey> byCrc_;
    std::vector<Sha1Key> bySha1_;
    std::vector<std::pair<std::string_view, std::uint32_t>> byName_;
};

}  // namespace zider
