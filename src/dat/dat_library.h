// The DAT files loaded, in load order, and what they say of one file: the entry
// with its size and hashes, or the game whose entry has its file name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// True for the names of DAT files as they are kept or shipped: ending in ".dat" or
// ".xml", or packed, ".zip", ".7z" or ".gz" (in any case).
bool IsDatFileName(std::string_view name);

// The DATs a file holds, in its order: a loose file is one; every member of a zip or
// 7z archive ending in ".dat" or ".xml" (in any case) is one of its own, any other
// member an error (Failure::Format); a gzip file holds one. Each error names its
// file ("archive|member" for a member); an archive that cannot be read, or damage
// after its first members, is the last.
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
    // Adds the DATs of one file, loose or packed (ReadDats), after those held and
    // marks the library loaded; returns what could not be read.
    std::vector<Error> Load(const std::string& path);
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
    // an earlier entry. A slot of a hash table keyed by size and one hash (the crc,
    // or the sha1's first eight bytes), holding the first entry with that key;
    // entry is the number plus one, 0 in an empty slot.
    struct KeySlot {
        std::uint64_t size = 0;
        std::uint64_t hash = 0;
        std::uint32_t entry = 0;
    };

    void Reindex();
    // The first entry plus one with this key in the table, 0 when none has it.
    std::uint32_t FirstWithKey(const std::vector<KeySlot>& table, std::uint64_t size,
                               std::uint64_t hash) const;
    // The file and entry within it of an entry number.
    std::pair<std::size_t, std::size_t> Locate(std::uint32_t entry) const;
    DatRomView Entry(std::uint32_t entry) const;
    std::string_view EntryName(std::uint32_t entry) const;
    // The slot where the name's probe starts in nameSlots_.
    std::size_t NameSlot(std::string_view name) const;

    bool loaded_ = false;
    std::vector<LoadedDat> files_;
    std::vector<std::uint32_t> firstEntry_;  // of each file
    // Entries with a crc, by size and crc; entries with a sha1 alone, by size and
    // sha1. Open addressing, the sizes powers of two; the key is in the slot, so a
    // look-up that finds nothing reads one slot and the entry is read only to check
    // it. Later entries with a slot's key follow it through nextSame_.
    std::vector<KeySlot> crcSlots_;
    std::vector<KeySlot> sha1Slots_;
    // For each entry, the next entry in load order with the same key plus one; 0 at
    // the end of the chain.
    std::vector<std::uint32_t> nextSame_;
    // Open addressing over rom names: 0 is an empty slot, e + 1 names entry e, the
    // first in load order with that name. The size is a power of two.
    std::vector<std::uint32_t> nameSlots_;
};

}  // namespace zider
