// The DAT files loaded, in load order, and what they say of one file: the entry
// with its size and hashes, or the game whose entry has its file name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "core/dat_check.h"
#include "core/error.h"
#include "dat/dat_file.h"
#include "files/rom_names.h"

namespace zider {

// A file as a row holds it: its byte count, its hashes (absent when they were not
// taken) and its own file name.
struct DatQuery {
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc32;
    std::optional<Sha1Digest> sha1;
    std::string_view fileName;
};

struct DatVerdict {
    DatCheck check = DatCheck::None;
    std::string_view gameName;  // into the library; empty for Unknown and None

    bool operator==(const DatVerdict&) const = default;
};

// The rom entry a file's bytes matched: its DAT's place in load order, the game
// within that DAT and the entry within the DAT (DatFile::Rom).
struct DatEntryRef {
    std::size_t dat = 0;
    std::size_t game = 0;
    std::size_t rom = 0;

    bool operator==(const DatEntryRef&) const = default;
};

// A verdict with the entry behind it, for an Ok or BadDump verdict alone.
struct DatMatch {
    DatVerdict verdict;
    std::optional<DatEntryRef> entry;
};

struct LoadedDat {
    std::string path;  // as the file system spells it
    DatFile file;
};

// Reads the file named by path, refusing it past kDatByteLimit; the error names the
// path.
std::variant<DatFile, Error> ReadDatFile(const std::string& path);

// The DATs a file holds, in its order: a loose file is one; every member of a zip or
// 7z archive that IsDatName takes is one of its own, read and parsed before the next
// is read, any other member an error (Failure::Format), unread; a gzip file holds
// one. Members follow the rules of ROM archives (archive.h): names in any locale,
// unreadable names, the member limit (here kDatByteLimit) and the archive's total.
// Each error names its file ("archive|member" for a member); an archive that cannot
// be read, or damage after its first members, is the last. Running out of memory
// while one is read or parsed is that DAT's Failure::OutOfMemory.
std::vector<std::variant<LoadedDat, Error>> ReadDats(const std::string& path);

// A DAT's own name (its header's name, a software list's description), or else its
// file name (a member's own).
std::string_view DatDisplayName(const LoadedDat& dat);

// The files of folder that IsDatFileName takes, in byte order of their names;
// folders among them are left out. A missing folder has none; a folder that cannot
// be listed is the error.
std::vector<std::string> DatFilesIn(const std::string& folder, std::optional<Error>& error);

// The folder "dat" in the program folder.
std::string DatFolderPath(std::string_view programFolder);

class DatLibrary {
  public:
    DatLibrary();
    // A move hands the indexes over as they are: the name index's hash and equality
    // reach the library through self_, which the move points at the new owner.
    DatLibrary(DatLibrary&& other);
    DatLibrary& operator=(DatLibrary&& other);

    // True from a load until ArmReload: the drop loads the folder only while false.
    bool Loaded() const { return loaded_; }
    // The DAT files held, in load order.
    std::span<const LoadedDat> Files() const { return files_; }
    bool Empty() const { return files_.empty(); }

    // Unless loaded: drops what is held and loads every DAT file of the folder.
    // Files that cannot be read or parsed are left out and returned, one error
    // each, in name order; a missing folder is silent.
    std::vector<Error> LoadFolder(const std::string& folder);

    // Adds every DAT file of the folder after those held, as LoadFolder loads them,
    // and marks the library loaded; returns what could not be read.
    std::vector<Error> AddFolder(const std::string& folder);

    // Adds the DATs of one file, loose or packed (ReadDats), after those held and
    // marks the library loaded; returns what could not be read.
    std::vector<Error> Load(const std::string& path);
    void Add(std::string path, DatFile file);

    // The next LoadFolder reads the folder again.
    void ArmReload();

    // The first entry in load order with the file's size, or with none, whose every
    // given hash (crc, sha1) equals the file's: Ok, or BadDump when marked so. Else
    // the game of the first entry whose rom name equals the file name exactly: Bad.
    // Else Unknown. None when no DAT is held or the file has neither hash.
    DatVerdict Judge(const DatQuery& query) const;
    // Judge's verdict with the entry it found by the bytes.
    DatMatch Match(const DatQuery& query) const;

  private:
    // Entries are numbered across the files in load order, so a smaller number is
    // an earlier entry.

    // An entry's size and one hash: the crc, or the sha1's first eight bytes.
    struct HashKey {
        std::uint64_t size = 0;
        std::uint64_t hash = 0;

        bool operator==(const HashKey&) const = default;
        template <typename H>
        friend H AbslHashValue(H state, const HashKey& key) {
            return H::combine(std::move(state), key.size, key.hash);
        }
    };
    // The entries with one key: the first and the last in load order; those between
    // follow the first through nextSame_.
    struct Chain {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };
    using HashIndex = absl::flat_hash_map<HashKey, Chain>;

    // The name index holds entry numbers and is asked with the name's text, so no
    // name is copied out of the files: an entry hashes and compares as its rom name.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
        std::size_t operator()(std::uint32_t entry) const;
        const DatLibrary* const* library;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b; }
        bool operator()(std::uint32_t entry, std::string_view name) const;
        bool operator()(std::string_view name, std::uint32_t entry) const {
            return (*this)(entry, name);
        }
        const DatLibrary* const* library;
    };
    using NameIndex = absl::flat_hash_set<std::uint32_t, NameHash, NameEqual>;

    NameIndex EmptyNameIndex(std::size_t entries) const;
    // Adds the DATs of path, its errors to errors; out of memory, it adds none of
    // them and names path.
    void Take(const std::string& path, std::vector<Error>& errors);
    // Reindex, or when the index does not fit, the files past kept dropped and path
    // named.
    void ReindexOrDrop(std::size_t kept, const std::string& path, std::vector<Error>& errors);
    void Reindex();
    // The first entry with this key, or kNoEntry.
    static std::uint32_t FirstWithKey(const HashIndex& index, const HashKey& key);
    // The file and entry within it of an entry number.
    std::pair<std::size_t, std::size_t> Locate(std::uint32_t entry) const;
    DatRomView Entry(std::uint32_t entry) const;
    std::string_view EntryName(std::uint32_t entry) const;

    bool loaded_ = false;
    std::vector<LoadedDat> files_;
    std::vector<std::uint32_t> firstEntry_;  // of each file
    // Entries with a crc, by size and crc; entries with a sha1 alone, by size and
    // sha1. The key is in the index, so a look-up that finds nothing reads no entry.
    HashIndex crcIndex_;
    HashIndex sha1Index_;
    // For each entry, the next entry in load order with the same key, or kNoEntry at
    // the end of the chain.
    std::vector<std::uint32_t> nextSame_;
    // Where the name index finds this library; apart from it, so that a move can
    // re-point it.
    std::unique_ptr<const DatLibrary*> self_;
    // Of each rom name, the first entry in load order with it.
    NameIndex names_;
};

// The rom names of the software lists held, ASCII-lower-cased, as RomNameRule takes
// them; null when no software list is held, so that the name rule is the ending's.
RomNameRule::SetPtr SoftwareRomNames(const DatLibrary& dats);

}  // namespace zider
